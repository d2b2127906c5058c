/*
 * Builds the splash as a frameless window: a framed panel with the logo beside the name, tagline,
 * version and status line. A timer starts the moment ShowNow runs, so WaitShown can hold the
 * splash on screen for a minimum time. ShowNow and SetStatus paint at once, because start-up work
 * may keep the event loop from running.
 */
#include "ui/start/Splash.h"

#include "ui/start/Logo.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace velmor::ui {

TSplash::TSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("splash"));
  // Showing without activation leaves the keyboard focus where it is.
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setObjectName(QStringLiteral("splashFrame"));
  frame->setStyleSheet(QStringLiteral("#splashFrame { background: palette(base); border: 1px solid #8a8a8a; }"));

  auto* logo = new QLabel(frame);
  logo->setPixmap(VelmorLogo(96));
  logo->setFixedSize(104, 104);
  logo->setAlignment(Qt::AlignCenter);

  auto* name = new QLabel(QStringLiteral("Velmor"), frame);
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 2.4);
  big.setBold(true);
  name->setFont(big);
  name->setTextFormat(Qt::PlainText);

  auto* tagline = new QLabel(tr("E-mail for your desktop"), frame);
  tagline->setTextFormat(Qt::PlainText);
  auto* version = new QLabel(tr("Version %1").arg(QStringLiteral(VELMOR_VERSION)), frame);
  version->setTextFormat(Qt::PlainText);
  version->setForegroundRole(QPalette::PlaceholderText);

  status_ = new QLabel(frame);
  status_->setTextFormat(Qt::PlainText);
  status_->setObjectName(QStringLiteral("splashStatus"));
  status_->setMinimumWidth(260);

  auto* texts = new QVBoxLayout;
  texts->addStretch();
  texts->addWidget(name);
  texts->addWidget(tagline);
  texts->addWidget(version);
  texts->addSpacing(12);
  texts->addWidget(status_);
  texts->addStretch();

  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(24, 20, 32, 20);
  row->setSpacing(20);
  row->addWidget(logo);
  row->addLayout(texts, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  SetStatus(tr("Starting..."));
}

void TSplash::SetStatus(const QString& text) {
  status_->setText(text);
  // repaint paints at once, unlike update, so the new line appears while the caller keeps the
  // thread busy.
  if (isVisible()) repaint();
}

QString TSplash::Status() const { return status_->text(); }

void TSplash::ShowNow() {
  adjustSize();
  // Centred on the primary screen's available area; without a screen, the position is left as it
  // is.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  show();
  raise();
  repaint();
  QCoreApplication::processEvents();
  shown_.start();
}

void TSplash::WaitShown(int ms) {
  // Before ShowNow the timer is invalid, and nothing is waited for.
  if (!shown_.isValid()) return;
  while (shown_.elapsed() < ms) {
    // Events are processed in slices of up to 20 ms, with 10 ms sleeps between them, so the window
    // stays responsive without a busy loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

}  // namespace velmor::ui
