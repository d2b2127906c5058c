// The mail editor and its controller in the main window, offscreen, on a real
// store: new mail saved and queued on its account, the checks of saving,
// drafts, the signature, answers formed from the selected mail, forwarding a
// file-only attachment, format switches, a save without an account, and a
// mailto hand-off.
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QtTest/QTest>

#include "UiStoreFixture.h"

#include "app/Cfg.h"
#include "comm/Account.h"
#include "message/AttachmentItems.h"
#include "message/MailBody.h"
#include "message/MailCommands.h"
#include "platform/Files.h"
#include "store/MTable.h"
#include "store/RecordFields.h"
#include "ui/FolderTreeModel.h"
#include "ui/MailListModel.h"
#include "ui/MainWindow.h"
#include "ui/comm/CommController.h"
#include "ui/editor/ContactsEditBox.h"
#include "ui/contacts/ContactsSelector.h"
#include "contacts/Contacts.h"
#include "rules/Rules.h"
#include "ui/editor/EditController.h"
#include "ui/editor/MailEdit.h"
#include "ui/editor/EditAttachments.h"
#include "ui/preview/AttachmentSet.h"
#include "ui/panels/Hider.h"
#include "ui/panels/MainPanels.h"
#include "ui/panels/SplitterPanel.h"
#include "ui/preview/MailPreview.h"
#include "ui/start/MainWindowHandOff.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeView>
#include <QUrl>

#include <gmock/gmock.h>

#include <set>

namespace velmor::test {
namespace {

using ::testing::HasSubstr;
using ui::comm::TCommController;
using ui::editor::TfrmMailEdit;

// Fixture for the editor tests. It builds a main window over the fixture's store with no mail
// accounts and swaps every dialog of the comm controller and of each new editor for a recorder.
// Tests then read errors, notices and the answer to the save question from fields instead of modal
// boxes.
class EditorTest : public UiStoreFixture {
protected:
  void SetUp() override {
    // The editors are widgets, so a run with only a core application skips each test instead of
    // building the window.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      GTEST_SKIP() << "needs a widget application (run this test on its own)";
    // The accounts table is emptied before the window is built, so each test has only the accounts
    // it adds through AddAccount.
    TMTable& accounts = *Dbi().Main.tblEMailAccounts;
    DeclareAccountCommFields(accounts);
    // There is no Next in this loop: it deletes the current record until the table reports Eof.
    for (accounts.First(); !accounts.Eof();) accounts.Delete();
    window = std::make_unique<ui::TMainWindow>(Signals());
    ctl = window->findChild<TCommController*>();
    // Comm errors go into commErrors instead of a message box, so a failed send job never blocks
    // the test.
    ctl->ShowErrorBox = [this](const QString& t) { commErrors << t; };
    // With SendAfterSave off, a save only queues the mail on its account. The draft test turns it
    // on to see a send job start.
    ctl->Cfg().CurrentCommProfile().SendAfterSave = false;
    ctl->Cfg().CurrentCommProfile().ShowProgress = false;
    // ShowStyle 0 gives each editor a window of its own. The docked and shared-window tests set 1,
    // 2 or 3 and reset it.
    ctl->Cfg().EMailGUI.ShowStyle = 0;
    ctl->Cfg().EMailGUI.AttOnlyOnDisk = false;
    // Runs for every editor the window creates. Errors and notices are recorded, Confirm always
    // answers yes, and AskSave returns whatever saveAnswer holds at the moment of the question, so
    // a test can change the answer between calls.
    window->MailEditors().OnEditorCreated = [this](TfrmMailEdit& e) {
      e.ShowError = [this](const QString& t) { errors << t; };
      e.Inform = [this](const QString& t) { notices << t; };
      e.Confirm = [](const QString&) { return true; };
      e.AskSave = [this](const QString&) { return saveAnswer; };
    };
  }
  // Waits up to 30000 ms for a running send job to end before the window, and with it the
  // controller, is destroyed.
  void TearDown() override {
    if (ctl) ProcessUntil([&] { return ctl->Idle(); }, 30000);
    window.reset();
    Settle();
  }

  // An account that sends to a port nothing listens on.
  TAccountPtr AddAccount(const std::string& address, const std::string& name = "Me") {
    // Inserts one account row with loopback servers on port "1" and posts it. The controller's
    // list is reloaded so it sees the new row, and the account whose address matches is returned,
    // or null if none does.
    TMTable& accounts = *Dbi().Main.tblEMailAccounts;
    TAccountSettings s;
    s.RealName = name;
    s.EMailAccount = address;
    s.SMTPServer = "127.0.0.1";
    s.SMTPPort = "1";
    s.POP3Server = "127.0.0.1";
    s.POP3Port = "1";
    accounts.Insert();
    WriteAccountSettings(accounts, s);
    accounts.Post();
    // Without this reload the controller would still hold the list it read when the window was
    // built.
    ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
    for (const TAccountPtr& a : ctl->Accounts().Accounts())
      if (a->Settings().EMailAccount == address) return a;
    return nullptr;
  }
  // Moves Mails() onto the record and reads one field as a string. Callers rely on Mails() staying
  // on that record afterwards, reading further fields straight from it.
  static std::string Field(int64_t key, const char* name) {
    EXPECT_TRUE(Mails().Locate(key));
    return Mails().FieldByName(name).AsString();
  }
  // Inserts a received mail with a fixed sender (Ann), two receivers (one of them the test
  // account's address), one CC and the subject "Plan". The reply, forward and contact tests read
  // these values back, for example the subject "Re:Plan" and Ann in To.
  int64_t AddReceived(int64_t folder, const std::string& header, const std::string& text) {
    TMDataTree& m = Mails();
    m.Insert();
    m.SetFolderKey(folder);
    m.FieldByName(fld::Sender).SetAsString("Ann <ann@example.org>");
    m.FieldByName(fld::Receiver).SetAsString("me@example.org; Bob <bob@example.org>");
    m.FieldByName(fld::CC).SetAsString("cc@example.org");
    m.FieldByName(fld::Subject).SetAsString("Plan");
    m.FieldByName(fld::Header).SetAsString(header);
    m.FieldByName(fld::Text).SetAsString(text);
    m.FieldByName(fld::Received).SetAsBoolean(true);
    m.FieldByName(fld::SendDateTime).SetAsFloat(45000.5);
    m.Post();
    return m.GetRecKey();
  }
  // Settles pending events, reloads the folder tree so a folder created after the window was built
  // can be chosen, selects it, and asserts that the window really shows it.
  void Open(int64_t folder) {
    Settle();
    window->FolderModel().Reload();  // the folder tree knows the new folder
    window->SelectFolder(folder);
    Settle();
    ASSERT_EQ(window->CurrentFolder(), folder);
  }
  // Opens the folder, then selects exactly one mail, as the Reply actions of the main window need.
  void Select(int64_t folder, int64_t key) {
    Open(folder);
    window->SelectMail({key});
    ASSERT_EQ(window->SelectedMail(), std::vector<int64_t>{key});
  }

  // Owned here so TearDown can wait for the controller before destroying the window.
  std::unique_ptr<ui::TMainWindow> window;
  // Points into the window; it is valid only while the window exists.
  TCommController* ctl = nullptr;
  QStringList errors, notices, commErrors;
  // Read by the AskSave hook. The default No discards unsaved edits whenever a test closes or
  // reuses an editor.
  QMessageBox::StandardButton saveAnswer = QMessageBox::No;
};

// The main window's NewMail action opens one editor in the current folder. Saving is refused until
// To is filled; a successful save writes the mail to the store and queues it on the only account.
TEST_F(EditorTest, NewMailIsSavedAndQueuedAndNeedsTo) {
  const TAccountPtr account = AddAccount("me@example.org");
  const int64_t folder = NewFolder("Written");
  Open(folder);
  window->Action("NewMail").trigger();
  auto editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 1u);
  TfrmMailEdit& e = *editors[0];
  // The account box is hidden because a single account leaves nothing to choose.
  EXPECT_FALSE(e.AccountBox().isVisible());  // one account: no choice
  e.SubjectBox().setText("Hello");
  e.Body().setPlainText("First line");

  // Without To nothing is saved and To has the focus.
  EXPECT_FALSE(e.SaveRecord());
  // The refused save reports through ShowError, which SetUp routes into errors.
  EXPECT_EQ(errors, QStringList{"'To' is a required field."});
  EXPECT_EQ(e.focusWidget(), &e.ToBox());
  // A key of 0 means no record was written.
  EXPECT_EQ(e.Key(), 0);

