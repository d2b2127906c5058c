// The Recently Received drop-down: a popup window under the toolbar button
// "Recently Received" with the list of entries, the columns "Locked" and
// "Remove" (a click toggles them), and the "keep all" toggle button.
//
// Opening: right-aligned under the button's right end; width the mail
// list's width - 120 but at least 200; height the row height x "RowCount"
// + 45. A double click chooses the entry (mailChosen: its folder and key).
// Closing (losing the focus, Escape, a click elsewhere, a second click on the
// button): the toggle's state becomes "RememberAll", entries marked "Remove"
// are deleted, and closed() is emitted.
//
// Threads: GUI thread only.
#pragma once

#include <QFrame>

#include <cstdint>
#include <functional>

class QToolButton;
class QTreeView;

namespace velmor {
class TRecentlyReceived;
class TMMemTree;
struct TRRSettings;
}  // namespace velmor

namespace velmor::ui::folders {

class TRecentlyReceivedModel;

class TRecentlyReceivedPopup final : public QFrame {
  Q_OBJECT
public:
  // settings: read for "RememberAll" and "RowCount", written for
  // "RememberAll"; saved is called after it was written (may be empty).
  TRecentlyReceivedPopup(TRecentlyReceived& list, TMMemTree& view, TRRSettings& settings,
                         std::function<void()> saved, QWidget* parent = nullptr);

  // Shows the list under the right end of button (of its toolbar when the
  // button is in the overflow); listWidth: the mail list's width.
  void Open(QWidget& button, int listWidth);
  TRecentlyReceivedModel& Model() const { return *model_; }
  QTreeView& View() const { return *view_; }
  QToolButton& KeepAllButton() const { return *keepAll_; }
  static QString KeepAllText(bool down);

signals:
  void mailChosen(qint64 folder, qint64 key);
  void closed();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  TRecentlyReceived& list_;
  TRRSettings& settings_;
  std::function<void()> saved_;
  TRecentlyReceivedModel* model_ = nullptr;
  QTreeView* view_ = nullptr;
  QToolButton* keepAll_ = nullptr;
};

}  // namespace velmor::ui::folders
