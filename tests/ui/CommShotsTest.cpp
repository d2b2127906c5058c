// Pictures of the accounts dialog, the progress window in the middle of a
// run and the main window's communication parts, for looking at them: saved
// only when VELMOR_SHOT_DIR names a directory (run under Xvfb with the
// display's platform, e.g.
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='CommShots*').
#include "Shots.h"

#include "store/MTable.h"
#include "ui/MainWindow.h"
#include "ui/QtGuiDispatcher.h"
#include "ui/comm/AccountsDialog.h"
#include "ui/comm/CommController.h"
#include "ui/comm/CommProgressWindow.h"
#include "ui/comm/TrayIcon.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QPainter>
#include <QTabWidget>

namespace velmor::test {
namespace {


class CommShotsTest : public UiStoreFixture {
protected:
  void SetUp() override {
    // Every test of this fixture starts here, so none of them draws or saves a picture unless the
    // conditions this macro checks hold.
    VELMOR_SKIP_WITHOUT_SHOTS();
  }
  // Prefixes each picture name with "comm-", so the files of this group sort together in the shot
  // directory.
  void Save(QWidget& w, const QString& name) { SaveShot(w, "comm-" + name); }
};

TEST_F(CommShotsTest, AccountsDialogAndProgressWindow) {
  TMTable& t = *Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(t);
  for (t.First(); !t.Eof();) t.Delete();
  for (const char* name : {"Ann Example", "Work"}) {
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = std::string(name[0] == 'A' ? "ann" : "ann.example") + "@example.org";
    s.POP3Server = "pop.example.org";
    s.POP3UserName = "ann";
    s.POP3Password = "secret";
    s.SMTPServer = "smtp.example.org";
    s.SMTPPort = "587";
    s.LeaveMsgsOnServer = true;
    t.Insert();
    WriteAccountSettings(t, s);
    t.Post();
  }
  // The account list writes through a writer bound to a GUI dispatcher, and the dialog needs that
  // list filled from the same table it edits.
  ui::TQtGuiDispatcher gui;
  TGuiAccountWriter writer(gui, t);
  TAccountList accounts(writer);
  accounts.ReloadAccounts(t, true);
  {
    // The dialog is held in its own block, so it is destroyed before the main window is built.
    ui::comm::TAccountsDialog d(t, accounts);
    auto* tabs = d.findChild<QTabWidget*>();
    Save(d, "accounts-general");
    tabs->setCurrentIndex(1);
    Save(d, "accounts-pop3");
    tabs->setCurrentIndex(2);
    Save(d, "accounts-smtp");
    tabs->setCurrentIndex(3);
    Save(d, "accounts-security");
  }

  ui::TMainWindow window(Signals());
  auto* ctl = window.findChild<ui::comm::TCommController*>();
  // The controller keeps its own account list, so it is reloaded from the controller's table;
  // Accounts()[0] is then one of the two rows inserted above.
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
  const TAccountPtr a = ctl->Accounts().Accounts()[0];
  // Feeds the transmitter's progress handler directly, so the windows show a run's state without
  // any server; the arguments after the kind are count, number, message done and size, and total
  // done and size.
  auto progress = [&](int kind, int64_t count = 0, int64_t number = 0, int64_t md = 0, int64_t ms = 0,
                      int64_t td = 0, int64_t te = 0) {
    ctl->Transmitter().OnProgress(a.get(), TCommProgress{kind, count, number, md, ms, td, te});
  };
  // The run first sends 1 of 1 mail (900 of 900 bytes), then receives the 5th of 12 mails, 30000
  // of 52000 bytes and 210000 of 480000 in all, so both bars are partly filled when the pictures
  // are taken.
  progress(pkRunStarted);
  progress(pkSmtpStarted);
  progress(pkSmtpSending, 1, 1, 900, 900, 900, 900);
  progress(pkSmtpQuitting);
  progress(pkPop3Started);
  progress(pkPop3Count, 12);
  progress(pkPop3Receiving, 12, 5, 30000, 52000, 210000, 480000);
  window.show();
  Save(window, "main-window-receiving");
  ctl->ShowProgressWindow();
  Save(ctl->ProgressWindow(), "progress");
  // The menu is found by its text, with the ampersand of its mnemonic; Settle lets the popup lay
  // itself out before it is grabbed.
  for (QAction* m : window.menuBar()->actions())
    if (m->menu() && m->text() == "Commun&icate") {
      m->menu()->popup(window.mapToGlobal(QPoint(90, 20)));
      Settle();
      ASSERT_TRUE(m->menu()->grab().save(ShotDir() + "/comm-menu.png"));
      m->menu()->hide();
    }
  // Four icons sit side by side in 40-pixel cells, each drawn 4 pixels into its cell: x = 4, 44,
  // 84 and 124.
  QImage tray(4 * 40, 40, QImage::Format_ARGB32);
  tray.fill(Qt::white);
  {
    QPainter p(&tray);
    p.drawPixmap(4, 4, ui::comm::DrawTrayImage(ui::comm::TTrayImage::Idle));
    p.drawPixmap(44, 4, ui::comm::DrawTrayImage(ui::comm::TTrayImage::NewMail));
    // Frames 0 and 3 of the checking image show two steps of its animation.
    p.drawPixmap(84, 4, ui::comm::DrawTrayImage(ui::comm::TTrayImage::Checking, 0));
    p.drawPixmap(124, 4, ui::comm::DrawTrayImage(ui::comm::TTrayImage::Checking, 3));
  }
  ASSERT_TRUE(tray.save(ShotDir() + "/comm-tray.png"));
  // Closes the run opened by pkRunStarted, so the windows return to their state without
  // communication.
  progress(pkRunEnded);
}

}  // namespace
}  // namespace velmor::test
