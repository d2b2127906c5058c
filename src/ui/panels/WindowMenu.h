// The main window's "Window" menu: "Find EMail" while the find window exists,
// "Communication progress" while the progress window is visible, then one
// entry per open editor window captioned with its caption. The menu is
// rebuilt whenever a tracked window opens, closes, shows, hides or changes
// its caption; choosing an entry brings that window forward.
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

}  // namespace velmor::ui
