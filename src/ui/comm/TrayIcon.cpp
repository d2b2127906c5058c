/*
 * Draws the tray icon's images and drives the icon from two timers and the main window's events.
 * DrawTrayImage paints the shared envelope plus a new-mail badge or arrows turned by a frame
 * number. NotifyNewMail, CycleStep and StopNotification share newMail_, newShown_ and the cycle
 * timer, and SetCommunicating runs the timer that advances frame_, whose arrows are drawn only
 * while no new-mail notification holds the icon. An event filter on the window and on each stop
 * source ends the notification, and minimising with MinimizeToTray hides the window.
 */
#include "ui/comm/TrayIcon.h"

#include "app/CfgSections.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <cmath>

namespace velmor::ui::comm {

namespace {

// The envelope every image shares: a light body with its flap.
void DrawEnvelope(QPainter& p, const QRectF& r) {
  p.setPen(QPen(QColor(0x3a, 0x4a, 0x5c), r.width() / 16.0));
  p.setBrush(QColor(0xf4, 0xf1, 0xe8));
  p.drawRoundedRect(r, r.width() / 14.0, r.width() / 14.0);
  QPainterPath flap;
  flap.moveTo(r.topLeft());
  flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
  flap.lineTo(r.topRight());
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);
}

// Two arrows on a circle, turned by angle degrees.
void DrawTurningArrows(QPainter& p, const QPointF& c, double radius, double angle) {
  p.setBrush(Qt::NoBrush);
  QPen pen(QColor(0x1e, 0x7a, 0x3c), radius / 2.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
  for (int half = 0; half < 2; ++half) {
    const double start = angle + half * 180.0;
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock; each half
    // spans 120 degrees, the second starting 180 degrees after the first.
    p.drawArc(box, static_cast<int>(start * 16), 120 * 16);
    // The head at the arc's end.
    const double end = (start + 120.0) * M_PI / 180.0;
    // Screen y grows downward, so the sine is subtracted to put the tip on the counter-clockwise
    // end of the arc.
    const QPointF tip(c.x() + radius * std::cos(end), c.y() - radius * std::sin(end));
    const QPointF along(-std::sin(end), -std::cos(end));  // direction of travel on screen
    const QPointF out(std::cos(end), -std::sin(end));
    QPainterPath head;
    head.moveTo(tip + along * radius * 0.55);
    head.lineTo(tip + out * radius * 0.45);
    head.lineTo(tip - out * radius * 0.45);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawPath(head);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
}

}  // namespace

QPixmap DrawTrayImage(TTrayImage image, int frame, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  DrawEnvelope(p, QRectF(s * 0.06, s * 0.22, s * 0.80, s * 0.56));
  switch (image) {
    case TTrayImage::Idle: break;
    case TTrayImage::NewMail: {
      // A bright badge at the upper right.
      p.setPen(QPen(Qt::white, s / 20.0));
      p.setBrush(QColor(0xd9, 0x3a, 0x1e));
      p.drawEllipse(QPointF(s * 0.76, s * 0.26), s * 0.2, s * 0.2);
      p.setPen(QPen(Qt::white, s / 11.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(s * 0.76, s * 0.16), QPointF(s * 0.76, s * 0.27));
      p.drawPoint(QPointF(s * 0.76, s * 0.35));
      break;
    }
    case TTrayImage::Checking: {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 220));
      p.drawEllipse(QPointF(s * 0.72, s * 0.70), s * 0.25, s * 0.25);
      // The angle falls as the frame rises, so the arrows turn clockwise: frame 2 gives -360 × 2 /
      // 8 = -90 degrees, and the modulo keeps any frame in 0..7.
      const double angle = -360.0 * (frame % kCheckingFrames) / kCheckingFrames;
      DrawTurningArrows(p, QPointF(s * 0.72, s * 0.70), s * 0.17, angle);
      break;
    }
  }
  return pm;
}

TTrayIcon::TTrayIcon(QWidget& window, const TCfgDeskTop& desk, QObject* parent)
    : QObject(parent), window_(window), desk_(desk) {
  // As a child of the window the menu is deleted with it.
  menu_ = new QMenu(&window_);
  menu_->addAction(tr("Show Velmor"), this, &TTrayIcon::ShowWindow);
  menu_->addAction(tr("Check for && send EMail"), this, [this] {
    if (OnCheckAndSend) OnCheckAndSend();
  });
  menu_->addSeparator();
  menu_->addAction(tr("Close Velmor"), &window_, &QWidget::close);
  icon_.setContextMenu(menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) ShowWindow();
  });
  cycle_.setInterval(400);
  connect(&cycle_, &QTimer::timeout, this, &TTrayIcon::CycleStep);
  turning_.setInterval(150);
  connect(&turning_, &QTimer::timeout, this, [this] {
    // The frame advances even while new mail is shown, but is drawn only when neither the cycling
    // nor a pending notification holds the icon.
    frame_ = (frame_ + 1) % kCheckingFrames;
    if (!cycle_.isActive() && !newMail_) SetImage(TTrayImage::Checking, frame_);
  });
  window_.installEventFilter(this);
  SetImage(TTrayImage::Idle);
  UpdateVisibility();
}

