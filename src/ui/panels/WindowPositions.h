// Window positions kept in the form-position sections of the settings file:
// a window opens with its stored size (kept within the screen's free area) at
// its current place, maximised if it was; closing stores the size of its
// normal rectangle and whether it is maximised. The main window also keeps
// the folder pane's width ("FolderWidth"), the preview pane's height
// ("BottomHeight" of "EmailGUI") and whether the user hid the preview
// ("HideEMailPreview" of "GUI").
//
// Threads: GUI thread only.
#pragma once

#include <QObject>

class QWidget;

namespace velmor {
class TCfg;
class TCfgFormPos;
}

namespace velmor::ui {

class TMainPanels;

// Gives a window not yet shown its stored size and state.
void RestoreWindow(QWidget& window, const TCfgFormPos& pos);
// Stores a window's normal size and whether it is maximised.
void StoreWindow(const QWidget& window, TCfgFormPos& pos);

// Restores the main window and its panes at once and stores them when the
// window closes (the owner of the settings writes them afterwards).
class TMainWindowPositions final : public QObject {
  Q_OBJECT
public:
  TMainWindowPositions(QWidget& window, TMainPanels& panels, TCfg& cfg);

  void Restore();
  void Store();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget& window_;
  TMainPanels& panels_;
  TCfg& cfg_;
};

}  // namespace velmor::ui
