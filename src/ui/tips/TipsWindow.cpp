/*
 * Builds and runs the tips dialog. The core TTipOfTheDay, built from the tips file and the data
 * directory's state file, decides which tip is current and whether one is due. TFrmTips only
 * displays that tip and steps through tips with Previous and Next. When the dialog is destroyed it
 * writes the check box to ShowTips. RunTips then saves the settings, so the window must be gone
 * before Save. The window has no system frame and is moved by dragging its caption bar through the
 * event filter.
 */
#include "ui/tips/TipsWindow.h"

#include "app/Cfg.h"
#include "app/CfgSections.h"
#include "platform/DateTime.h"
#include "ui/Icons.h"
#include "ui/MenuLookup.h"
#include "ui/panels/GraphicTextViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <memory>

namespace velmor::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The caption bar: a coloured strip with the banner (a light bulb and the
// window's name) painted on it.
class TTipsCaption final : public QWidget {
public:
  explicit TTipsCaption(QWidget* parent) : QWidget(parent) {
    setFixedHeight(40);
    setCursor(Qt::SizeAllCursor);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0, 96, 128));
    g.setColorAt(1, QColor(0, 160, 176));
    p.fillRect(rect(), g);
    const QIcon bulb = ThemeIcon({"help-hint", "dialog-information"}, QStyle::SP_MessageBoxInformation);
    bulb.paint(&p, QRect(8, 6, 28, 28));
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    p.setFont(f);
    p.setPen(Qt::white);
    // drawText shows "&&" literally, so the doubled ampersand of the translated caption is reduced
    // to one.
    p.drawText(QRect(44, 0, width() - 80, height()), Qt::AlignVCenter | Qt::AlignLeft, tr("Tips && Tricks").replace("&&", "&"));
  }
};

}  // namespace

TFrmTips::TFrmTips(TTipOfTheDay& tips, TCfgGUI& gui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), tips_(tips), gui_(gui) {
  setObjectName(QStringLiteral("TFrmTips"));
  setWindowTitle(tr("Tips && Tricks").replace("&&", "&"));
  auto* frame = new QVBoxLayout(this);
  // The 1-pixel margins leave room for the border drawn by the style sheet below.
  frame->setContentsMargins(1, 1, 1, 1);
  frame->setSpacing(0);
  setStyleSheet(QStringLiteral("#TFrmTips { border: 1px solid #004c66; }"));

  captionBar = new TTipsCaption(this);
  // The filter sends the caption's mouse events to eventFilter, which performs the drag.
  captionBar->installEventFilter(this);
  auto* captionRow = new QHBoxLayout(captionBar);
  captionRow->setContentsMargins(0, 0, 6, 0);
  captionRow->addStretch();
  btnClose = new QToolButton;
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // The small close picture: a white cross that shows on the strip's colour.
  QPixmap cross(16, 16);
  cross.fill(Qt::transparent);
  {
    QPainter p(&cross);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  }
  btnClose->setIcon(QIcon(cross));
  btnClose->setAutoRaise(true);
  btnClose->setToolTip(tr("Close"));
  // This replaces the caption's size-all cursor over the button, so the button does not look
  // draggable.
  btnClose->setCursor(Qt::ArrowCursor);
  connect(btnClose, &QToolButton::clicked, this, &QDialog::reject);
  captionRow->addWidget(btnClose);
  frame->addWidget(captionBar);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(10, 10, 10, 10);
  auto* tipRow = new QHBoxLayout;
  viewer = new TGraphicTextViewer;
  viewer->setObjectName(QStringLiteral("viewer"));
  viewer->setMinimumSize(360, 180);
  tipRow->addWidget(viewer, 1);
  // The picture at the top right of the tip.
  picture = new QLabel;
  picture->setObjectName(QStringLiteral("picture"));
  picture->setAlignment(Qt::AlignTop | Qt::AlignRight);
  tipRow->addWidget(picture, 0, Qt::AlignTop);
  body->addLayout(tipRow, 1);

  auto* buttons = new QHBoxLayout;
  chkShowTips = new QCheckBox(Q(TipsCheckBoxCaption(gui_.TipDays)));
  chkShowTips->setObjectName(QStringLiteral("chkShowTips"));
  chkShowTips->setChecked(gui_.ShowTips);
  buttons->addWidget(chkShowTips);
  buttons->addStretch();
  btnPrevious = new QPushButton(tr("Previous tip"));
  btnPrevious->setObjectName(QStringLiteral("btnPrevious"));
  btnNext = new QPushButton(tr("Next tip"));
  btnNext->setObjectName(QStringLiteral("btnNext"));
  btnNext->setDefault(true);
  for (QPushButton* b : {btnPrevious, btnNext}) {
    // When the core has no tips, both buttons stay disabled and only the no-tips text shows.
    b->setEnabled(tips_.HasTips());
    buttons->addWidget(b);
  }
  connect(btnPrevious, &QPushButton::clicked, this, [this] {
    tips_.Previous();
    ShowCurrent();
  });
  connect(btnNext, &QPushButton::clicked, this, [this] {
    tips_.Next();
    ShowCurrent();
  });
  body->addLayout(buttons);
  frame->addLayout(body, 1);
  ShowCurrent();
  resize(520, 300);
}

