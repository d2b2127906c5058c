// The hand-off of a second start to the first: requests that arrive before
// the main window exists (while a start-up dialog runs its own event loop)
// are answered at once and wait in the queue, then reach the window in
// arrival order; the main window's side stores a handed message file in a
// mail folder (never in a contacts folder) and leaves other files to a new
// mail; a second start's "-CheckMail" makes the running window check its
// accounts.
#include "UiStoreFixture.h"

#include "app/CommandLine.h"
#include "app/Instance.h"
#include "comm/Account.h"
#include "store/MTable.h"
#include "ui/comm/CommController.h"
#include "ui/FolderTreeModel.h"
#include "ui/MainWindow.h"
#include "ui/editor/EditController.h"
#include "ui/start/HandOffQueue.h"
#include "ui/start/MainWindowHandOff.h"

#include <QDialog>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <fstream>
#include <thread>

namespace velmor::test {
namespace {

// Records each handler call as one string, in call order ("front", "mailto:<text>", "file:<path>",
// "check"), so the tests can compare whole sequences.
struct TRecorder final : IHandOffHandler {
  std::vector<std::string> calls;
  void BringToFront() override { calls.push_back("front"); }
  void OpenMailto(const std::string& t) override { calls.push_back("mailto:" + t); }
  void OpenHandedFile(const std::string& p) override { calls.push_back("file:" + p); }
  void CheckAndSend() override { calls.push_back("check"); }
};

// Holding the instance lock makes this process the first start. The receiver listens on runtimeDir
// and hands requests to queue through the GUI dispatcher.
TEST(StartHandOffTest, RequestsBeforeTheMainWindowWaitAndArriveInOrder) {
  EnsureQtApp();
  TTempDir tmp;
  const std::string runtimeDir = tmp.Path() + "/run";
  auto lock = TInstanceLock::TryAcquire(runtimeDir);
  ASSERT_TRUE(lock);
  ui::TQtGuiDispatcher gui;
  ui::THandOffQueue queue;
  int queuedCalls = 0;
  // Counts each request that was stored because no target was set.
  queue.OnQueued = [&] { ++queuedCalls; };
  THandOffReceiver receiver(runtimeDir, queue, gui);

  // Second starts while a modal dialog of the start-up (the wizard, say)
  // runs its own event loop: each is answered well before its timeout.
  std::vector<THandOffResult> results(2);
  std::atomic<int> done{0};
  // HandOff blocks until it is answered, so the second start runs on its own thread. It sends the
  // mailto, then the to-front request, which fixes their arrival order.
  std::thread second([&] {
    results[0] = HandOff(runtimeDir, {THandOffKind::Mailto, "x?subject=Hi%20there&cc=y"}, std::chrono::seconds(5));
    ++done;
    results[1] = HandOff(runtimeDir, {THandOffKind::ToFront, {}}, std::chrono::seconds(5));
    ++done;
  });
  // exec runs a nested event loop, as a start-up dialog would, and the receiver must answer inside
  // it. The poll accepts the dialog once both answers have arrived. The 15-second single shot
  // rejects it, so a hang ends the loop and the assertions below fail.
  QDialog dialog;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (done == 2) dialog.accept();
  });
  poll.start(20);
  QTimer::singleShot(15000, &dialog, &QDialog::reject);  // a hang fails below, it does not block
  dialog.exec();
  second.join();
  ASSERT_TRUE(results[0].ok) << results[0].error;
  ASSERT_TRUE(results[1].ok) << results[1].error;
  // No target is set yet, so both requests are waiting.
  EXPECT_EQ(queue.WaitingCount(), 2u);
  EXPECT_EQ(queuedCalls, 2);

  TRecorder window;
  // Setting a target delivers the waiting requests at once, in arrival order, and leaves the queue
  // empty.
  queue.SetTarget(&window);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"mailto:x?subject=Hi%20there&cc=y", "front"}));
  EXPECT_EQ(queue.WaitingCount(), 0u);

  // Once the window exists requests go straight to it.
  std::thread third([&] { results[0] = HandOff(runtimeDir, {THandOffKind::File, "/tmp/a.eml"}, std::chrono::seconds(5)); });
  ASSERT_TRUE(ProcessUntil([&] { return window.calls.size() == 3; }, 10000));
  third.join();
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(window.calls.back(), "file:/tmp/a.eml");

  // The window goes away: requests wait again.
  queue.SetTarget(nullptr);
  // Calling the queue's handler methods while no target is set stores them too: two wait.
  queue.BringToFront();
  queue.CheckAndSend();
  EXPECT_EQ(queue.WaitingCount(), 2u);
  queue.SetTarget(&window);
  // The front request, then the check, are delivered on the new target, so the last call recorded
  // is "check".
  EXPECT_EQ(window.calls.back(), "check");
}

