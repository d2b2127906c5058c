// The tips window over the installed tips file and a user's state file: the
// tip shown, "Next tip" and "Previous tip" with their wrapping and counting,
// the check box written back to "ShowTips", and when the start-up shows it.
#include "UiStoreFixture.h"

#include "app/Cfg.h"
#include "app/Tips.h"
#include "ui/panels/GraphicTextViewer.h"
#include "ui/tips/TipsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace velmor::test {
namespace {

using ui::TFrmTips;
using ui::TTipsContext;

const std::string kTipsFile = std::string(VELMOR_SOURCE_DIR) + "/data/Velmor.tip";

class TipsWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    cfg = std::make_unique<TCfg>(dir.Path());
    tips = ReadTipsFile(kTipsFile);
    ASSERT_GE(tips.size(), 3u);
  }
  TTipsContext Context(std::function<void(TFrmTips&)> run) {
    TTipsContext c;
    c.cfg = cfg.get();
    c.dataDir = dir.Path();
    c.tipsFile = kTipsFile;
    c.run = std::move(run);
    return c;
  }
  TTempDir dir;
  std::unique_ptr<TCfg> cfg;
  std::vector<TTip> tips;
};

TEST_F(TipsWindowTest, NextAndPreviousWrapCountAndTheBoxIsWrittenBack) {
  int runs = 0;
  ASSERT_TRUE(ui::ShowTipNow(Context([&](TFrmTips& w) {
    ++runs;
    EXPECT_EQ(w.viewer->Text(), QString::fromStdString(tips[0].text));
    EXPECT_FALSE(w.picture->pixmap().isNull());  // the tip's GIF
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_TRUE(w.chkShowTips->isChecked());
    EXPECT_EQ(w.chkShowTips->text(), "Show Tips && Tricks every 3 days");
    QTest::mouseClick(w.btnNext, Qt::LeftButton);
    EXPECT_EQ(w.viewer->Text(), QString::fromStdString(tips[1].text));
    QTest::mouseClick(w.btnPrevious, Qt::LeftButton);
    QTest::mouseClick(w.btnPrevious, Qt::LeftButton);  // before the first: the last
    EXPECT_EQ(w.viewer->Text(), QString::fromStdString(tips.back().text));
    QTest::mouseClick(w.btnNext, Qt::LeftButton);  // after the last: the first
    EXPECT_EQ(w.viewer->Text(), QString::fromStdString(tips[0].text));
    w.chkShowTips->setChecked(false);
  })));
  EXPECT_EQ(runs, 1);
  // Every showing counted; the start-up date untouched by the command.
  TTipState state(dir.File(kTipStateFileName));
  EXPECT_EQ(state.Count(tips[0].id), 3);
  EXPECT_EQ(state.Count(tips[1].id), 1);
  EXPECT_EQ(state.Count(tips.back().id), 1);
  EXPECT_EQ(state.LastStartup(), 0);
  // "ShowTips" written back and saved.
  EXPECT_FALSE(cfg->GUI.ShowTips);
  TCfg reread(dir.Path());
  reread.Load();
  EXPECT_FALSE(reread.GUI.ShowTips);
}

TEST_F(TipsWindowTest, StartupShowsWhenDueAndAllowed) {
  int runs = 0;
  auto count = [&](TFrmTips& w) {
    ++runs;
    w.reject();
  };
  cfg->GUI.TipDays = 3;
  EXPECT_TRUE(ui::ShowTipAtStartup(Context(count)));   // a new state file: due
  EXPECT_FALSE(ui::ShowTipAtStartup(Context(count)));  // shown just now
  EXPECT_EQ(runs, 1);
  EXPECT_GT(TTipState(dir.File(kTipStateFileName)).LastStartup(), 0);
  cfg->GUI.TipDays = 0;  // every start
  EXPECT_TRUE(ui::ShowTipAtStartup(Context(count)));
  // The second tip, never shown before, comes next.
  TTipState state(dir.File(kTipStateFileName));
  EXPECT_EQ(state.Count(tips[1].id), 1);
  cfg->GUI.ShowTips = false;
  EXPECT_FALSE(ui::ShowTipAtStartup(Context(count)));
  EXPECT_EQ(runs, 2);
}

TEST_F(TipsWindowTest, NoTipsFileShowsNothingAndDisablesTheButtons) {
  TTipsContext c = Context([](TFrmTips&) { ADD_FAILURE() << "no window without tips"; });
  c.tipsFile = dir.File("missing.tip");
  EXPECT_FALSE(ui::ShowTipNow(c));
  EXPECT_FALSE(ui::ShowTipAtStartup(c));

  TTipState state(dir.File(kTipStateFileName));
  TTipOfTheDay none({}, state);
  cfg->GUI.TipDays = 1;
  TFrmTips w(none, cfg->GUI);
  EXPECT_EQ(w.viewer->Text(), kNoTipsText);
  EXPECT_FALSE(w.btnNext->isEnabled());
  EXPECT_FALSE(w.btnPrevious->isEnabled());
  EXPECT_EQ(w.chkShowTips->text(), "Show Tips && Tricks every day");
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
}

}  // namespace
}  // namespace velmor::test
