// The tray icon of the main window: an envelope drawn by the program itself,
// animated while mail is checked and sent, and announcing new mail.
//
// New mail (NotifyNewMail): with "UseAnimation" the icon alternates between
// the plain and the new-mail envelope every 400 ms until it has shown the
// new-mail image more than three times, then stays on it; without, it shows
// the new-mail image at once. Either way the icon becomes visible, and with
// "PlaySound" the "SoundFile" plays (TNewMailSound).
// StopNotification (a key in the window, a click in the lists, activating the
// window) stops that, resets the image and hides the icon again unless
// "MinimizeToTray" is on, and stops the sound. With "MinimizeToTray" on, minimising the window
// hides it and shows the icon; a double click or "Show Velmor" brings it back.
//
// The icon's hint is the window caption; its menu offers "Show Velmor",
// "Check for && send EMail" and "Close Velmor".
//
// Threads: GUI thread.
#pragma once

#include "ui/comm/NewMailSound.h"

#include <QObject>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QMenu;
class QWidget;

namespace velmor {
class TCfgDeskTop;
}

namespace velmor::ui::comm {

// The images of the icon, drawn at size × size pixels.
enum class TTrayImage { Idle, NewMail, Checking };
inline constexpr int kCheckingFrames = 8;
// frame: 0 .. kCheckingFrames-1 for Checking (the arrows turn), ignored otherwise.
QPixmap DrawTrayImage(TTrayImage image, int frame = 0, int size = 32);

class TTrayIcon final : public QObject {
  Q_OBJECT
public:
  // desk: the "DeskTop" settings (UseAnimation, MinimizeToTray, PlaySound,
  // SoundFile), read at
  // each use; window: the main window.
  TTrayIcon(QWidget& window, const TCfgDeskTop& desk, QObject* parent = nullptr);
  ~TTrayIcon() override;

  void NotifyNewMail();
  void StopNotification();
  // Checking and sending run: the arrows turn until it ends.
  void SetCommunicating(bool on);
  // Key presses and clicks in w stop the notification too (the lists).
  void AddStopSource(QWidget& w);
  // Brings the window back from the tray or the taskbar, to the front.
  void ShowWindow();

  // What is shown now (for tests): the image, whether the new-mail cycling
  // runs, the icon's visibility.
  TTrayImage Image() const { return image_; }
  bool Cycling() const { return cycle_.isActive(); }
  bool Visible() const { return icon_.isVisible(); }
  QSystemTrayIcon& Icon() { return icon_; }
  TNewMailSound& Sound() { return sound_; }
  // One step of the new-mail cycling, as its timer runs it.
  void CycleStep();

  // "Check for && send EMail" of the icon's menu.
  std::function<void()> OnCheckAndSend;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void SetImage(TTrayImage image, int frame = 0);
  void UpdateVisibility();

  QWidget& window_;
  const TCfgDeskTop& desk_;
  QSystemTrayIcon icon_;
  QMenu* menu_ = nullptr;
  QTimer cycle_;    // new mail: 400 ms
  QTimer turning_;  // communication: the arrows
  TNewMailSound sound_;
  TTrayImage image_ = TTrayImage::Idle;
  int newShown_ = 0;
  int frame_ = 0;
  bool newMail_ = false;
  bool communicating_ = false;
};

}  // namespace velmor::ui::comm
