// The frame the program's wizards share: a caption band with the page's
// picture and title, the Velmor watermark on the left, the pages, and the
// buttons "&Previous", "&Next", "&Cancel" and "&Done". The wizard that uses
// it adds its pages and decides when "&Done" may be pressed; Done accepts
// the dialog, Cancel and Escape reject it.
//
// Threads: GUI thread only.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velmor::ui {

class TGraphicTextViewer;

class TWizardFrame : public QDialog {
  Q_OBJECT
public:
  explicit TWizardFrame(QWidget* parent = nullptr);

  // Adds a page with the title and picture shown in the caption band while
  // it is current; returns its index.
  int AddPage(QWidget* page, const QString& title, const QPixmap& picture = {});
  int PageCount() const;
  int CurrentPage() const;
  void SetCurrentPage(int index);

  // "&Previous" and "&Next" move between the pages while page buttons are
  // enabled (a running task disables them).
  void SetPageButtonsEnabled(bool enabled);
  void SetDoneEnabled(bool enabled);

  QPushButton& PreviousButton() const { return *previous_; }
  QPushButton& NextButton() const { return *next_; }
  QPushButton& CancelButton() const { return *cancel_; }
  QPushButton& DoneButton() const { return *done_; }

  // Called after the current page changed (the new index).
  std::function<void(int)> OnPageChanged;

  // An explanation viewer for a page: the wizard markup ("$" emphasis,
  // "#" new paragraph).
  static TGraphicTextViewer* ExplanationText(const QString& text, QWidget* parent);

private:
  void UpdatePageButtons();

  QLabel* picture_ = nullptr;
  QLabel* title_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QPushButton *previous_ = nullptr, *next_ = nullptr, *cancel_ = nullptr, *done_ = nullptr;
  std::vector<QString> titles_;
  std::vector<QPixmap> pictures_;
  bool pageButtons_ = true;
};

}  // namespace velmor::ui