  e.ToBox().setText("friend@example.org");
  ASSERT_TRUE(e.SaveRecord());
  const int64_t key = e.Key();
  ASSERT_GT(key, 0);
  // The sender is built from the account's RealName "Me" and its address.
  EXPECT_EQ(Field(key, fld::Sender), "Me <me@example.org>");
  EXPECT_EQ(Field(key, fld::Receiver), "friend@example.org");
  EXPECT_EQ(Field(key, fld::Subject), "Hello");
  EXPECT_THAT(Field(key, fld::Text), HasSubstr("First line"));
  // Field left Mails() on the saved record, so the next fields are read from it directly.
  EXPECT_TRUE(Mails().FieldByName(fld::Unsend).AsBoolean());
  EXPECT_EQ(Mails().GetFolderKey(), folder);
  // No test setting chose a format here, and the record comes out as mfFlowed.
  EXPECT_EQ(Mails().FieldByName(fld::Format).AsInteger(), mfFlowed);
  // The account's queue holds exactly this one key.
  EXPECT_EQ(account->EMailsToSend().Items(), std::vector<int64_t>{key});
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_TRUE(ctl->Idle());  // "SendAfterSave" off: it waits for the next check
}

// A draft is queued but starts no send job even with SendAfterSave on. Once the draft flag is
// cleared and the mail is saved again, a job starts.
TEST_F(EditorTest, ADraftIsQueuedButNotSentAndClearingDraftSends) {
  const TAccountPtr account = AddAccount("me@example.org");
  ctl->Cfg().CurrentCommProfile().SendAfterSave = true;
  // The initializer's first field fills To and its fourth the subject, as other tests read back
  // through the editor's boxes.
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Drafts"), {"x@example.org", "", "", "Draft", "", {}});
  ASSERT_NE(e, nullptr);
  e->SetDraft(true);
  ASSERT_TRUE(e->SaveRecord());
  // Queued after the draft save, yet the controller stays idle.
  EXPECT_EQ(account->EMailsToSend().Count(), 1u);
  EXPECT_TRUE(ctl->Idle());
  e->SetDraft(false);
  ASSERT_TRUE(e->SaveRecord());
  EXPECT_FALSE(ctl->Idle());  // a send job for the account runs
  // The job fails against port "1", and the wait ends once the controller is idle again, with at
  // most 30000 ms allowed.
  EXPECT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 30000));
  EXPECT_EQ(account->EMailsToSend().Count(), 1u);  // nothing listens there: still waiting
}

// No account is added, so the mail is saved with an empty sender, is queued nowhere, and the user
// gets one notice.
TEST_F(EditorTest, WithoutAccountTheMailIsSavedNotQueuedAndTheUserIsTold) {
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("NoAccount"), {"x@example.org", "", "", "S", "b", {}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->SaveRecord());
  EXPECT_GT(e->Key(), 0);
  EXPECT_EQ(Field(e->Key(), fld::Sender), "");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_THAT(notices[0].toStdString(), HasSubstr("no EMail account"));
}

// A signature file from the store's Sigs directory is added by its name without the extension.
// Reopening the saved mail shows "[None]", and saving again must not append a second copy.
TEST_F(EditorTest, SignatureIsAddedOnceAcrossSaves) {
  AddAccount("me@example.org");
  const std::string sigs = Dbi().DTMain.Directory() + "/Sigs";
  MakeDirectories(sigs, 0700);
  // The signature file has CRLF line ends and starts with the "-- " line.
  WriteWholeFileAtomic(sigs + "/Work.txt", "-- \r\nAnn of Work\r\n", 0600);
  const int64_t folder = NewFolder("Signed");
  TfrmMailEdit* e = window->MailEditors().NewRecord(folder, {"x@example.org", "", "", "Sig", "Body", {}});
  ASSERT_NE(e, nullptr);
  e->SetSignature("Work");
  ASSERT_TRUE(e->SaveRecord());
  const int64_t key = e->Key();
  e->close();
  Settle();
  TfrmMailEdit* again = window->MailEditors().OpenRecord(key, folder);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->EditMode());
  EXPECT_EQ(again->SignatureBox().currentText(), "[None]");
  // Marks the reopened mail as changed so SaveRecord writes again even though nothing was edited.
  again->SetChanged(true);
  ASSERT_TRUE(again->SaveRecord());
  const std::string text = Field(key, fld::Text);
  // find and rfind agree only if the text occurs at most once; the next check makes sure it occurs
  // at all.
  EXPECT_EQ(text.find("Ann of Work"), text.rfind("Ann of Work"));
  EXPECT_NE(text.find("Ann of Work"), std::string::npos);
}

// Reply answers the sender of the selected mail. The subject gets "Re:" with no space, and the
// source's Message-ID becomes an In-Reply-To header. The text is quoted with '>', and the answer
// is saved below its source in the same folder.
TEST_F(EditorTest, ReplyAndReplyToAllFromTheSelectedMail) {
  AddAccount("me@example.org");
  const int64_t folder = NewFolder("Answers");
  const int64_t src = AddReceived(folder, "Message-ID: <m1@example.org>\r\n", "Can we meet?\r\n");
  Select(folder, src);
  window->Action("Reply").trigger();
  auto editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 1u);
  TfrmMailEdit& r = *editors[0];
  EXPECT_EQ(r.ToBox().text(), "Ann <ann@example.org>");
  EXPECT_EQ(r.SubjectBox().text(), "Re:Plan");
  EXPECT_EQ(r.HeaderBox().toPlainText(), "In-Reply-To: <m1@example.org>");
  EXPECT_THAT(r.Body().toPlainText().toStdString(), HasSubstr(">Can we meet?"));
  ASSERT_TRUE(r.SaveRecord());
  ASSERT_TRUE(Mails().Locate(r.Key()));
  EXPECT_EQ(Mails().GetParentKey(), src);  // below its source in the thread
  EXPECT_EQ(Mails().GetFolderKey(), folder);

  Select(folder, src);
  // Reply to all puts the sender and every receiver but the account's own address into To, each
  // name quoted. The CC list is kept.
  window->Action("ReplyToAll").trigger();
  editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 2u);
  // The first reply is still open, so the new editor is the second one.
  TfrmMailEdit& all = *editors[1];
  EXPECT_EQ(all.ToBox().text(), "\"Ann\" <ann@example.org>;\"Bob\" <bob@example.org>");
  EXPECT_EQ(all.CcBox().text(), "cc@example.org");
}

// A forwarded attachment that exists only as a file outside the store directory is read from that
// file. Its bytes are stored under the new mail's key.
TEST_F(EditorTest, ForwardCarriesTheBytesOfAFileOnlyAttachment) {
  AddAccount("me@example.org");
  const int64_t folder = NewFolder("Forwards");
  const int64_t src = AddReceived(folder, "", "See attached.");
  const std::string path = Dbi().DTMain.Directory() + "/../moved-report.pdf";
  // The length 15 is passed explicitly because the content has a NUL byte after the 10 characters
  // of "%PDF bytes". A string built from the literal alone would end at that NUL and hold only
  // those 10 bytes.
  WriteWholeFileAtomic(path, std::string("%PDF bytes\0more", 15), 0600);
  AddAttachment(src, 0, "report.pdf", "", asFileOnly, path);
  TMTable& atts = *Dbi().Main.tblAttachments;
  TfrmMailEdit* e = window->MailEditors().Forward(src, folder);
  ASSERT_NE(e, nullptr);
  // As with "Re:", the prefix "Fwd:" has no space before the subject.
  EXPECT_EQ(e->SubjectBox().text(), "Fwd:Plan");
  ASSERT_EQ(e->Attachments().size(), 1u);
  e->ToBox().setText("dan@example.org");
  ASSERT_TRUE(e->SaveRecord());
  // Attachment number 0 of the forwarded mail must hold all 15 bytes, the NUL included.
  EXPECT_EQ(AttachmentBytes(atts, e->Key(), 0), std::string("%PDF bytes\0more", 15));
}