TTrayIcon::~TTrayIcon() { window_.removeEventFilter(this); }

void TTrayIcon::SetImage(TTrayImage image, int frame) {
  image_ = image;
  icon_.setIcon(QIcon(DrawTrayImage(image, frame, 32)));
  icon_.setToolTip(window_.windowTitle());
}

void TTrayIcon::UpdateVisibility() {
  const bool inTray = window_.isHidden() && desk_.MinimizeToTray;
  icon_.setVisible(newMail_ || desk_.MinimizeToTray || inTray);
}

void TTrayIcon::NotifyNewMail() {
  newMail_ = true;
  newShown_ = 0;
  if (desk_.UseAnimation) {
    SetImage(TTrayImage::NewMail);
    // The first image counts as one showing; CycleStep then alternates, so showings 2, 3 and 4
    // follow at 800, 1600 and 2400 ms, and the step after the fourth stops the timer with the
    // new-mail image left on.
    newShown_ = 1;
    cycle_.start();
  } else {
    SetImage(TTrayImage::NewMail);
  }
  UpdateVisibility();
  if (desk_.PlaySound) sound_.Play(desk_.SoundFile);
}

void TTrayIcon::CycleStep() {
  if (image_ == TTrayImage::NewMail) {
    if (newShown_ > 3) {  // shown often enough: it stays
      cycle_.stop();
      return;
    }
    SetImage(TTrayImage::Idle);
  } else {
    SetImage(TTrayImage::NewMail);
    ++newShown_;
  }
}

void TTrayIcon::StopNotification() {
  sound_.Stop();
  // With nothing to stop the image is left alone, so a key press during communication keeps the
  // turning arrows; the sound is stopped either way.
  if (!newMail_ && !cycle_.isActive()) return;
  cycle_.stop();
  newMail_ = false;
  newShown_ = 0;
  SetImage(communicating_ ? TTrayImage::Checking : TTrayImage::Idle, frame_);
  UpdateVisibility();
}

void TTrayIcon::SetCommunicating(bool on) {
  communicating_ = on;
  if (on) {
    if (!turning_.isActive()) turning_.start();
    if (!newMail_) SetImage(TTrayImage::Checking, frame_);
  } else {
    turning_.stop();
    frame_ = 0;
    if (!newMail_) SetImage(TTrayImage::Idle);
  }
}

void TTrayIcon::ShowWindow() {
  if (window_.isMinimized()) window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
  window_.show();
  window_.raise();
  window_.activateWindow();
  UpdateVisibility();
}

void TTrayIcon::AddStopSource(QWidget& w) { w.installEventFilter(this); }

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
  // Stop sources end the notification on any key or mouse press, the window itself on activation
  // or a key press.
  if (watched != &window_) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) StopNotification();
  } else {
    switch (event->type()) {
      case QEvent::WindowStateChange:
        if (window_.isMinimized() && desk_.MinimizeToTray) {
          // Into the tray: the window leaves the taskbar, the icon stays.
          QTimer::singleShot(0, this, [this] {
            window_.hide();
            UpdateVisibility();
          });
        }
        break;
      case QEvent::WindowActivate:
      case QEvent::KeyPress: StopNotification(); break;
      default: break;
    }
  }
  // The base returns false, so every event still reaches its target.
  return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui::comm
