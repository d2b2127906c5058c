// The layout dialog ("Layout"): page "Columns" lists the icon columns and the
// text columns in layout order, each with its "Visible" check box, reordered
// with the up and down buttons or by dragging (a double click toggles a
// row); for the selected column its visibility, width (digits, at most 3)
// and, for date columns, the date format shown on 16 April 2000, 15:08, with
// the column's explanation. Page "Rows": the standard and alternate colours,
// thread banding, the font, a sample of four rows and, for mail lists, the
// preview and bold settings; "Set to de&fault" returns to the inherited
// settings.
//
// Threads: GUI thread only.
#pragma once

#include "ui/lists/ColLayout.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velmor::ui::lists {

class TLayoutDialog final : public QDialog {
  Q_OBJECT
public:
  // layout: the list's layout now; effective: its display settings as shown;
  // inherited: what the folder shows with none of its own; mail: a mail list
  // (the preview and bold settings show).
  TLayoutDialog(const TColLayoutSet& set, const TColLayout& layout, const TEffectiveDisplay& effective,
                const TEffectiveDisplay& inherited, bool mail, QWidget* parent = nullptr);

  // The chosen columns and icons (display settings not set).
  TColLayout Layout() const;
  TEffectiveDisplay Display() const;

  // Moves the selected row up (-1) or down (+1) among the rows of its kind.
  void MoveSelected(int step);
  void SetToDefault();
  // Sets the colours as the colour buttons would (0x00BBGGRR).
  void SetColors(uint32_t standard, uint32_t alternate);

  // The date formats as shown in the dialog: the sample moment in format tag.
  static QString DateSample(int tag);

private:
  void ShowSelected();
  void KeepSelected();
  void ShowRows();
  void ChooseColor(bool alternate);

  const TColLayoutSet& set_;
  const TEffectiveDisplay inherited_;
  TEffectiveDisplay display_;
  QListWidget* columns_ = nullptr;
  QGroupBox* settings_ = nullptr;
  QCheckBox* visible_ = nullptr;
  QLineEdit* width_ = nullptr;
  QComboBox* date_ = nullptr;
  QLabel* explanationCaption_ = nullptr;
  QLabel* explanation_ = nullptr;
  QCheckBox* useAlternate_ = nullptr;
  QFontComboBox* font_ = nullptr;
  QCheckBox* preview_ = nullptr;
  QCheckBox* bold_ = nullptr;
  QListWidget* sample_ = nullptr;
  QListWidgetItem* shownItem_ = nullptr;
  bool updating_ = false;
};

}  // namespace velmor::ui::lists