// With DefFormat HTML a new editor starts in HTML. Bold runs are written as spans, not <b>.
// Switching to Text writes lines of at most 70 characters without markup, and switching on to
// enriched and back to HTML keeps the words.
TEST_F(EditorTest, FormatSwitchWritesWithTheNewWriterAndReadsBack) {
  ctl->Cfg().EMailGUI.DefFormat = mfHtml;
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Formats"), {"x@example.org", "", "", "F", "", {}});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Format(), mfHtml);
  std::string words;
  // Thirty bold words, each followed by plain text, give a paragraph long enough to need several
  // wrapped lines in Text.
  for (int i = 0; i < 30; ++i) words += "<b>bold" + std::to_string(i) + "</b> plain ";
  e->Body().setHtml(QString::fromStdString("<p>" + words + "</p>"));
  // Only the end of the span is matched: the attribute that carries the bold style ends in bold".
  EXPECT_THAT(e->BodyText(), HasSubstr("bold\">bold0</span>"));

  // The format box shows "Text" for mfFlowed.
  e->SetFormat(mfFlowed);
  EXPECT_EQ(e->FormatBox().currentText(), "Text");
  const std::string text = e->BodyText();
  EXPECT_EQ(text.find('<'), std::string::npos);
  size_t start = 0;
  // Splits at each CRLF. For "ab\r\ncd" the first piece ends at 2 and has length 2. start becomes
  // 4, the last piece runs to the end of the text, also length 2, and start then passes the size.
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    EXPECT_LE(end - start, 70u) << text.substr(start, end - start);
    start = end + 2;
  }
  e->SetFormat(mfEnriched);
  // The last word survives the switch to enriched, and the first survives the switch back to HTML.
  EXPECT_THAT(e->Body().toPlainText().toStdString(), HasSubstr("bold29 plain"));
  e->SetFormat(mfHtml);
  EXPECT_THAT(e->Body().toPlainText().toStdString(), HasSubstr("bold0 plain"));
  ctl->Cfg().EMailGUI.DefFormat = 0;
}

// A new editor with no initializer is a text mail. Pasting rich data inserts only the plain text,
// and nothing of the HTML's image reference reaches the document.
TEST_F(EditorTest, PastingIntoTextMailInsertsPlainText) {
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Paste"), {});
  ASSERT_NE(e, nullptr);
  QMimeData data;
  data.setHtml("<b>loud</b><img src=\"file:///etc/passwd\">");
  data.setText("loud");
  e->Body().insertFromMimeData(&data);
  EXPECT_EQ(e->Body().toPlainText(), "loud");
  EXPECT_FALSE(e->Body().toHtml().contains("passwd"));
}

// In an HTML mail, pasted rich text keeps its bold as a CSS style. The image that names a local
// file leaves no trace in the written HTML.
TEST_F(EditorTest, PastedHtmlKeepsNoLocalFileAndLoadsNothing) {
  ctl->Cfg().EMailGUI.DefFormat = mfHtml;
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("PasteHtml"), {});
  // The default is reset right after creation. The editor keeps HTML, as the font-weight found in
  // BodyText below shows.
  ctl->Cfg().EMailGUI.DefFormat = 0;
  ASSERT_NE(e, nullptr);
  QMimeData data;
  data.setHtml("<p><b>loud</b><img src=\"file:///etc/passwd\"><img src=\"https://example.org/p.png\"></p>");
  e->Body().insertFromMimeData(&data);
  EXPECT_EQ(e->Body().toPlainText().left(4), "loud");
  const std::string html = e->BodyText();
  EXPECT_THAT(html, HasSubstr("font-weight:bold"));
  EXPECT_EQ(html.find("passwd"), std::string::npos);
  // A remote picture stays a reference: the editor's document loads nothing.
  EXPECT_TRUE(e->Body().document()->resource(QTextDocument::ImageResource, QUrl("https://example.org/p.png")).value<QImage>().isNull());
}

