// The font bar's three boxes of one class (font, size, text colour) and the
// font dialog "Font properties". In enriched mail the boxes offer only what
// text/enriched carries ("Proportional" or "Fixed"; "Small", "Normal",
// "Big"); in HTML mail any installed font (or the basic ones) and sizes 6 to
// 72. A box shows the attributes at the caret (ShowFormat) and hands a choice
// to the editor as a character format to merge into the selection (OnApply).
//
// Threads: GUI thread only.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QTextCharFormat>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;

namespace velmor::ui::editor {

enum TEWPFunction { ewpcFontType, ewpcFontSize, ewpcColor };

// The font written for "Fixed".
inline constexpr const char* kFixedFontName = "courier new";

// The font items: the base font first, then (basic) the first installed font
// whose lower-cased name contains each of "arial", "times", "courier new",
// "sans serif", "tahoma", or (all) every installed font but "Default"; no
// name twice.
QStringList FontItems(const QString& baseFont, const QStringList& installed, bool onlyBasic);
// True for a fixed-pitch font name: it contains "courier" in any case.
bool IsFixedFontName(const QString& name);
// 0 "Small", 1 "Normal", 2 "Big" for a point size against the base size.
int EnrichedSizeIndex(double size, int baseSize);
// The 16 colours of the colour box.
const QList<QColor>& SwatchColours();

class TEWPComboBox final : public QComboBox {
  Q_OBJECT
public:
  TEWPComboBox(TEWPFunction function, QWidget* parent = nullptr);

  TEWPFunction FunctionType() const { return function_; }
  // Enriched mode; setting it refills the box.
  void SetAbstractFonts(bool abstract);
  bool AbstractFonts() const { return abstract_; }
  void SetOnlyBasicFonts(bool basic);
  // The base font (the document's text style 0).
  void SetBase(const QString& font, int size);
  void Refill();
  // The item that shows format's attribute (-1 for none).
  int IndexFor(const QTextCharFormat& format) const;
  // Shows the attributes of the text at the caret; applies nothing.
  void ShowFormat(const QTextCharFormat& format);
  // The format the current item stands for.
  QTextCharFormat ChosenFormat() const;

  // Receives the chosen format when the user picks an item.
  std::function<void(const QTextCharFormat& format)> OnApply;

private:
  TEWPFunction function_;
  bool abstract_ = false;
  bool onlyBasic_ = true;
  QString baseFont_ = QStringLiteral("Arial");
  int baseSize_ = 10;
  bool showing_ = false;
};

// "Font properties": font, size, colour, bold, italic, underlined and a
// sample line; Format() is the result after OK.
class TFrmFontDialog final : public QDialog {
  Q_OBJECT
public:
  // The lists follow the editor's boxes; start is the format at the caret.
  TFrmFontDialog(const TEWPComboBox& fonts, const TEWPComboBox& sizes, const QTextCharFormat& start,
                 QWidget* parent = nullptr);
  QTextCharFormat Format() const;

  QListWidget& FontList() const { return *fonts_; }
  QListWidget& SizeList() const { return *sizes_; }
  TEWPComboBox& ColourBox() const { return *colour_; }
  QCheckBox& Bold() const { return *bold_; }

private:
  void UpdateSample();

  const TEWPComboBox& fontBox_;
  const TEWPComboBox& sizeBox_;
  QListWidget* fonts_ = nullptr;
  QListWidget* sizes_ = nullptr;
  TEWPComboBox* colour_ = nullptr;
  QCheckBox *bold_ = nullptr, *italic_ = nullptr, *underline_ = nullptr;
  QLabel* sample_ = nullptr;
};

}  // namespace velmor::ui::editor
