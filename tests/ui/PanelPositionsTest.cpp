// The main window's size, state and pane sizes go into the settings when it
// closes and come back in the next main window on the same store and data
// directory; the preview's hiders; a stored size larger than the screen is
// cut to it.
#include "UiStoreFixture.h"

#include "app/Cfg.h"
#include "ui/MainWindow.h"
#include "ui/panels/ExtSpeedButton.h"
#include "ui/panels/GraphicTextViewer.h"
#include "ui/panels/Hider.h"
#include "ui/panels/MainPanels.h"
#include "ui/panels/SplitterPanel.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>

#include <memory>

namespace velmor::test {
namespace {

using ui::TMainWindow;

class PanelPositionsTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
  }

  // A main window whose positions live in the settings of the data directory.
  struct TOpened {
    explicit TOpened(const std::string& dir) : cfg(dir) {
      cfg.Load();
      window = std::make_unique<TMainWindow>(Signals());
      window->KeepPositions(cfg);
    }
    TCfg cfg;
    std::unique_ptr<TMainWindow> window;
    ui::TMainPanels& Panels() const { return window->Panels(); }
  };

  static void Click(ui::THider& hider) {
    const QPointF at = hider.ButtonRect().center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, at, hider.mapToGlobal(at), Qt::LeftButton,
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&hider, &e);
    }
  }
  // Drags the bar of a splitter panel from one point to another.
  static void Drag(ui::TSplitterPanel& panel, QPoint from, QPoint to) {
    const struct {
      QEvent::Type type;
      QPoint at;
    } steps[] = {{QEvent::MouseButtonPress, from}, {QEvent::MouseMove, to}, {QEvent::MouseButtonRelease, to}};
    for (const auto& s : steps) {
      QMouseEvent e(s.type, QPointF(s.at), panel.mapToGlobal(QPointF(s.at)),
                    s.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    s.type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                    Qt::NoModifier);
      QApplication::sendEvent(&panel, &e);
    }
  }

  TTempDir dir;
};

TEST_F(PanelPositionsTest, SizesAndPanesComeBackInTheNextWindow) {
  {
    TOpened first(dir.Path());
    // Defaults of a new settings file.
    EXPECT_EQ(first.window->size(), QSize(700, 460));
    EXPECT_EQ(first.Panels().FolderPane().WantedSize(), 150);
    first.window->show();
    first.window->resize(760, 520);
    Settle();
    ui::TSplitterPanel& main = first.Panels().Main();
    ui::TSplitterPanel& list = first.Panels().ListArea();
    // The folder pane's bar, from 150 to 210.
    Drag(main, {151, 100}, {211, 100});
    EXPECT_EQ(first.Panels().FolderPane().width(), 210);
    // The preview pane, shown, starts 150 high with its bar; its bar moved
    // 40 pixels up makes it 187 high.
    first.Panels().PreviewPane().show();
    Settle();
    EXPECT_EQ(first.Panels().PreviewPane().height() + list.BarWidth(), 150);
    const int bar = first.Panels().ListPane().height() + 1;
    Drag(list, {100, bar}, {100, bar - 40});
    EXPECT_EQ(first.Panels().PreviewPane().height(), 187);
    first.window->close();
    first.cfg.Save();
  }
  TOpened second(dir.Path());
  EXPECT_EQ(second.cfg.MainForm.Width, 760);
  EXPECT_EQ(second.cfg.MainForm.Height, 520);
  EXPECT_EQ(second.cfg.MainForm.FolderWidth, 210);
  EXPECT_EQ(second.cfg.EMailGUI.BottomHeight, 190);
  EXPECT_FALSE(second.cfg.MainForm.Maximized);
  EXPECT_EQ(second.window->size(), QSize(760, 520));
  second.window->show();
  second.Panels().PreviewPane().show();
  Settle();
  EXPECT_EQ(second.Panels().FolderPane().width(), 210);
  EXPECT_EQ(second.Panels().PreviewPane().height(), 187);
  // The preview keeps its height when the window grows; the list takes the rest.
  second.window->resize(800, 600);
  Settle();
  EXPECT_EQ(second.Panels().PreviewPane().height(), 187);
  EXPECT_EQ(second.Panels().FolderPane().width(), 210);
}