// The saved mail is deleted for good behind the editor's back. The next save asks through Confirm,
// which mentions the deletion, and on yes writes the edits as a new record with a new key.
TEST_F(EditorTest, SavingAMailDeletedMeanwhileAsksAndKeepsTheEdits) {
  AddAccount("me@example.org");
  const int64_t folder = NewFolder("Deleted");
  TfrmMailEdit* e = window->MailEditors().NewRecord(folder, {"x@example.org", "", "", "Kept", "words", {}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->SaveRecord());
  const int64_t first = e->Key();
  DeleteMail(Mails(), {first}, TDeleteMode::ForGood);
  QStringList asked;
  // Replaces the always-yes hook from SetUp with one that also records each question.
  e->Confirm = [&](const QString& q) {
    asked << q;
    return true;
  };
  e->SubjectBox().setText("Kept edits");
  ASSERT_TRUE(e->SaveRecord());
  ASSERT_EQ(asked.size(), 1);
  EXPECT_THAT(asked[0].toStdString(), HasSubstr("deleted"));
  EXPECT_NE(e->Key(), first);
  EXPECT_EQ(Field(e->Key(), fld::Subject), "Kept edits");
}

// A reply ends in a quoted line shown in a colour other than black. Return at its end starts a new
// unquoted block, and typed text there is black again.
TEST_F(EditorTest, EnterInAQuotedLineReturnsToNormalText) {
  AddAccount("me@example.org");
  const int64_t folder = NewFolder("Quotes");
  const int64_t src = AddReceived(folder, "", "Quoted words");
  TfrmMailEdit* e = window->MailEditors().Reply(src, folder);
  ASSERT_NE(e, nullptr);
  QTextCursor c = e->Body().textCursor();
  c.movePosition(QTextCursor::End);
  e->Body().setTextCursor(c);
  // The cursor must really sit in a quoted line, or the rest of the test would prove nothing.
  ASSERT_TRUE(e->Body().textCursor().block().text().startsWith('>'));
  ASSERT_NE(e->Body().textCursor().charFormat().foreground().color(), QColor(0, 0, 0));
  QTest::keyClick(&e->Body(), Qt::Key_Return);
  QTest::keyClicks(&e->Body(), "mine");
  const QTextBlock last = e->Body().document()->lastBlock();
  EXPECT_EQ(last.text(), "mine");
  EXPECT_EQ(e->Body().textCursor().charFormat().foreground().color(), QColor(0, 0, 0));
}

// The To box splits its text into addresses at ',' and ';' outside quotes. It offers matching
// contacts for the token at the cursor, and on resolving rewrites the text with "; " between the
// entries.
TEST_F(EditorTest, AddressBoxOffersAndResolvesContacts) {
  // A contacts table opened directly on the support store, so the new contact is posted before the
  // editor looks for it.
  TMTable contacts(Db(), TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.Open();
  contacts.Insert();
  contacts.FieldByName(fld::Folder).SetAsInteger(kContactsFolderKey);
  contacts.FieldByName(fld::FullName).SetAsString(std::string("Zora Quist"));
  contacts.FieldByName(fld::EMailAccount).SetAsString(std::string("zora@example.org"));
  contacts.Post();
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Contacts"), {});
  ASSERT_NE(e, nullptr);
  ui::editor::TMContactsEditBox& to = e->ToBox();
  to.setText("\"Doe, John\" <john@example.org>, a@example.org; zora");
  // Candidates are computed for the token under the cursor, here the last one, "zora".
  to.setCursorPosition(static_cast<int>(to.text().size()));
  EXPECT_EQ(to.Candidates(), QStringList{"\"Zora Quist\" <zora@example.org>"});
  auto tokens = to.Tokens();
  ASSERT_EQ(tokens.size(), 3u);  // the comma inside quotes separates nothing
  EXPECT_EQ(tokens[0].state, ui::editor::TTokenState::Address);
  EXPECT_EQ(tokens[1].state, ui::editor::TTokenState::Address);
  EXPECT_EQ(tokens[2].state, ui::editor::TTokenState::Candidates);
  // The unresolved "zora" is replaced by its only candidate, and each separator becomes "; ".
  to.ResolveTokens();
  EXPECT_EQ(to.text(), "\"Doe, John\" <john@example.org>; a@example.org; \"Zora Quist\" <zora@example.org>");
  // Typing a name and a comma resolves it at once.
  to.clear();
  // The surname "quist" alone matches too, and the comma finishes the entry at once, leaving "; "
  // for the next one.
  QTest::keyClicks(&to, "quist");
  QTest::keyClick(&to, Qt::Key_Comma);
  EXPECT_EQ(to.text(), "\"Zora Quist\" <zora@example.org>; ");
  to.setText("nobody-known");
  // A word that is neither an address nor a contact is marked Unknown and gives the box a tooltip.
  EXPECT_EQ(to.Tokens()[0].state, ui::editor::TTokenState::Unknown);
  EXPECT_FALSE(to.toolTip().isEmpty());
}

// A folder's DefTo fills To in a new mail created there without an initializer. Activating a
// received mail in the list opens it read-only, and opening it again reuses that editor.
TEST_F(EditorTest, FolderDefaultToAndOpeningFromTheList) {
  const int64_t folder = NewFolder("Club");
  {
    // The folder record is edited in its own scope, so this table is posted and gone before the
    // editor reads the folder.
    TMTable folders(Db(), TStoreFile::Support, rtMailFolder, rtMailFolder);
    DeclareFolderFields(folders, TFolderFieldSet::DataThread);
    folders.OpenUnpositioned();
    ASSERT_TRUE(folders.Locate(folder));
    folders.Edit();
    folders.FieldByName(fld::DefTo).SetAsString(std::string("club@example.org"));
    folders.Post();
  }
  TfrmMailEdit* e = window->MailEditors().NewRecord(folder);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ToBox().text(), "club@example.org");
  // Clears the changed flag so closing asks nothing and saves nothing.
  e->SetChanged(false);
  e->close();
  Settle();

  // Enter or a double click on a received mail shows it read-only.
  const int64_t src = AddReceived(folder, "", "Minutes");
  Select(folder, src);
  // Emits the view's activated signal for the mail's row, the signal that Enter and a double click
  // produce.
  emit window->MailView().activated(window->MailModel().IndexOfKey(src));
  auto editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_FALSE(editors[0]->EditMode());
  EXPECT_THAT(editors[0]->ViewHeader().text().toStdString(), HasSubstr("Subject: Plan"));
  // The same mail again brings that window forward instead of a second one.
  window->MailEditors().OpenRecord(src, folder);
  EXPECT_EQ(window->MailEditors().Editors().size(), 1u);
}

// Closing the main window asks each editor with unsaved edits. Cancel keeps the editor and refuses
// the close, while No discards the edits and lets the window close.
TEST_F(EditorTest, ClosingTheMainWindowAsksForUnsavedMail) {
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Closing"), {"a@example.org", "", "", "Unsaved", "", {}});
  ASSERT_NE(e, nullptr);
  saveAnswer = QMessageBox::Cancel;
  EXPECT_FALSE(window->close());  // the editor stayed open, so does the window
  EXPECT_EQ(window->MailEditors().Editors().size(), 1u);
  saveAnswer = QMessageBox::No;
  EXPECT_TRUE(window->close());
}

// A mailto string handed to the main window opens a new mail. The address before '?' goes into To,
// and the subject and cc query fields fill their boxes, with %20 decoded to a space.
TEST_F(EditorTest, MailtoHandOffOpensANewMail) {
  ui::TMainWindowHandOff handOff(*window, Dbi());
  handOff.OpenMailto("zed@example.org?subject=Hi%20there&cc=c@example.org");
  auto editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(editors[0]->ToBox().text(), "zed@example.org");
  EXPECT_EQ(editors[0]->SubjectBox().text(), "Hi there");
  EXPECT_EQ(editors[0]->CcBox().text(), "c@example.org");
}

// With ShowStyle 1 all mails share one editor window, and reusing it asks first. Cancel makes
// NewRecord return null and keeps the old mail, while No loads the new mail into the same editor
// and returns it.
TEST_F(EditorTest, SharedWindowAsksBeforeItIsReused) {
  ctl->Cfg().EMailGUI.ShowStyle = 1;
  const int64_t folder = NewFolder("Shared");
  TfrmMailEdit* first = window->MailEditors().NewRecord(folder, {"a@example.org", "", "", "One", "", {}});
  ASSERT_NE(first, nullptr);
  saveAnswer = QMessageBox::Cancel;
  EXPECT_EQ(window->MailEditors().NewRecord(folder, {"b@example.org", "", "", "Two", "", {}}), nullptr);
  EXPECT_EQ(first->SubjectBox().text(), "One");
  saveAnswer = QMessageBox::No;
  EXPECT_EQ(window->MailEditors().NewRecord(folder, {"b@example.org", "", "", "Two", "", {}}), first);
  EXPECT_EQ(first->SubjectBox().text(), "Two");
  EXPECT_EQ(window->MailEditors().Editors().size(), 1u);
  // Resets the style so that later editors get windows of their own again.
  ctl->Cfg().EMailGUI.ShowStyle = 0;
}

// "ShowStyle" 2 docks one editor below the list at the height "BottomHeight"
// gives (at least an editor window's smallest; dragging the bar sets a new
// one), 3 in place of the list; the save question comes before the docked
// editor is reused (Cancel keeps it, Yes saves); leaving the folder or closing it gives the list and the preview
// their space back.
// The main window's "&Edit" menu acts on the focused widget: a docked
// editor's body and address boxes; its keys act once, in the widget.
TEST_F(EditorTest, MainWindowEditMenuActsOnTheDockedEditor) {
  AddAccount("me@example.org");
  // The window is shown and made active so that focus changes take effect; the checks below wait
  // until the focus really moved.
  window->resize(900, 700);
  window->show();
  QApplication::setActiveWindow(window.get());
  const int64_t folder = NewFolder("EditMenu");
  ctl->Cfg().EMailGUI.ShowStyle = 2;
  TfrmMailEdit* docked = window->MailEditors().NewRecord(folder, {"a@example.org", "", "", "Menu", "", {}});
  ASSERT_NE(docked, nullptr);
  Settle();
  // The main window's Edit menu is found by its object name "EditMenu"; its actions are found by
  // their own names.
  QMenu* edit = window->findChild<QMenu*>(QStringLiteral("EditMenu"));
  ASSERT_NE(edit, nullptr);
  const auto action = [&](const char* name) { return edit->findChild<QAction*>(QLatin1String(name)); };
  // As a user does: open the menu (which enables what the focused widget can do) and choose.
  const auto choose = [&](const char* name) {
    emit edit->aboutToShow();
    action(name)->trigger();
  };
  // All six standard commands must exist before any of them is used.
  for (const char* name : {"undo", "redo", "cut", "copy", "paste", "selectAll"}) ASSERT_NE(action(name), nullptr) << name;
  // The paste action carries the platform's paste key, yet the keystroke test below shows the key
  // is handled by the widget only.
  EXPECT_EQ(action("paste")->shortcut(), QKeySequence(QKeySequence::Paste));
  QTextEdit& body = docked->Body();
  body.setFocus();
  ASSERT_TRUE(ProcessUntil([&] { return QApplication::focusWidget() == &body; }));
  QApplication::clipboard()->setText(QStringLiteral("pasted words"));
  // Showing the menu updates the actions for the focused body. Paste is enabled because the
  // clipboard holds text, and undo is disabled because nothing was typed yet.
  emit edit->aboutToShow();
  EXPECT_TRUE(action("paste")->isEnabled());
  EXPECT_FALSE(action("undo")->isEnabled());
  choose("paste");
  EXPECT_EQ(body.toPlainText(), "pasted words");
  emit edit->aboutToShow();
  EXPECT_TRUE(action("undo")->isEnabled());
  // Undo reverts the paste in the body, leaving it empty.
  choose("undo");
  EXPECT_EQ(body.toPlainText(), "");
  choose("paste");
  choose("selectAll");
  // Select all and cut empty the body again and leave "pasted words" on the clipboard for the
  // keystroke below.
  choose("cut");
  EXPECT_EQ(body.toPlainText(), "");
  // The menu shows the keys but leaves them to the focused widget, so a key
  // never acts twice.
  int menuPastes = 0;
  // Counts any paste that comes from the menu action while the key is pressed in the body.
  QObject::connect(action("paste"), &QAction::triggered, [&] { ++menuPastes; });
  QTest::keyClick(&body, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(menuPastes, 0);
  EXPECT_EQ(body.toPlainText(), "pasted words");
  // The subject box gets the commands while it has the focus.
  QLineEdit* subject = docked->findChild<QLineEdit*>(QStringLiteral("EdEditSubject"));
  ASSERT_NE(subject, nullptr);
  subject->setFocus();
  ASSERT_TRUE(ProcessUntil([&] { return QApplication::focusWidget() == subject; }));
  // Select all then paste replaces the subject "Menu". Undo brings "Menu" back and redo repeats
  // the paste, all in the subject box alone.
  choose("selectAll");
  choose("paste");
  EXPECT_EQ(subject->text(), "pasted words");
  choose("undo");
  EXPECT_EQ(subject->text(), "Menu");
  choose("redo");
  EXPECT_EQ(subject->text(), "pasted words");
  // The body is unchanged, so the commands went only to the focused subject box.
  EXPECT_EQ(body.toPlainText(), "pasted words");
  // Clears the changed flag so closing asks nothing.
  docked->SetChanged(false);
  docked->close();
  Settle();
}

// With ShowStyle 2 an editor docks below the list in place of the preview, and its menus join the
// main window's. With ShowStyle 3 it takes the list's place. Closing it or leaving the folder
// gives the list and the preview their space back.
TEST_F(EditorTest, DockedEditorBelowOrInPlaceOfTheList) {
  AddAccount("me@example.org");
  ui::TMainPanels& panels = window->Panels();
  // The preview shows a selected mail at once and leaves it unread, so its visibility can be
  // checked right away.
  window->Preview().Settings().msecInPreview = 0;
  window->Preview().Settings().markRead = false;
  window->Preview().ApplySettings();
  window->resize(900, 700);
  window->show();
  panels.SetBottomHeight(320);
  const int64_t folder = NewFolder("Docked");
  const int64_t received = AddReceived(folder, "", "Hello there");
  Select(folder, received);
  // Until an editor docks, the preview occupies the bottom part.
  ASSERT_TRUE(ProcessUntil([&] { return panels.PreviewPane().isVisible(); }));

  ctl->Cfg().EMailGUI.ShowStyle = 2;
  TfrmMailEdit* docked = window->MailEditors().NewRecord(folder, {"a@example.org", "", "", "One", "", {}});
  ASSERT_NE(docked, nullptr);
  Settle();
  EXPECT_FALSE(docked->isWindow());
  EXPECT_EQ(panels.Docked(), docked);
  EXPECT_EQ(window->MailEditors().Docked(), docked);
  EXPECT_TRUE(docked->isVisible());
  EXPECT_TRUE(panels.ListPane().isVisible());
  EXPECT_FALSE(panels.PreviewPane().isVisible());
  EXPECT_FALSE(panels.HiderShow().isVisible());
  const int bar = panels.ListArea().BarWidth();
  // The bottom height covers the editor and the bar above it. With 320 set, the pane is 320 less
  // the bar's width.
  EXPECT_EQ(panels.EditPane().height() + bar, panels.BottomHeight());
  // Never lower than an editor window may be.
  panels.SetBottomHeight(150);
  // A height of 150 is clamped, so the pane is never lower than kDockedMinimum.
  EXPECT_EQ(panels.EditPane().height(), ui::TMainPanels::kDockedMinimum);
  panels.SetBottomHeight(320);
  // Its menus join the main window's.
  auto titles = [&] {
    QStringList t;
    for (QAction* a : window->menuBar()->actions()) t << a->text();
    return t;
  };
  EXPECT_TRUE(titles().contains("F&ormat"));
  EXPECT_TRUE(titles().contains("&Attachments"));
  EXPECT_TRUE(docked->menuBar()->isHidden());
  // The first action of the first main menu is the editor's "&Save", so the editor's menus come
  // first in the main window.
  EXPECT_EQ(window->menuBar()->actions().first()->menu()->actions().first()->text(), "&Save");
  // The preview keeps following the list without showing.
  window->SelectMail({});
  window->SelectMail({received});
  Settle();
  EXPECT_FALSE(panels.PreviewPane().isVisible());

  // The user drags the bar 40 pixels up: the editor grows, and the height is kept.
  const int before = panels.BottomHeight();
  // One pixel above the editor's pane lies inside the bar between the list and the editor.
  const int barY = panels.EditPane().y() - 1;
  // Sends a mouse event straight to the list area. Press and move keep the left button held, and
  // the release holds nothing; a move names no button of its own.
  auto mouse = [&](QEvent::Type type, int y) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(50, y), panels.ListArea().mapToGlobal(QPointF(50, y)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&panels.ListArea(), &e);
  };
  mouse(QEvent::MouseButtonPress, barY);
  mouse(QEvent::MouseMove, barY - 40);
  mouse(QEvent::MouseButtonRelease, barY - 40);
  // Dragging 40 pixels up grows the bottom part, for example from 320 to 360, and the editor keeps
  // filling it.
  EXPECT_EQ(panels.BottomHeight(), before + 40);
  EXPECT_EQ(panels.EditPane().height() + bar, panels.BottomHeight());

  // Reusing it for another mail asks first: Cancel keeps it as it is.
  saveAnswer = QMessageBox::Cancel;
  EXPECT_EQ(window->MailEditors().NewRecord(folder, {"b@example.org", "", "", "Two", "", {}}), nullptr);
  EXPECT_EQ(docked->SubjectBox().text(), "One");
  // Yes saves the first mail before the second is loaded.
  std::vector<qint64> saved;
  // The saved signal reports the key of each mail the editor writes.
  QObject::connect(docked, &TfrmMailEdit::saved, [&](qint64 key) { saved.push_back(key); });
  saveAnswer = QMessageBox::Yes;
  EXPECT_EQ(window->MailEditors().NewRecord(folder, {"b@example.org", "", "", "Two", "", {}}), docked);
  EXPECT_EQ(docked->SubjectBox().text(), "Two");
  ASSERT_EQ(saved.size(), 1u);
  // The saved record is the first mail, written before "Two" was loaded.
  EXPECT_EQ(Field(saved[0], fld::Subject), "One");

  // In place of the list: the editor fills the list area.
  ctl->Cfg().EMailGUI.ShowStyle = 3;
  saveAnswer = QMessageBox::No;
  EXPECT_EQ(window->MailEditors().Reply(received, folder), docked);
  Settle();
  EXPECT_FALSE(panels.ListPane().isVisible());
  // The pane takes the whole content rectangle of the list area.
  EXPECT_EQ(panels.EditPane().geometry(), panels.ListArea().ContentRect());
  EXPECT_EQ(window->MailEditors().Editors().size(), 1u);

  // Closing gives the list its space back, and the preview returns.
  EXPECT_TRUE(docked->close());
  Settle();
  EXPECT_EQ(panels.Docked(), nullptr);
  EXPECT_TRUE(panels.ListPane().isVisible());
  EXPECT_FALSE(panels.EditPane().isVisible());
  EXPECT_TRUE(panels.PreviewPane().isVisible());
  // The preview gets back the height that was dragged before, less the bar.
  EXPECT_EQ(panels.PreviewPane().height() + bar, panels.BottomHeight());
  EXPECT_FALSE(titles().contains("F&ormat"));
  // The editor's menus have left the main menu bar.
  EXPECT_NE(window->menuBar()->actions().first()->menu()->actions().first()->text(), "&Save");

  // Leaving the folder closes a docked editor.
  ctl->Cfg().EMailGUI.ShowStyle = 2;
  // Leaving the folder may delete the docked editor, so a guarded pointer lets the check accept
  // either a deleted or a hidden editor.
  QPointer<TfrmMailEdit> next = window->MailEditors().NewRecord(folder);
  ASSERT_TRUE(next);
  // Switching to the inbox is what leaves the folder.
  Open(kInFolderKey);
  Settle();
  EXPECT_TRUE(next.isNull() || next->isHidden());
  EXPECT_EQ(panels.Docked(), nullptr);
  EXPECT_TRUE(panels.ListPane().isVisible());

  // Back to windows: a new editor is a window of its own.
  ctl->Cfg().EMailGUI.ShowStyle = 0;
  // With ShowStyle 0 again, the new editor is a top-level window and nothing docks.
  TfrmMailEdit* own = window->MailEditors().NewRecord(folder);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->isWindow());
  EXPECT_EQ(panels.Docked(), nullptr);
  own->SetChanged(false);
  own->close();
}

