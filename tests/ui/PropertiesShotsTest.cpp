// Pictures of the folder and mail properties windows, the tips window and
// the signatures dialog, for looking at them: saved only when
// VELMOR_SHOT_DIR names a directory (run under Xvfb, e.g.
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='PropertiesShots*').
#include "Shots.h"

#include "app/Cfg.h"
#include "message/FolderProperties.h"
#include "store/MTable.h"
#include "ui/properties/FolderPropsDialog.h"
#include "ui/properties/MailPropsDialog.h"
#include "ui/signatures/SignaturesDialog.h"
#include "ui/tips/TipsWindow.h"

#include <QDir>

#include <filesystem>
#include <fstream>

namespace velmor::test {
namespace {


// Tests in this fixture are skipped by the macro in SetUp unless shots are enabled, and each saved
// shot gets the fixed "props-" prefix.
class PropertiesShotsTest : public UiStoreFixture {
protected:
  void SetUp() override { VELMOR_SKIP_WITHOUT_SHOTS(); }
  // The caller gives only the window's part of the name, so "folder" is saved as the shot
  // "props-folder".
  void Save(QWidget& w, const char* name) { SaveShot(w, QStringLiteral("props-") + name); }
};

TEST_F(PropertiesShotsTest, Windows) {
  {
    // The table lives only in this block and adds two accounts. With more than one account the
    // folder window shows its default-account box, as PropertiesTest.DefaultAccountBox checks, so
    // the box appears in the shot.
    TMTable t(Db(), TStoreFile::Support, rtAccount, rtAccount);
    DeclareAccountFields(t);
    t.Open();
    for (const char* a : {"ann@example.org", "ann.work@example.org"}) {
      t.Insert();
      t.FieldByName(fld::RealName).SetAsString(std::string("Ann Example"));
      t.FieldByName(fld::EMailAccount).SetAsString(std::string(a));
      t.Post();
    }
  }
  const int64_t work = NewFolder("Work");
  // "Sent" lies below "Work" and becomes Work's sent-mail target, so the folder shot shows a
  // filled target button.
  const int64_t sent = NewFolder("Sent", work);
  TFolderProps p = *LoadFolderProps(Db(), work);
  p.keywords = "work,budget";
  p.moveSendMail = true;
  p.moveToFolder = sent;
  p.hasBin = true;
  p.defTo = "\"Bob Builder\" <bob@example.org>";
  // The changed properties are stored before the dialog is built, because the window reads them
  // from the store when it opens.
  StoreFolderProps(Mails(), p);
  {
    ui::TFrmFolderProps d(Signals(), work);
    Save(d, "folder");
  }
  {
    // The built-in recycle bin and contacts folder each show their own set of controls, so each
    // gets its own shot.
    ui::TFrmFolderProps d(Signals(), kRecycleBinKey);
    Save(d, "bin");
  }
  {
    ui::TFrmFolderProps d(Signals(), kContactsFolderKey);
    Save(d, "contacts");
  }

  // The markup in the subject shows in the mail window as literal text, not as formatting.
  const int64_t mail = AddMail(work, "Budget for <b>next</b> year");
  Mails().Locate(mail);
  Mails().Edit();
  Mails().FieldByName(fld::Receiver).SetAsString("Ann Example <ann@example.org>");
  Mails().FieldByName(fld::CC).SetAsString("bob@example.org");
  Mails().FieldByName(fld::CreateDateTime).SetAsFloat(45000.6);
  // The header lines are joined with CRLF, and the window's header box shows each line on its own
  // row.
  Mails().FieldByName(fld::Header).SetAsString(
      "Return-Path: <ann@example.org>\r\nReceived: from mail.example.org by mx.example.net; Mon, 1 Jan 2024 "
      "10:00:00 +0100\r\nFrom: Ann Example <ann@example.org>\r\nTo: Ann Example <ann@example.org>\r\nSubject: "
      "Budget for <b>next</b> year\r\nDate: Mon, 1 Jan 2024 10:00:00 +0100\r\nMessage-ID: <1@example.org>");
  Mails().Post();
  {
    ui::TfrmEMailProps d(Db(), mail, QFont());
    Save(d, "mail");
  }

  // A fresh temporary directory holds the tip state and the signatures, and the TCfg built on it
  // supplies the GUI settings the tips window needs.
  TTempDir data;
  TCfg cfg(data.Path());
  {
    TTipState state(data.File(kTipStateFileName));
    TTipOfTheDay tips(ReadTipsFile(std::string(VELMOR_SOURCE_DIR) + "/data/Velmor.tip"), state);
    // A tip is made current before the window is built, so the shot shows a tip rather than an
    // empty page.
    tips.ShowTipNow();
    ui::TFrmTips w(tips, cfg.GUI);
    Save(w, "tips");
    // An empty tip list gives the window's "no tips" look, and it shares the same state file.
    TTipOfTheDay none({}, state);
    ui::TFrmTips empty(none, cfg.GUI);
    Save(empty, "tips-none");
  }
  {
    // The dialog is given only the data directory, and the files it lists are the .txt files under
    // its "Sigs" folder.
    std::filesystem::create_directories(data.Path() + "/Sigs");
    std::ofstream(data.Path() + "/Sigs/Home.txt") << "Ann Example\r\nExample Street 1\r\n";
    std::ofstream(data.Path() + "/Sigs/Work.txt") << "Ann Example, Example Ltd.\r\n";
    ui::TfrmSignatures d(data.Path(), QFont());
    Save(d, "signatures");
  }
}

}  // namespace
}  // namespace velmor::test