// The mailto, queued first, throws on delivery. The front request behind it still reaches the
// target, and no request stays queued; the exception then comes out of SetTarget.
TEST(StartHandOffTest, AFailingRequestDoesNotLoseTheOthers) {
  struct TFailsOnMailto final : IHandOffHandler {
    int fronts = 0;
    void BringToFront() override { ++fronts; }
    void OpenMailto(const std::string&) override { throw EVelmor("no editor", "none"); }
    void OpenHandedFile(const std::string&) override {}
    void CheckAndSend() override {}
  } target;
  ui::THandOffQueue queue;
  queue.OpenMailto("a@b");
  queue.BringToFront();
  EXPECT_THROW(queue.SetTarget(&target), EVelmor);
  EXPECT_EQ(target.fronts, 1);
  EXPECT_EQ(queue.WaitingCount(), 0u);
}

// A main window on the fixture's store, with its hand-off side. Notices from Inform are collected
// instead of shown. The test is skipped when no widget application runs.
class StartHandOffWindowTest : public UiStoreFixture {
protected:
  void SetUp() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs a widget application";
    window = std::make_unique<ui::TMainWindow>(Signals());
    handOff = std::make_unique<ui::TMainWindowHandOff>(*window, Dbi());
    handOff->Inform = [this](const QString& text) { notices.append(text); };
  }
  // handOff was built on *window, so it is destroyed before the window.
  void TearDown() override {
    handOff.reset();
    window.reset();
  }
  // Writes a minimal message with From and Subject headers under the given name. The extension
  // decides how the hand-off treats the file.
  std::string MessageFile(const std::string& name) {
    const std::string path = tmp.File(name);
    std::ofstream(path) << "From: Ann <ann@example.org>\r\nSubject: Handed over\r\n\r\nBody\r\n";
    return path;
  }
  TTempDir tmp;
  std::unique_ptr<ui::TMainWindow> window;
  std::unique_ptr<ui::TMainWindowHandOff> handOff;
  QStringList notices;
};

// Each case pairs the folder current before the hand-off with the folder that must receive the
// message. Mail folders (Work, the recycle bin) keep it, while contacts and rules send it to In.
// The window switches to that folder and selects the single stored mail, whose subject comes from
// the file.
TEST_F(StartHandOffWindowTest, MessageFilesGoIntoMailFoldersOnly) {
  const int64_t work = NewFolder("Work");
  Settle();
  // Reloading the folder model makes the new folder known to the tree before it is selected.
  window->FolderModel().Reload();
  struct TCase {
    int64_t current;
    int64_t expected;
  };
  for (TCase c : {TCase{work, work}, TCase{kContactsFolderKey, kInFolderKey}, TCase{kRulesFolderKey, kInFolderKey},
                  TCase{kRecycleBinKey, kRecycleBinKey}}) {
    window->SelectFolder(c.current);
    Settle();
    // An upper-case ".EML" extension still counts as a message file.
    handOff->OpenHandedFile(MessageFile("m.EML"));
    Settle();
    EXPECT_EQ(window->CurrentFolder(), c.expected) << c.current;
    std::vector<int64_t> selected = window->SelectedMail();
    ASSERT_EQ(selected.size(), 1u) << c.current;
    ASSERT_TRUE(Mails().Locate(selected[0]));
    EXPECT_EQ(Mails().GetFolderKey(), c.expected);
    EXPECT_EQ(Mails().FieldByName(fld::Subject).AsString(), "Handed over");
  }
  EXPECT_TRUE(notices.isEmpty());
}