// Reads a whole file for comparison. A failed read fails the test with the path in the message.
std::string FileText(const QString& path) {
  std::string out;
  EXPECT_TRUE(ReadWholeFile(path.toStdString(), out)) << path.toStdString();
  return out;
}

// "Toolbars": the font bar of rich mail is switched off and on, and kept.
TEST_F(EditorTest, ToolbarsSwitchTheFontBar) {
  // With DefFormat HTML and ToolFonts on, the font bar shows in a new rich mail. The toggle hides
  // or shows it and stores the choice back in ToolFonts.
  ctl->Cfg().EMailGUI.DefFormat = mfHtml;
  ctl->Cfg().EMailGUI.ToolFonts = true;
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Bars"), {});
  ASSERT_NE(e, nullptr);
  auto* fonts = e->findChild<QAction*>(QStringLiteral("ToolFonts"));
  auto* bar = e->findChild<QToolBar*>(QStringLiteral("FontToolBar"));
  ASSERT_TRUE(fonts && bar);
  EXPECT_TRUE(fonts->isChecked());
  EXPECT_FALSE(bar->isHidden());
  fonts->trigger();
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(ctl->Cfg().EMailGUI.ToolFonts);
  // Enriched mail has fonts too, so it keeps the bar as it was switched, hidden here.
  e->SetFormat(mfEnriched);
  EXPECT_TRUE(bar->isHidden());
  fonts->trigger();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(ctl->Cfg().EMailGUI.ToolFonts);
  // Text mail hides the bar even though ToolFonts is on.
  e->SetFormat(mfFlowed);
  EXPECT_TRUE(bar->isHidden()) << "plain text has no fonts";
  ctl->Cfg().EMailGUI.DefFormat = 0;
  e->SetChanged(false);
  e->close();
}

