// The panels as widgets, offscreen: a splitter panel decides its arrangement,
// lays its panes out, follows hidden and destroyed panes, and resizes them
// when a bar is dragged; the hider clicks only on its button; the speed
// button's edge; the Window menu follows the windows it tracks.
#include "UiStoreFixture.h"

#include "ui/panels/ExtSpeedButton.h"
#include "ui/panels/Hider.h"
#include "ui/panels/SplitterPanel.h"
#include "ui/Icons.h"
#include "ui/panels/WindowMenu.h"

#include <QMenu>
#include <QWindow>
#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>

namespace velmor::test {
namespace {

using ui::TSplitterPanel;
using TArrangement = TSplitterPanel::TArrangement;

class PanelWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
  }

  // A parent of content width 300 (height 100) with three panes placed side
  // by side; the first two want 100 pixels.
  void MakeThree() {
    parent = std::make_unique<TSplitterPanel>();
    parent->resize(300, 100);
    for (int i = 0; i < 3; ++i) {
      panes[i] = new TSplitterPanel(parent.get());
      panes[i]->setGeometry(i * 103, 0, 100, 100);
    }
    parent->show();
  }
  QRect Geo(int i) const { return panes[i]->geometry(); }

  static void Mouse(QWidget& w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  }

  std::unique_ptr<TSplitterPanel> parent;
  TSplitterPanel* panes[3] = {};
};

TEST_F(PanelWidgetTest, LaysThreePanesOutSideBySide) {
  MakeThree();
  EXPECT_EQ(parent->Arrangement(), TArrangement::SideBySide);
  EXPECT_EQ(Geo(0), QRect(0, 0, 100, 100));
  EXPECT_EQ(Geo(1), QRect(103, 0, 100, 100));
  EXPECT_EQ(Geo(2), QRect(206, 0, 94, 100));
  // Squeezing and widening again: the wanted sizes survive.
  parent->resize(150, 100);
  EXPECT_EQ(panes[2]->Size(), 4);
  EXPECT_EQ(panes[1]->Size(), 40);
  parent->resize(300, 100);
  EXPECT_EQ(Geo(1), QRect(103, 0, 100, 100));
  // A frame takes its width from the content rectangle.
  parent->SetBorder({ui::kAllSides, ui::TPanelBorderStyle::bsRound});
  EXPECT_EQ(Geo(0), QRect(6, 6, 100, 88));
  EXPECT_EQ(panes[2]->Size(), 288 - 206);
}

TEST_F(PanelWidgetTest, StackedAndTheListFollowsPositions) {
  parent = std::make_unique<TSplitterPanel>();
  parent->resize(100, 300);
  // Registered bottom first: the list is sorted by position before use.
  auto* bottom = new TSplitterPanel(parent.get());
  bottom->setGeometry(0, 200, 100, 100);
  auto* top = new TSplitterPanel(parent.get());
  top->setGeometry(0, 0, 100, 150);
  parent->show();
  EXPECT_EQ(parent->Arrangement(), TArrangement::Stacked);
  EXPECT_EQ(parent->Children().front(), top);
  EXPECT_EQ(top->geometry(), QRect(0, 0, 100, 150));
  EXPECT_EQ(bottom->geometry(), QRect(0, 153, 100, 147));
}

TEST_F(PanelWidgetTest, OneChildStaysUndeterminedAndKeepsItsBounds) {
  parent = std::make_unique<TSplitterPanel>();
  EXPECT_EQ(parent->Arrangement(), TArrangement::None);
  auto* only = new TSplitterPanel(parent.get());
  only->setGeometry(10, 20, 30, 40);
  parent->resize(300, 300);
  parent->show();
  EXPECT_EQ(parent->Arrangement(), TArrangement::Undetermined);
  EXPECT_EQ(only->geometry(), QRect(10, 20, 30, 40));
  EXPECT_EQ(only->Position(), -1);
  delete only;
  EXPECT_EQ(parent->Arrangement(), TArrangement::None);
}

TEST_F(PanelWidgetTest, HiddenAndDestroyedPanesLeaveTheLayout) {
  MakeThree();
  panes[1]->hide();
  EXPECT_EQ(Geo(0), QRect(0, 0, 100, 100));
  EXPECT_EQ(Geo(2), QRect(103, 0, 197, 100));
  panes[1]->show();
  EXPECT_EQ(Geo(1), QRect(103, 0, 100, 100));
  EXPECT_EQ(Geo(2), QRect(206, 0, 94, 100));
  delete panes[0];
  EXPECT_EQ(panes[1]->geometry(), QRect(0, 0, 100, 100));
  EXPECT_EQ(panes[2]->geometry(), QRect(103, 0, 197, 100));
  // Moving a pane to another parent unregisters it.
  auto other = std::make_unique<TSplitterPanel>();
  panes[2]->setParent(other.get());
  EXPECT_EQ(parent->Children().size(), 1u);
  EXPECT_EQ(other->Children().size(), 1u);
}

TEST_F(PanelWidgetTest, DraggingABarWithContentFollowsTheMouseWithinTheMinimums) {
  MakeThree();
  Mouse(*parent, QEvent::MouseButtonPress, {101, 50});
  ASSERT_TRUE(parent->Dragging());
  Mouse(*parent, QEvent::MouseMove, {150, 50});
  EXPECT_EQ(Geo(0).width(), 149);
  EXPECT_EQ(Geo(1).left(), 152);
  Mouse(*parent, QEvent::MouseMove, {-40, 50});  // toward the start: stops at the minimum
  EXPECT_EQ(Geo(0).width(), 4);
  Mouse(*parent, QEvent::MouseMove, {400, 50});  // toward the end: the panes after it keep theirs
  EXPECT_EQ(Geo(1).width(), 4);
  EXPECT_EQ(Geo(2).width(), 4);
  Mouse(*parent, QEvent::MouseButtonRelease, {400, 50});
  EXPECT_FALSE(parent->Dragging());
  EXPECT_EQ(panes[0]->WantedSize(), 286);
}