// A non-message file opens a mail editor with the file attached. Once OpenNewMail is replaced, the
// same file and a mailto link go to the hook instead. The link is parsed into address "x", subject
// "Hi there" (with "%20" decoded) and cc "y", with no attachment.
TEST_F(StartHandOffWindowTest, OtherFilesAndMailtoLinksOpenANewMail) {
  std::vector<std::pair<TMailtoFields, std::string>> opened;
  handOff->OpenHandedFile(MessageFile("report.doc"));
  const auto editors = window->MailEditors().Editors();
  ASSERT_EQ(editors.size(), 1u) << "the mail editor opens a new mail with the file";
  ASSERT_EQ(editors[0]->Attachments().size(), 1u);
  EXPECT_EQ(editors[0]->Attachments()[0].fullPath, tmp.File("report.doc"));
  EXPECT_TRUE(notices.isEmpty());
  // Marking the editor unchanged lets close go ahead without asking to save.
  editors[0]->SetChanged(false);
  editors[0]->close();
  handOff->OpenNewMail = [&](const TMailtoFields& f, const std::string& a) { opened.emplace_back(f, a); };
  handOff->OpenHandedFile(MessageFile("report.doc"));
  handOff->OpenMailto("x?subject=Hi%20there&cc=y");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].second, tmp.File("report.doc"));
  EXPECT_EQ(opened[1].first.address, "x");
  EXPECT_EQ(opened[1].first.subject, "Hi there");
  EXPECT_EQ(opened[1].first.cc, "y");
  EXPECT_TRUE(opened[1].second.empty());
}

// The account table is replaced by one account pointing at the refusing local server. A
// "-CheckMail" second start goes through the real receiver and queue to the window. Success shows
// as a connection reaching the server and the refusal being reported in an error box.
TEST_F(StartHandOffWindowTest, ASecondStartWithCheckMailMakesTheWindowCheckItsAccounts) {
  // The account's server: a listener that answers every connection with a
  // refusal, so the check ends at once after reaching it.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
    while (QTcpSocket* peer = server.nextPendingConnection()) {
      ++connections;
      peer->write("-ERR not today\r\n");
      peer->disconnectFromHost();
    }
  });
  auto* ctl = window->findChild<ui::comm::TCommController*>();
  ASSERT_TRUE(ctl);
  QStringList errors;
  ctl->ShowErrorBox = [&](const QString& text) { errors << text; };
  // The password is answered at once, so no dialog blocks the check.
  ctl->AskPassword = [](const std::string&, const std::string&) { return std::optional<std::string>("pw"); };
  TMTable& accounts = ctl->AccountTable();
  // The loop has no step of its own; it runs until the table is empty, leaving the new account as
  // the only one checked.
  for (accounts.First(); !accounts.Eof();) accounts.Delete();
  TAccountSettings s;
  s.RealName = "Hand-off";
  s.EMailAccount = "handoff@localhost";
  s.POP3Server = s.SMTPServer = "127.0.0.1";
  s.POP3Port = s.SMTPPort = std::to_string(server.serverPort());
  s.POP3UserName = "handoff";
  accounts.Insert();
  WriteAccountSettings(accounts, s);
  accounts.Post();
  // The controller's account list is rebuilt from the table, so the check sees exactly this
  // account.
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
  ASSERT_EQ(ctl->Accounts().Accounts().size(), 1u);

  // The running program's receiver hands requests to the window.
  const std::string runtimeDir = tmp.Path() + "/run";
  auto lock = TInstanceLock::TryAcquire(runtimeDir);
  ASSERT_TRUE(lock);
  ui::TQtGuiDispatcher gui;
  ui::THandOffQueue queue;
  THandOffReceiver receiver(runtimeDir, queue, gui);
  queue.SetTarget(handOff.get());

  const THandOffRequest request = HandOffRequestFor(ParseCommandLine({"velmor", "-CheckMail"}));
  ASSERT_EQ(request.kind, THandOffKind::CheckAndSend);
  THandOffResult result;
  std::thread second([&] { result = HandOff(runtimeDir, request, std::chrono::seconds(10)); });
  // The receiver and the check run on this thread's event loop, so events are processed for up to
  // 20 s while waiting for the connection.
  const bool reached = ProcessUntil([&] { return connections > 0; }, 20000);
  second.join();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(reached) << "the check reached the account's server";
  // The refusal is only reported once the controller has finished, so the test waits for it to be
  // idle.
  EXPECT_TRUE(ProcessUntil([&] { return ctl->Idle(); }, 30000));
  Settle();
  EXPECT_FALSE(errors.isEmpty()) << "the refusal is shown: the run was a manual one";
  // Dropping the target and the account leaves the fixture's store as it was found.
  queue.SetTarget(nullptr);
  for (accounts.First(); !accounts.Eof();) accounts.Delete();
  ctl->Accounts().ReloadAccounts(ctl->AccountTable(), false);
}

}  // namespace
}  // namespace velmor::test