// "Bullets && tables": the bar shows in HTML mail when switched on (stored in
// ToolTables), never in enriched or text mail, where "&Table" is disabled;
// a list and a table typed in the editor survive saving and reopening, and
// switching to Text flattens them in reading order.
TEST_F(EditorTest, TableBarListsAndTablesSurviveSavingAndFormatSwitches) {
  // The table bar starts switched off, and its toggle both shows it and stores the choice in
  // ToolTables.
  AddAccount("me@example.org");
  ctl->Cfg().EMailGUI.DefFormat = mfHtml;
  ctl->Cfg().EMailGUI.ToolTables = false;
  const int64_t folder = NewFolder("Tables");
  TfrmMailEdit* e = window->MailEditors().NewRecord(folder, {"x@example.org", "", "", "Plan", "", {}});
  ASSERT_NE(e, nullptr);
  auto* toggle = e->findChild<QAction*>(QStringLiteral("ToolTables"));
  auto* bar = e->findChild<QToolBar*>(QStringLiteral("TableToolBar"));
  auto* menu = e->findChild<QMenu*>(QStringLiteral("TableMenu"));
  ASSERT_TRUE(toggle && bar && menu);
  EXPECT_TRUE(bar->isHidden());
  toggle->trigger();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(ctl->Cfg().EMailGUI.ToolTables);
  EXPECT_TRUE(menu->isEnabled());
  // Type a list and a 2 x 2 table with the bar's commands.
  QTextEdit& body = e->Body();
  body.setFocus();
  QTest::keyClicks(&body, "Intro");
  QTest::keyClick(&body, Qt::Key_Return);
  // The first Bullets starts a list at the empty line after "Intro". The Return after "second"
  // leaves an empty item, which the second Bullets turns back into a plain paragraph.
  e->findChild<QAction*>(QStringLiteral("Bullets"))->trigger();
  QTest::keyClicks(&body, "first");
  QTest::keyClick(&body, Qt::Key_Return);
  QTest::keyClicks(&body, "second");
  QTest::keyClick(&body, Qt::Key_Return);
  e->findChild<QAction*>(QStringLiteral("Bullets"))->trigger();  // the list ends
  // InsertRow is enabled only while the cursor is inside a table.
  auto* tables = e->findChild<QAction*>(QStringLiteral("InsertRow"));
  EXPECT_FALSE(tables->isEnabled()) << "not in a table";
  QTextCursor c = body.textCursor();
  // A one-row, two-column table is inserted at the cursor; moving the cursor into its first cell
  // enables the row command.
  QTextTable* table = c.insertTable(1, 2);
  body.setTextCursor(table->cellAt(0, 0).firstCursorPosition());
  EXPECT_TRUE(tables->isEnabled());
  tables->trigger();  // a second row
  EXPECT_EQ(table->rows(), 2);
  const char* cells[] = {"a1", "b1", "a2", "b2"};
  for (int i = 0; i < 4; ++i) {
    // Cell i lies in row i / 2 and column i % 2; for example i = 3 gives row 1, column 1, which
    // gets "b2".
    body.setTextCursor(table->cellAt(i / 2, i % 2).firstCursorPosition());
    QTest::keyClicks(&body, cells[i]);
  }
  ASSERT_TRUE(e->SaveRecord());
  const int64_t key = e->Key();
  const std::string html = Field(key, fld::Text);
  // The saved HTML holds the list and the table as markup.
  EXPECT_THAT(html, HasSubstr("<ul>"));
  EXPECT_THAT(html, HasSubstr("<table"));
  e->close();
  Settle();
  TfrmMailEdit* again = window->MailEditors().OpenRecord(key, folder);
  ASSERT_NE(again, nullptr);
  QTextDocument& doc = *again->Body().document();
  // After reopening, the block with "second" belongs to a two-item list, and "b2" sits in row 2,
  // column 2 of a 2 x 2 table.
  QTextBlock item = doc.findBlock(doc.toPlainText().indexOf("second"));
  ASSERT_NE(item.textList(), nullptr);
  EXPECT_EQ(item.textList()->count(), 2);
  QTextCursor inTable(doc.findBlock(doc.toPlainText().indexOf("b2")));
  ASSERT_NE(inTable.currentTable(), nullptr);
  EXPECT_EQ(inTable.currentTable()->rows(), 2);
  EXPECT_EQ(inTable.currentTable()->columns(), 2);
  EXPECT_EQ(inTable.currentTable()->cellAt(inTable).column(), 1);
  // Enriched has no tables: the bar hides and "&Table" is disabled; HTML again shows it.
  auto* bar2 = again->findChild<QToolBar*>(QStringLiteral("TableToolBar"));
  // In enriched mail the table bar hides and the Table menu is disabled; back in HTML the bar
  // shows again because ToolTables is on.
  again->SetFormat(mfEnriched);
  EXPECT_TRUE(bar2->isHidden());
  EXPECT_FALSE(again->findChild<QMenu*>(QStringLiteral("TableMenu"))->isEnabled());
  again->SetFormat(mfHtml);
  EXPECT_FALSE(bar2->isHidden());
  // Text flattens them: the cells' text in reading order, the items with their markers.
  again->SetFormat(mfFlowed);
  EXPECT_TRUE(bar2->isHidden());
  // (The empty paragraphs are the one that ended the list and the one Qt
  // keeps after a table; both were in the typed mail.)
  EXPECT_EQ(again->Body().toPlainText().toStdString(), "Intro\n\u2022 first\n\u2022 second\n\na1\nb1\na2\nb2\n");
  ctl->Cfg().EMailGUI.DefFormat = 0;
  again->SetChanged(false);
  again->close();
}

// "Insert by reference" next to "Insert attachment": with AttOnlyOnDisk off
// the one file keeps only its path, the other is copied; reopening lists both
// once and saving again adds nothing.
TEST_F(EditorTest, InsertByReferenceKeepsOnlyThatFilesPath) {
  // InsertByReference stores only the path of its file, while InsertAttachment copies its file
  // into the store. Both are listed once after reopening, and saving again adds no third item.
  AddAccount("me@example.org");
  ctl->Cfg().EMailGUI.AttOnlyOnDisk = false;
  const int64_t folder = NewFolder("Reference");
  const std::string dir = Dbi().DTMain.Directory() + "/..";
  WriteWholeFileAtomic(dir + "/linked.txt", "linked bytes", 0600);
  WriteWholeFileAtomic(dir + "/copied.txt", "copied bytes", 0600);
  TfrmMailEdit* e = window->MailEditors().NewRecord(folder, {"a@example.org", "", "", "Refs", "", {}});
  ASSERT_NE(e, nullptr);
  QAction* byRef = e->findChild<QAction*>(QStringLiteral("InsertByReference"));
  ASSERT_NE(byRef, nullptr);
  EXPECT_TRUE(byRef->isVisible());
  QStringList chosen{QString::fromStdString(dir + "/linked.txt")};
  // The hook returns the list captured by reference, so changing chosen between the two actions
  // decides which file each one picks.
  e->ChooseFiles = [&] { return chosen; };
  byRef->trigger();
  chosen = {QString::fromStdString(dir + "/copied.txt")};
  e->findChild<QAction*>(QStringLiteral("InsertAttachment"))->trigger();
  ASSERT_TRUE(e->SaveRecord());
  const int64_t key = e->Key();
  e->close();
  Settle();
  TfrmMailEdit* again = window->MailEditors().OpenRecord(key, folder);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Attachments().size(), 2u);
  // Marking the mail as changed forces a second save of the same attachments.
  again->SetChanged(true);
  ASSERT_TRUE(again->SaveRecord());
  const auto items = LoadAttachmentItems(*Dbi().Main.tblAttachments, key, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].fileName, "linked.txt");
  EXPECT_EQ(items[0].status, asFileReference);
  EXPECT_EQ(items[1].fileName, "copied.txt");
  EXPECT_EQ(items[1].status, asInStream);
  // The referenced attachment is read from its file, and the copied one from the store.
  EXPECT_EQ(AttachmentBytes(*Dbi().Main.tblAttachments, key, items[0].attachKey), "linked bytes");
  EXPECT_EQ(AttachmentBytes(*Dbi().Main.tblAttachments, key, items[1].attachKey), "copied bytes");
  again->close();
}