TEST_F(PanelWidgetTest, DraggingWithACheckeredBarResizesOnRelease) {
  MakeThree();
  parent->SetBarStyle(ui::TSplittBarStyle::spCheckered);
  QSignalSpy dragged(parent.get(), &TSplitterPanel::barDragged);
  Mouse(*parent, QEvent::MouseButtonPress, {204, 50});
  Mouse(*parent, QEvent::MouseMove, {254, 50});
  EXPECT_EQ(Geo(1).width(), 100);  // only the drawn bar moved
  Mouse(*parent, QEvent::MouseButtonRelease, {254, 50});
  EXPECT_EQ(Geo(1).width(), 150);
  EXPECT_EQ(Geo(2), QRect(256, 0, 44, 100));
  EXPECT_EQ(dragged.count(), 1);
}

TEST_F(PanelWidgetTest, HiderClicksOnlyOnItsButton) {
  ui::THider hider;
  hider.resize(400, 8);
  EXPECT_EQ(hider.ButtonRect(), QRect(140, 0, 120, 8));
  QSignalSpy clicked(&hider, &ui::THider::clicked);
  Mouse(hider, QEvent::MouseButtonPress, {20, 4});
  Mouse(hider, QEvent::MouseButtonRelease, {20, 4});
  EXPECT_EQ(clicked.count(), 0);
  Mouse(hider, QEvent::MouseButtonPress, {200, 4});
  Mouse(hider, QEvent::MouseButtonRelease, {20, 4});  // released off the button
  EXPECT_EQ(clicked.count(), 0);
  Mouse(hider, QEvent::MouseButtonPress, {200, 4});
  Mouse(hider, QEvent::MouseButtonRelease, {259, 4});
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(PanelWidgetTest, SpeedButtonKeepsItsEdgeOnlyWhenFlatAndUp) {
  ui::TExtSpeedButton button;
  EXPECT_FALSE(button.DrawsEdge());
  button.SetAlwaysBordered(true);
  EXPECT_TRUE(button.DrawsEdge());
  button.setCheckable(true);
  button.setChecked(true);
  EXPECT_FALSE(button.DrawsEdge());
  button.setEnabled(false);
  EXPECT_TRUE(button.DrawsEdge());
  button.setAutoRaise(false);
  EXPECT_FALSE(button.DrawsEdge());
}

TEST_F(PanelWidgetTest, WindowMenuFollowsItsWindows) {
  QMenu menu;
  ui::TWindowMenu windows(menu, nullptr);
  auto texts = [&] {
    Settle();
    QStringList t;
    for (QAction* a : menu.actions()) t << a->text();
    return t;
  };
  EXPECT_TRUE(texts().isEmpty());
  EXPECT_FALSE(menu.menuAction()->isEnabled());

  auto editor = std::make_unique<QWidget>();
  editor->setWindowTitle(QStringLiteral("Re: Tom & Jerry"));
  auto progress = std::make_unique<QWidget>();
  auto find = std::make_unique<QWidget>();
  windows.Track(*editor, ui::TWindowMenu::TKind::Editor);
  windows.Track(*progress, ui::TWindowMenu::TKind::Progress);
  windows.Track(*find, ui::TWindowMenu::TKind::Find);
  // The find window counts while it exists; the others while shown.
  EXPECT_EQ(texts(), QStringList{QStringLiteral("Find EMail")});
  editor->show();
  progress->show();
  EXPECT_EQ(texts(), (QStringList{"Find EMail", "Communication progress", "Re: Tom && Jerry"}));
  editor->setWindowTitle(QStringLiteral("Budget"));
  EXPECT_EQ(texts().last(), QStringLiteral("Budget"));
  progress->hide();
  find.reset();
  EXPECT_EQ(texts(), QStringList{QStringLiteral("Budget")});
  editor->showMinimized();
  Settle();
  menu.actions().first()->trigger();
  EXPECT_FALSE(editor->isMinimized());
  editor.reset();
  EXPECT_TRUE(texts().isEmpty());
}

// Separate windows of the main window get their own task list entries (no
// transient parent) with their caption and the program's icon; the progress
// tool window stays with the main window.
TEST_F(PanelWidgetTest, SeparateWindowsHaveTaskbarEntries) {
  QApplication::setWindowIcon(ui::ProgramIcon());
  QWidget main;
  main.setWindowTitle(QStringLiteral("Velmor"));
  main.show();
  QMenu menu;
  ui::TWindowMenu windows(menu, nullptr);
  auto* editor = new QWidget(&main, Qt::Window);
  editor->setWindowTitle(QStringLiteral("New EMail"));
  auto* find = new QWidget(&main, Qt::Window);
  auto* progress = new QWidget(&main, Qt::Tool);
  windows.Track(*editor, ui::TWindowMenu::TKind::Editor);
  windows.Track(*progress, ui::TWindowMenu::TKind::Progress);
  find->show();  // shown before it is tracked
  windows.Track(*find, ui::TWindowMenu::TKind::Find);
  editor->show();
  progress->show();
  Settle();
  for (QWidget* w : {editor, find}) {
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(w->windowIcon().isNull());
  }
  EXPECT_EQ(editor->windowHandle()->title(), "New EMail");
  EXPECT_EQ(progress->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_FALSE(ui::ProgramIcon().isNull());
}

}  // namespace
}  // namespace velmor::test
