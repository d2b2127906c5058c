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
// Its columns follow the list's stored layout (the system record's
// RRLayout: order, shown columns, widths, the date format); a layout the
// user changed in the header (moved, resized) is stored when it closes.
//
// Threads: GUI thread only.
#pragma once

#include <QFrame>

#include <cstdint>
#include <functional>
#include <string>

class QToolButton;
class QTreeView;

namespace velmor {
class TStoreDb;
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
  // Shows the layout stored in db and stores it there on closing.
  void KeepLayoutIn(TStoreDb& db);

signals:
  void mailChosen(qint64 folder, qint64 key);
  void closed();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  void LoadLayout();
  void StoreLayout();

  TRecentlyReceived& list_;
  TStoreDb* db_ = nullptr;
  std::string loadedLayout_;
  TRRSettings& settings_;
  std::function<void()> saved_;
  TRecentlyReceivedModel* model_ = nullptr;
  QTreeView* view_ = nullptr;
  QToolButton* keepAll_ = nullptr;
};

}  // namespace velmor::ui::folders
