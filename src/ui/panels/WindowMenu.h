// The main window's "Window" menu: "Find EMail" while the find window exists,
// "Communication progress" while the progress window is visible, then one
// entry per open editor window captioned with its caption. The menu is
// rebuilt whenever a tracked window opens, closes, shows, hides or changes
// its caption; choosing an entry brings that window forward.
//
// The find window and the editor windows are separate windows with their own
// entries in the desktop's task list (GiveTaskbarEntry); the progress window
// is a tool window of the main window and has none.
//
// Threads: GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QMenu;
class QWidget;

namespace velmor::ui {

class TWindowMenu final : public QObject {
  Q_OBJECT
public:
  enum class TKind { Find, Progress, Editor };

  // Fills `menu` (not owned; it lives in the window's menu bar).
  TWindowMenu(QMenu& menu, QObject* parent);

  // Tracks a window until it is destroyed.
  void Track(QWidget& window, TKind kind);
  // Rebuilds the entries now.
  void Rebuild();

  QMenu& Menu() const { return menu_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TTracked {
    QPointer<QWidget> window;
    TKind kind;
  };
  bool Listed(const TTracked& t) const;
  void RebuildLater();

  QMenu& menu_;
  std::vector<TTracked> tracked_;
  bool rebuildQueued_ = false;
};

// Brings a window forward: shown, raised and activated.
void BringForward(QWidget& window);

// Gives a top-level window that has a parent widget its own entry in the
// desktop's task list, with its caption and the program's icon: its native
// window is no longer marked as belonging to the parent's (transient), which
// task lists leave out. Call it once the native window exists (when shown).
void GiveTaskbarEntry(QWidget& window);

}  // namespace velmor::ui
