// Pictures of the mail editor for looking at it: a reply in each of the three
// formats with two accounts, an attachment and high priority, and a received
// mail in view mode. Saved only when VELMOR_SHOT_DIR names a directory (run
// under Xvfb: VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui
// --gtest_filter='EditorShots*'); the application is made by CommShotsTest.cpp.
#include "Shots.h"
#include "ui/DocumentAdapter.h"
#include "body/HtmlImporter.h"

#include "app/Cfg.h"
#include "comm/Account.h"
#include "message/MailBody.h"
#include "platform/Files.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/MainWindow.h"
#include "ui/comm/CommController.h"
#include "ui/editor/EditController.h"
#include "ui/editor/MailEdit.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/editor/EditAttachments.h"
#include "ui/panels/MainPanels.h"

#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

namespace velmor::test {
namespace {

using ui::editor::TfrmMailEdit;

class EditorShotsTest : public UiStoreFixture {
protected:
  // Every test in this fixture is skipped unless a directory for the pictures is given.
  void SetUp() override {
    VELMOR_SKIP_WITHOUT_SHOTS();
  }
  // Picture names get an "editor-" prefix.
  void Save(QWidget& w, const QString& name) { SaveShot(w, "editor-" + name); }
};

TEST_F(EditorShotsTest, ReplyInEachFormatAndViewMode) {
  TMTable& t = *Dbi().Main.tblEMailAccounts;
  DeclareAccountCommFields(t);
  // The loop has no step and ends only at Eof, so each Delete must move the table on.
  for (t.First(); !t.Eof();) t.Delete();
  ui::TMainWindow window(Signals());
  auto* ctl = window.findChild<ui::comm::TCommController*>();
  // The two accounts are inserted and posted one after the other before the controller reloads
  // them.
  for (auto [name, address] : {std::pair{"Ann Example", "ann@example.org"}, std::pair{"Work", "ann@work.example"}}) {
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = address;
    t.Insert();
    WriteAccountSettings(t, s);
    t.Post();
  }
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
  ctl->Cfg().EMailGUI.ShowStyle = 0;
  const std::string dataDir = Dbi().DTMain.Directory();
  MakeDirectories(dataDir + "/Sigs", 0700);
  WriteWholeFileAtomic(dataDir + "/Sigs/Standard.txt", "-- \r\nAnn\r\n", 0600);
  const std::string file = dataDir + "/../Quarterly report.pdf";
  // Only the attachment's name and size matter for the picture, so its content is filler.
  WriteWholeFileAtomic(file, std::string(40000, 'x'), 0600);

  TMDataTree& m = Mails();
  m.Insert();
  m.SetFolderKey(kInFolderKey);
  m.FieldByName(fld::Sender).SetAsString("Bob Builder <bob@example.org>");
  m.FieldByName(fld::Receiver).SetAsString("Ann Example <ann@example.org>; carl@example.org");
  m.FieldByName(fld::CC).SetAsString("dora@example.org");
  m.FieldByName(fld::Subject).SetAsString("Budget for the spring fair");
  m.FieldByName(fld::Text).SetAsString(
      "<p>Hello Ann,</p><p>here is the <b>budget</b> for the <i>spring fair</i>. Can you look at it before "
      "Friday?</p><blockquote>Earlier: the hall is booked.</blockquote><p>Bob</p>");
  m.FieldByName(fld::Format).SetAsInteger(mfHtml);
  m.FieldByName(fld::Received).SetAsBoolean(true);
  m.FieldByName(fld::SendDateTime).SetAsFloat(46000.4);
  m.Post();
  // The key is read after Post and opens the same mail for the reply and for view mode.
  const int64_t src = m.GetRecKey();

  window.SelectFolder(kInFolderKey);
  // Pending events are processed after the folder change before the mail is selected.
  Settle();
  window.SelectMail({src});
  window.resize(1000, 500);
  Save(window, "main-window");
  TfrmMailEdit* e = window.MailEditors().ReplyToAll(src, kInFolderKey);
  ASSERT_NE(e, nullptr);
  e->AddFile(file);
  e->SetPriority(1);
  e->resize(760, 560);
  // One reply editor is reused for every format picture, so they differ only in the format set
  // before each save.
  Save(*e, "html");
  {
    // A new HTML mail with the "Bullets && tables" bar, a list and a table.
    ctl->Cfg().EMailGUI.DefFormat = mfHtml;
    ctl->Cfg().EMailGUI.ToolTables = true;
    TfrmMailEdit* t = window.MailEditors().NewRecord(kInFolderKey, {"bob@example.org", "", "", "Stands at the fair", "", {}});
    ASSERT_NE(t, nullptr);
    body::Document doc;
    body::TRvHtmlImporter imp;
    imp.RichView = &doc;
    imp.LoadHtml(
        "<p>Hello Bob,</p><p>what we still need:</p><ul><li>two more tables</li><li>a <b>cash box</b>"
        "<ol><li>with change</li></ol></li></ul><p>Who runs which stand:</p>"
        "<table><tr><th>Stand</th><th>Who</th><th>When</th></tr><tr><td>Cakes</td><td>Ann</td><td>10-12</td></tr>"
        "<tr><td>Books</td><td>Carl</td><td>all day</td></tr></table><p>Ann</p>");
    // The imported document is converted straight into the editor's body document, bypassing the
    // body's own HTML reader.
    ui::DocumentToQText(doc, *t->Body().document());
    t->resize(760, 560);
    Save(*t, "html-tables");
    ctl->Cfg().EMailGUI.DefFormat = 0;
    // The editor is marked unchanged before closing, so the close meets no pending edits.
    t->SetChanged(false);
    t->close();
  }
  e->SetFormat(mfEnriched);
  Save(*e, "enriched");
  e->SetFormat(mfFlowed);
  Save(*e, "text");
  // The draft picture keeps the text format set just before it.
  e->SetDraft(true);
  Save(*e, "text-draft");
  e->SetChanged(false);
  e->close();

  // Opening the received mail itself, not a reply, gives view mode.
  TfrmMailEdit* v = window.MailEditors().OpenRecord(src, kInFolderKey);
  ASSERT_NE(v, nullptr);
  v->resize(760, 480);
  Save(*v, "view");
  v->close();
  Settle();

  // Docked below the list, with many receivers (the address box grows) and
  // the attachment on its own tab; then in place of the list.
  ctl->Cfg().EMailGUI.ShowStyle = 2;
  ctl->Cfg().EMailGUI.AttsOnTab = true;
  window.resize(1000, 760);
  window.Panels().SetBottomHeight(460);  // as a user drags it for writing
  TfrmMailEdit* d = window.MailEditors().NewRecord(kInFolderKey, {});
  ASSERT_NE(d, nullptr);
  QString many;
  for (const char* name : {"Ann", "Bob", "Carl", "Dora", "Eve", "Fritz", "Gina", "Hank", "Ida", "Jon", "Kim"})
    many += QStringLiteral("\"%1 Example\" <%2@example.org>; ").arg(QLatin1String(name), QString::fromLatin1(name).toLower());
  d->ToBox().setText(many + "nobody-known");
  d->SubjectBox().setText("Plans for the spring fair");
  d->AddFile(file);
  Save(window, "docked-bottom");
  // The style is changed while d is still open, and the next editor is opened under it.
  ctl->Cfg().EMailGUI.ShowStyle = 3;
  d->SetChanged(false);
  TfrmMailEdit* full = window.MailEditors().NewRecord(kInFolderKey, {"ann@example.org", "", "", "Full", "", {file}});
  ASSERT_NE(full, nullptr);
  Save(window, "docked-full");
  // Tab index 1 brings the attachment tab to the front for the last picture.
  full->AttachmentPane().Tabs().setCurrentIndex(1);
  Save(window, "docked-full-attachments");
  full->SetChanged(false);
  full->close();
  // The view settings changed above are put back to the values used at the start.
  ctl->Cfg().EMailGUI.AttsOnTab = false;
  ctl->Cfg().EMailGUI.ShowStyle = 0;
}

}  // namespace
}  // namespace velmor::test