TEST_F(PanelPositionsTest, HidingThePreviewIsRememberedAndTheOtherHiderShowsIt) {
  {
    TOpened first(dir.Path());
    first.window->show();
    ui::TMainPanels& p = first.Panels();
    EXPECT_TRUE(p.HiderShow().isVisible());  // the preview area starts hidden
    p.PreviewPane().show();
    EXPECT_FALSE(p.HiderShow().isVisible());
    EXPECT_TRUE(p.HiderHide().isVisible());
    Click(p.HiderHide());
    EXPECT_FALSE(p.PreviewPane().isVisible());
    EXPECT_TRUE(p.HiderShow().isVisible());
    EXPECT_TRUE(first.cfg.GUI.HideEMailPreview);
    first.window->close();
    first.cfg.Save();
  }
  TOpened second(dir.Path());
  EXPECT_TRUE(second.Panels().PreviewHiddenByUser());
  second.window->show();
  Click(second.Panels().HiderShow());
  EXPECT_TRUE(second.Panels().PreviewPane().isVisible());
  EXPECT_FALSE(second.Panels().HiderShow().isVisible());
  EXPECT_FALSE(second.cfg.GUI.HideEMailPreview);
}

TEST_F(PanelPositionsTest, MaximisedStateAndOversizedWindowsFitTheScreen) {
  {
    TCfg cfg(dir.Path());
    cfg.Load();
    cfg.MainForm.Width = 9000;
    cfg.MainForm.Height = 7000;
    cfg.MainForm.Maximized = true;
    cfg.Save();
  }
  TOpened opened(dir.Path());
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  EXPECT_LE(opened.window->width(), screen.width());
  EXPECT_LE(opened.window->height(), screen.height());
  EXPECT_TRUE(opened.window->windowState() & Qt::WindowMaximized);
  opened.window->close();
  EXPECT_TRUE(opened.cfg.MainForm.Maximized);
}

}  // namespace
}  // namespace velmor::test

namespace velmor::test {
namespace {

// Not a check: saves pictures of the main window with its panes for looking
// at (run with VELMOR_SHOT_DIR set to a directory).
TEST_F(PanelPositionsTest, Shots) {
  const QString shots = qEnvironmentVariable("VELMOR_SHOT_DIR");
  if (shots.isEmpty()) GTEST_SKIP() << "VELMOR_SHOT_DIR not set";
  const int64_t desk = NewFolder("Desk");
  NewFolder("Projects", desk);
  const int64_t top = AddMail(desk, "Quarterly budget", true);
  AddMail(desk, "Re: Quarterly budget", false, top);
  AddMail(desk, "Lunch on Friday?", true);
  TOpened opened(dir.Path());
  TMainWindow& w = *opened.window;
  w.show();
  w.SelectFolder(desk);
  Settle();
  w.grab().save(shots + "/panels-hidden.png");
  opened.Panels().PreviewPane().show();
  auto* label = new QLabel(QStringLiteral("The preview fills this pane."));
  opened.Panels().PreviewPane().layout()->addWidget(label);
  Settle();
  w.grab().save(shots + "/panels-shown.png");

  // The furniture on its own: frames, the wizard text and the speed button.
  QWidget sheet;
  sheet.resize(520, 300);
  const ui::TPanelBorderStyle borders[] = {ui::TPanelBorderStyle::bsLowered, ui::TPanelBorderStyle::bsRaised,
                                           ui::TPanelBorderStyle::bsRound, ui::TPanelBorderStyle::bsFlat};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new ui::TCustomAdvancedPanel(&sheet);
    panel->setGeometry(10 + i * 125, 10, 115, 60);
    panel->SetBorder({ui::kAllSides, borders[i]});
    panel->SetBevelInner({ui::kAllSides, ui::TPanelBevelStyle::bvGroove, 1, 2, 0});
    panel->SetDrawLines(i == 3);
  }
  auto* viewer = new ui::TGraphicTextViewer(&sheet);
  viewer->setGeometry(10, 80, 330, 160);
  viewer->SetText(QStringLiteral("Press the $Next $button to go on to the next page of this wizard, where the "
                                 "accounts are set up.#Press $Cancel $to stop."));
  QPixmap glyph(32, 32);
  glyph.fill(Qt::darkCyan);
  viewer->SetGlyph(glyph);
  auto* button = new ui::TExtSpeedButton(&sheet);
  button->setText(QStringLiteral("Bordered"));
  button->SetAlwaysBordered(true);
  button->setGeometry(360, 100, 100, 26);
  sheet.show();
  Settle();
  sheet.grab().save(shots + "/panels-furniture.png");
}

}  // namespace
}  // namespace velmor::test