// RunTips saves the settings only after this destructor has run, so the value written here is what
// reaches the file.
TFrmTips::~TFrmTips() { gui_.ShowTips = chkShowTips->isChecked(); }

void TFrmTips::ShowCurrent() {
  const std::optional<size_t> i = tips_.Current();
  if (!i) {
    viewer->SetText(QString::fromLatin1(kNoTipsText));
    picture->clear();
    return;
  }
  const TTip& tip = tips_.Tips()[*i];
  viewer->SetText(Q(tip.text));
  QImage image;
  // The bytes are decoded as GIF. An empty or undecodable picture leaves a null image, and the
  // label is cleared.
  if (!tip.picture.empty())
    image.loadFromData(reinterpret_cast<const uchar*>(tip.picture.data()), static_cast<int>(tip.picture.size()), "GIF");
  if (image.isNull())
    picture->clear();
  else
    picture->setPixmap(QPixmap::fromImage(image));
}

bool TFrmTips::eventFilter(QObject* watched, QEvent* event) {
  if (watched == captionBar) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          dragging_ = true;
          // dragFrom_ is the cursor's offset from the window corner. With the cursor at (500,300)
          // and the window at (450,280) it is (50,20). Moving the cursor to (600,400) then places
          // the window at (550,380).
          dragFrom_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
          return true;
        }
        break;
      }
      case QEvent::MouseMove:
        if (dragging_) {
          move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragFrom_);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        // The release is not consumed, so the base class still sees it.
        dragging_ = false;
        break;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

enum class TTipWhen { Startup, Now };

bool RunTips(const TTipsContext& c, TTipWhen when) {
  // Without settings nothing can be read or saved, so nothing shows.
  if (!c.cfg) return false;
  try {
    TTipState state(c.dataDir + "/" + kTipStateFileName);
    TTipOfTheDay tips(ReadTipsFile(c.tipsFile), state);
    const std::optional<size_t> shown =
        when == TTipWhen::Startup ? tips.ShowTipAtStartup(c.cfg->GUI.TipDays, Now()) : tips.ShowTipNow();
    if (!shown) return false;
    {
      // The inner scope destroys the window, which writes ShowTips, before Save below.
      TFrmTips window(tips, c.cfg->GUI, c.parent);
      if (c.run)
        c.run(window);
      else
        window.exec();
    }  // the window has written "ShowTips"
    c.cfg->Save();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmor: tips: %s\n", e.what());
    return false;
  }
}

}  // namespace

bool ShowTipAtStartup(const TTipsContext& context) {
  // ShowTips is checked only at start-up; the menu command shows a tip even when it is off.
  if (!context.cfg || !context.cfg->GUI.ShowTips) return false;
  return RunTips(context, TTipWhen::Startup);
}

bool ShowTipNow(const TTipsContext& context) { return RunTips(context, TTipWhen::Now); }

QAction* AddTipsCommand(QMainWindow& window, TCfg& cfg, const std::string& dataDir) {
  auto* a = new QAction(ThemeIcon({"help-hint", "help-about"}, QStyle::SP_MessageBoxInformation),
                        QObject::tr("&Tips && Tricks..."), &window);
  a->setObjectName(QStringLiteral("TipsAndTricks"));
  // dataDir is copied, but window and cfg are held by reference and must outlive the action.
  QObject::connect(a, &QAction::triggered, &window, [&window, &cfg, dataDir] {
    TTipsContext c;
    c.cfg = &cfg;
    c.dataDir = dataDir;
    c.parent = &window;
    ShowTipNow(c);
  });
  // Adding the action to the window as well as to the menu keeps its shortcut active in the
  // window.
  window.addAction(a);
  MenuNamed(window, QObject::tr("&Help")).addAction(a);
  return a;
}

}  // namespace velmor::ui