// The editor's attachments: under the body (18 pixels a row, at most four,
// plus 26) or on their own tab with "&Use separate tabs"; in edit mode
// inserted and deleted; in view mode the "Attachments" button, save as, move
// to (the store keeps no bytes) and delete (the record stays, marked).
TEST_F(EditorTest, AttachmentsListTabAndCommands) {
  // Attachments start under the body, with small icons.
  AddAccount("me@example.org");
  ctl->Cfg().EMailGUI.AttsOnTab = false;
  ctl->Cfg().EMailGUI.AttBtmLargeIcons = false;
  const int64_t folder = NewFolder("Attached");
  const std::string dir = Dbi().DTMain.Directory() + "/..";
  QStringList files;
  for (const char* name : {"a-notes.txt", "b-photo.png", "c-extra.pdf"}) {
    WriteWholeFileAtomic(dir + "/" + name, std::string("bytes of ") + name, 0600);
    files << QString::fromStdString(dir + "/" + name);
  }
  TfrmMailEdit* e = window->MailEditors().NewRecord(folder, {"a@example.org", "", "", "Files", "", {}});
  ASSERT_NE(e, nullptr);
  ui::editor::TEditAttachments& pane = e->AttachmentPane();
  e->ChooseFiles = [&] { return files; };
  // Inserts the three chosen files. The list under the body grows by 18 pixels a row plus 26,
  // which gives 80 for three rows.
  pane.Insert(false);
  ASSERT_EQ(pane.View().topLevelItemCount(), 3);
  EXPECT_FALSE(pane.View().topLevelItem(0)->icon(0).isNull());
  EXPECT_EQ(pane.View().topLevelItem(0)->text(0), "a-notes.txt");
  EXPECT_FALSE(pane.View().isHidden());
  // Without the tab option the tab bar stays hidden.
  EXPECT_TRUE(pane.Tabs().tabBar()->isHidden());
  EXPECT_EQ(pane.View().height(), 18 * 3 + 26);
  EXPECT_TRUE(e->Changed());

  // On its own tab beside the text; the choice is kept.
  pane.SetOnTab(true);
  EXPECT_TRUE(ctl->Cfg().EMailGUI.AttsOnTab);
  EXPECT_FALSE(pane.Tabs().tabBar()->isHidden());
  EXPECT_TRUE(pane.Tabs().isTabVisible(1));
  EXPECT_EQ(pane.Tabs().tabText(1), "Attachments");
  EXPECT_TRUE(pane.Tabs().widget(1)->isAncestorOf(&pane.View()));

  // Edit mode: deleting takes it off the mail.
  pane.Select({2});
  pane.Delete();
  ASSERT_EQ(e->Attachments().size(), 2u);
  e->ToBox().setText("b@example.org");
  ASSERT_TRUE(e->SaveRecord());
  const int64_t key = e->Key();
  e->close();
  Settle();
  ASSERT_TRUE(Mails().Locate(key));
  Mails().Edit();
  // A mail with Unsend cleared counts as sent and opens read-only.
  Mails().FieldByName(fld::Unsend).SetAsBoolean(false);  // sent: it opens in view mode
  Mails().Post();

  TfrmMailEdit* v = window->MailEditors().OpenRecord(key, folder);
  ASSERT_NE(v, nullptr);
  ASSERT_FALSE(v->EditMode());
  ui::editor::TEditAttachments& seen = v->AttachmentPane();
  // In view mode the "Attachments" button shows, insert is hidden and move is offered.
  EXPECT_FALSE(seen.Button().isHidden());
  EXPECT_EQ(seen.Button().text(), "Attachments");
  auto action = [&](const char* name) { return v->findChild<QAction*>(QLatin1String(name)); };
  EXPECT_FALSE(action("InsertAttachment")->isVisible());
  EXPECT_TRUE(action("MoveAttachment")->isVisible());
  ASSERT_EQ(seen.Set().Count(), 2);
  EXPECT_EQ(seen.Set().Items(0).status, asInStream);

  // Save as, then move to: the store keeps no bytes afterwards.
  const QString out = QString::fromStdString(dir + "/out");
  QDir().mkpath(out);
  QString suggested;
  // Records the suggested name and answers with a path in the out directory.
  v->ChooseSaveFile = [&](const QString& s) {
    suggested = s;
    return out + "/" + QFileInfo(s).fileName();
  };
  seen.Select({0});
  // Save as writes a copy of the first attachment and leaves it in the store.
  seen.SaveAs();
  EXPECT_TRUE(suggested.endsWith("a-notes.txt"));
  EXPECT_EQ(FileText(out + "/a-notes.txt"), "bytes of a-notes.txt");
  seen.Select({1});
  // Move to writes the second attachment's file, and its record becomes file-only, read from that
  // file from now on.
  seen.MoveTo();
  EXPECT_EQ(FileText(out + "/b-photo.png"), "bytes of b-photo.png");
  TMTable& atts = *Dbi().Main.tblAttachments;
  std::vector<TAttachmentItem> stored = LoadAttachmentItems(atts, key, true);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].status, asFileOnly);
  EXPECT_EQ(AttachmentBytes(atts, key, stored[1].attachKey), "bytes of b-photo.png") << "read from the file now";

  // Delete in view mode: the bytes go, the record stays and says so.
  seen.Select({0});
  // Deleting the attachment that was saved before drops its bytes. The record stays, marked
  // file-only, because the saved copy is now where it lives.
  seen.Delete();
  stored = LoadAttachmentItems(atts, key, true);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].status, asFileOnly) << "saved before: its file is its home now";
  // Launching opens the file where it is.
  QStringList opened;
  // Replaces the opener so that launching records the path instead of starting a program.
  seen.Set().Opener = [&](const QString& path) { opened << path; };
  seen.Select({1});
  seen.Launch();
  ASSERT_EQ(opened.size(), 1);
  // Canonical paths are compared because the directory was built with "..".
  EXPECT_EQ(QFileInfo(opened[0]).canonicalFilePath(), QFileInfo(out + "/b-photo.png").canonicalFilePath());
  // Puts AttsOnTab back to off.
  ctl->Cfg().EMailGUI.AttsOnTab = false;
  v->close();
}

// The address box grows with its lines, up to its most, and scrolls beyond;
// Enter adds no line and pasted lines join into one.
TEST_F(EditorTest, AddressBoxGrowsWithItsContent) {
  // The To box grows line by line with its content, up to a largest height, then scrolls. Enter
  // adds no line break, and pasted line breaks are joined into one line.
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Many"), {});
  ASSERT_NE(e, nullptr);
  e->resize(520, 420);
  Settle();
  ui::editor::TMContactsEditBox& to = e->ToBox();
  to.setText("a@example.org");
  Settle();
  const int one = to.height();
  // A single address takes at least 21 pixels.
  EXPECT_GE(one, 21);
  auto addresses = [](int n) {
    QString all;
    for (int i = 0; i < n; ++i) all += QStringLiteral("person%1@example.org; ").arg(i);
    return all;
  };
  to.setText(addresses(8));
  Settle();
  const int some = to.height();
  EXPECT_GT(some, one);
  // The heights 8, 80 and 200 addresses give increase up to the largest height, which 80 already
  // reaches; 200 scrolls at that same height.
  to.setText(addresses(80));
  Settle();
  const int most = to.height();
  EXPECT_GT(most, some);
  to.setText(addresses(200));
  Settle();
  EXPECT_EQ(to.height(), most) << "it stops growing and scrolls";
  // All 200 addresses are still tokens although most are scrolled out of sight.
  EXPECT_EQ(to.Tokens().size(), 200u);
  to.setText("a@example.org");
  Settle();
  EXPECT_EQ(to.height(), one);

  to.setFocus();
  to.setCursorPosition(static_cast<int>(to.text().size()));
  QTest::keyClick(&to, Qt::Key_Return);
  EXPECT_EQ(to.text(), "a@example.org");
  QApplication::clipboard()->setText(QStringLiteral("; b@example.org\r\nc@example.org"));
  to.paste();
  EXPECT_EQ(to.text().count(QLatin1Char('\n')), 0);
  // Three tokens remain, each a valid address, and no newline is left in the text.
  ASSERT_EQ(to.Tokens().size(), 3u);
  for (const auto& t : to.Tokens()) EXPECT_EQ(t.state, ui::editor::TTokenState::Address) << t.text;
  e->SetChanged(false);
  e->close();
}

// The empty lines a reply leaves above the quoted mail for the answer stay
// through every format switch.
TEST_F(EditorTest, AReplysEmptyLinesAboveTheQuoteSurviveFormatSwitches) {
  AddAccount("me@example.org");
  // HTML is the default format, so the reply starts as HTML.
  ctl->Cfg().EMailGUI.DefFormat = mfHtml;
  const int64_t folder = NewFolder("Switches");
  const int64_t src = AddReceived(folder, "Message-ID: <m2@example.org>\r\n", "Can we meet?\r\n");
  Select(folder, src);
  window->Action("Reply").trigger();
  auto editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 1u);
  TfrmMailEdit& r = *editors[0];
  const QString before = r.Body().toPlainText();
  // Counts the newlines at the very start of the plain text, which are the empty lines above the
  // quote.
  const auto leadingEmptyLines = [](const QString& text) {
    int n = 0;
    while (n < text.size() && text[n] == QLatin1Char('\n')) ++n;
    return n;
  };
  const int lines = leadingEmptyLines(before);
  ASSERT_GE(lines, 1) << before.toStdString();
  // Six switches cover each pair of formats in both directions, and the count of leading empty
  // lines must stay the same after each one.
  for (int format : {mfEnriched, mfHtml, mfFlowed, mfHtml, mfEnriched, mfFlowed}) {
    // A failure names the format that was just applied.
    SCOPED_TRACE(format);
    r.SetFormat(format);
    EXPECT_EQ(leadingEmptyLines(r.Body().toPlainText()), lines) << r.Body().toPlainText().toStdString();
  }
  ctl->Cfg().EMailGUI.DefFormat = 0;
}

TEST_F(EditorTest, SelectButtonAddsContactsToItsLine) {
  TMTable contacts(Db(), TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.OpenUnpositioned();
  int64_t key = 0;
  // Saves one contact into the contacts folder so the selector can find it.
  SaveContact(contacts, key, kContactsFolderKey, {"Selma Picked", "selma@example.org", "", ""}, {});
  TfrmMailEdit* e = window->MailEditors().NewRecord(NewFolder("Selecting"), {"a@example.org", "", "", "S", "", {}});
  ASSERT_NE(e, nullptr);
  e->SetChanged(false);
  int shown = 0;
  // The hook is called for each contacts selector that is created. It checks that the CC button
  // chose the CC field, and a zero-delay timer then searches, selects, adds and accepts from
  // inside the selector's own event loop.
  ui::contacts::TfrmContactsSelector::OnCreated = [&](ui::contacts::TfrmContactsSelector& s) {
    ++shown;
    EXPECT_EQ(s.Current(), ui::contacts::TfrmContactsSelector::FieldCC);
    QTimer::singleShot(0, &s, [&s] {
      s.SearchBox().setText("selma");
      s.List().selectAll();
      s.AddSelected();
      s.accept();
    });
  };
  // click returns only after the selector was accepted, so shown can be checked right afterwards.
  e->findChild<QPushButton*>("BtnSelectCC")->click();
  // The hook is static, so it is cleared before it could reach selectors in other tests.
  ui::contacts::TfrmContactsSelector::OnCreated = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(e->CcBox().text(), "\"Selma Picked\" <selma@example.org>");
  EXPECT_EQ(e->ToBox().text(), "a@example.org");
  // Adding through the selector marks the mail as changed, after SetChanged(false) above.
  EXPECT_TRUE(e->Changed());
}

TEST_F(EditorTest, ViewModeSavesContactsMakesARuleAndPrints) {
  const int64_t folder = NewFolder("Viewed");
  // One contacts folder is created under the mail's folder, and another under the inbox for the
  // choice test.
  const int64_t own = CreateSupportFolder(Db(), rtContactsFolder, "Viewed contacts", folder);
  const int64_t chosen = CreateSupportFolder(Db(), rtContactsFolder, "Chosen", kInFolderKey);
  const int64_t src = AddReceived(folder, "", "Card attached.");
  // The attachment's extension is upper case, and HasVCard still finds the vCard.
  AddAttachment(src, 0, "vera.VCF", "BEGIN:VCARD\r\nN:Card;Vera\r\nEMAIL;INTERNET:vera@example.org\r\nEND:VCARD\r\n");
  Mails().Locate(src);
  Mails().Edit();
  // Marks the mail as having attachments, so the view looks for them.
  Mails().FieldByName(fld::Attachments).SetAsBoolean(true);
  Mails().Post();

  TfrmMailEdit* e = window->MailEditors().OpenRecord(src, folder);
  ASSERT_NE(e, nullptr);
  ASSERT_FALSE(e->EditMode());
  EXPECT_TRUE(e->HasVCard());
  EXPECT_TRUE(e->findChild<QToolButton*>("btnVCard")->isVisibleTo(e));
  EXPECT_TRUE(e->ViewAction("CreateRule").isEnabled());

  TMTable contacts(Db(), TStoreFile::Support, rtContact, rtContact);
  DeclareContactFields(contacts);
  contacts.Open();
  // Lists each contact of one folder as its full name and address joined by a space.
  auto addresses = [&](int64_t contactsFolder) {
    std::set<std::string> found;
    contacts.SetFilter(fld::Folder, contactsFolder);
    for (contacts.First(); !contacts.Eof(); contacts.Next())
      found.insert(contacts.FieldByName(fld::FullName).AsString() + " " +
                   contacts.FieldByName(fld::EMailAccount).AsString());
    return found;
  };
  // The sender into the contacts folder of the mail's folder, once.
  EXPECT_EQ(e->SaveSenderAsContact(false), 1);
  // Saving the same sender a second time adds nothing.
  EXPECT_EQ(e->SaveSenderAsContact(false), 0);
  EXPECT_EQ(addresses(own), (std::set<std::string>{"Ann ann@example.org"}));
  // The receivers into a chosen folder; a cancelled choice adds nothing.
  e->ChooseContactsFolder = [&](int64_t current) -> std::optional<int64_t> {
    EXPECT_EQ(current, own);
    return std::nullopt;
  };
  // The chooser is given the folder the mail is served by, and a cancelled choice adds no
  // contacts.
  EXPECT_EQ(e->SaveReceiversAsContacts(true), 0);
  e->ChooseContactsFolder = [&](int64_t) -> std::optional<int64_t> { return chosen; };
  EXPECT_EQ(e->SaveReceiversAsContacts(true), 3);
  EXPECT_EQ(addresses(chosen), (std::set<std::string>{"Bob bob@example.org", "cc@example.org cc@example.org",
                                                       "me@example.org me@example.org"}));
  // The vCard attachment.
  EXPECT_EQ(e->SaveVCardsAsContacts(false), 1);
  EXPECT_EQ(addresses(own).count("Vera Card vera@example.org"), 1u);

  // A rule filled from the mail, in the rules folder the folder is served by.
  std::vector<TRuleTest> conditions;
  // Records the conditions the rule arrives with, and returning true keeps the rule.
  e->EditRule = [&](TRule& rule) {
    auto used = rule.UsedConditions();
    conditions.assign(used.begin(), used.end());
    return true;
  };
  const std::optional<int64_t> rule = e->CreateRule();
  ASSERT_TRUE(rule);
  // The rule is filled with the sender, the subject and the vCard test, in that order.
  EXPECT_EQ(conditions, (std::vector<TRuleTest>{{rcSentBy, "Ann <ann@example.org>", 0},
                                                 {rcSubjectContains, "Plan", 0},
                                                 {rcHasVCard, "", 0}}));
  // When the rule editor is cancelled, CreateRule returns no rule.
  e->EditRule = [](TRule&) { return false; };
  EXPECT_FALSE(e->CreateRule());

  // Printing the shown mail into a file.
  const QString pdf = QString::fromStdString(Dbi().DTMain.Directory() + "/../view.pdf");
  // Prints to a PDF file beside the store, and a result over 1000 bytes shows that the mail was
  // really rendered.
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  EXPECT_TRUE(e->PrintTo(printer));
  EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

}  // namespace
}  // namespace velmor::test
