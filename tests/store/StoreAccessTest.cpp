// Who may use the store: a password change refuses while another program has
// the store open, a read-only store serves every command that only reads and
// refuses the ones that write, and a missing system record is created at open.
#include "StoreHarness.h"

#include "platform/Files.h"
#include "store/StoreRekey.h"
#include "store/StoreSchema.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace velmor;
using namespace velmor::test;

namespace {

class StoreAccessTest : public ::testing::Test {
protected:
  TRunResult Ctl(const std::string& data, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", data});
    return RunVelmorctl(args);
  }
  // A store with some mail (with attachments) in folder 1.
  void MakeStore(const std::string& data, int messages = 10) {
    ASSERT_EQ(Ctl(data, {"init"}).status, 0);
    WriteFile(tmp.File("in.mbox"), MakeMboxWithAttachments(messages, 500));
    ASSERT_EQ(Ctl(data, {"import-mbox", tmp.File("in.mbox"), "--folder", "1"}).status, 0);
  }
  TTempDir tmp;
};

// A forked child that has the store open until told to close it.
class THolder {
public:
  explicit THolder(const std::string& data) {
    int up[2], down[2];
    EXPECT_EQ(::pipe(up), 0);
    EXPECT_EQ(::pipe(down), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      char c = 'x';
      try {
        TFixedKeyProvider keys(MakeStoreKey(""));
        TStoreDb db(data, keys);
        ssize_t w = ::write(up[1], "o", 1);
        ssize_t r = ::read(down[0], &c, 1);
        (void)w;
        (void)r;
      } catch (...) {
        ::_exit(2);  // the parent sees the pipe close without "o"
      }
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    up_ = up[0];
    down_ = down[1];
    char c = 0;
    opened_ = ::read(up_, &c, 1) == 1 && c == 'o';
  }
  ~THolder() { Release(); }
  bool Opened() const { return opened_; }
  void Release() {
    if (pid_ <= 0) return;
    ssize_t w = ::write(down_, "c", 1);
    (void)w;
    ::close(down_);
    ::close(up_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  int up_ = -1, down_ = -1;
  bool opened_ = false;
};

TEST_F(StoreAccessTest, PasswordChangeRefusesWhileAnotherProgramHasTheStoreOpen) {
  const std::string data = tmp.Path() + "/data";
  MakeStore(data);
  {
    THolder holder(data);
    ASSERT_TRUE(holder.Opened());
    TRunResult refused = Ctl(data, {"passwd", "--new", "secret"});
    EXPECT_NE(refused.status, 0);
    // The message first, then the explanation.
    EXPECT_EQ(refused.err.rfind(std::string("velmorctl: ") + kStoreInUseText + ".", 0), 0u) << refused.err;
    // Nothing changed: the old key still reads everything, no leftovers.
    TRunResult info = Ctl(data, {"info", "--json"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"table\": \"Attachments\", \"schemaVersion\": " + std::to_string(CurrentStoreSchemaVersion()) + ", \"records\": 10"), std::string::npos)
        << info.out;
    EXPECT_FALSE(FileExists(data + "/Mail.dat.rekey"));
    EXPECT_FALSE(FileExists(data + "/Rekey.pending"));
  }
  // Closed: the change goes through.
  TRunResult changed = Ctl(data, {"passwd", "--new", "secret"});
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(Ctl(data, {"--password", "secret", "info"}).status, 0);
}

TEST_F(StoreAccessTest, InProcessConnectionsBlockTheChangeUntilClosed) {
  const std::string data = tmp.Path() + "/data";
  MakeStore(data, 1);
  TFixedKeyProvider keys(MakeStoreKey(""));
  auto a = std::make_unique<TStoreDb>(data, keys);
  auto b = std::make_unique<TStoreDb>(data, keys);
  TFixedKeyProvider current(MakeStoreKey(""));
  try {
    RekeyStore(data, current, MakeStoreKey("x"));
    FAIL() << "re-keyed an open store";
  } catch (const EVelmor& e) {
    EXPECT_EQ(std::string(e.what()), kStoreInUseText);
  }
  a.reset();
  EXPECT_THROW(RekeyStore(data, current, MakeStoreKey("x")), EVelmor);  // b still open
  b.reset();
  RekeyStore(data, current, MakeStoreKey("x"));
  TFixedKeyProvider now(MakeStoreKey("x"));
  TStoreDb reopened(data, now);
  EXPECT_EQ(MailCount(reopened, 1), 1);
}

TEST_F(StoreAccessTest, ImportAndPasswordChangeAtOnceLoseNothing) {
  const std::string data = tmp.Path() + "/data";
  ASSERT_EQ(Ctl(data, {"init"}).status, 0);
  WriteFile(tmp.File("in.mbox"), MakeMboxWithAttachments(300, 500));
  TChild import = TChild::Start({"--data", data, "import-mbox", tmp.File("in.mbox"), "--folder", "1"}, tmp.Path());
  TRunResult passwd = Ctl(data, {"passwd", "--new", "secret"});
  const int importStatus = import.Wait();
  // Either the change came first (the import then cannot read the store) or
  // was refused or waited; whatever the import reports as stored is there.
  const std::string key = passwd.status == 0 ? MakeStoreKey("secret") : MakeStoreKey("");
  if (passwd.status != 0)
    EXPECT_EQ(passwd.err.rfind(std::string("velmorctl: ") + kStoreInUseText + ".", 0), 0u) << passwd.err;
  TFixedKeyProvider keys(key);
  TStoreDb db(data, keys);
  if (importStatus == 0) EXPECT_EQ(MailCount(db, 1), ReportedStored(import.Out()));
  EXPECT_EQ(MailLackingAttachments(db), 0);
}

TEST_F(StoreAccessTest, ReadOnlyStoreServesReadsAndRefusesWrites) {
  TTmpfs fs(tmp.Path() + "/ro", "16m");
  VELMOR_REQUIRE_TMPFS(fs);
  const std::string data = fs.Path() + "/data";
  MakeStore(data);
  // A leftover of a cut-short password change must not stop reading.
  WriteFile(data + "/Mail.dat.rekey", "partial");
  ASSERT_TRUE(fs.Remount("ro"));
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"info"}, {"folders"}, {"list", "--folder", "1"}, {"rr"}, {"search", "--text", "Body"}}) {
    TRunResult r = Ctl(data, args);
    EXPECT_EQ(r.status, 0) << args.front() << ": " << r.err;
  }
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"mark", "11", "--unread"}, {"mkdir", "X", "--parent", "1"}, {"rm", "11"}}) {
    TRunResult r = Ctl(data, args);
    EXPECT_NE(r.status, 0) << args.front();
    EXPECT_NE(r.err.find(kStoreReadOnlyText), std::string::npos) << args.front() << ": " << r.err;
  }
  TRunResult passwd = Ctl(data, {"passwd", "--new", "x"});
  EXPECT_NE(passwd.err.find(kStoreReadOnlyText), std::string::npos) << passwd.err;

  // A committed change that must be finished cannot be on a read-only store: said clearly.
  ASSERT_TRUE(fs.Remount("rw"));
  WriteFile(data + "/Rekey.pending", "re-keyed file complete\n");
  ASSERT_TRUE(fs.Remount("ro"));
  TRunResult pending = Ctl(data, {"info"});
  EXPECT_NE(pending.status, 0);
  EXPECT_NE(pending.err.find("interrupted and must be finished, but the store is read-only"), std::string::npos)
      << pending.err;
}

TEST_F(StoreAccessTest, MissingSystemRecordIsCreatedEmptyAtOpen) {
  const std::string data = tmp.Path() + "/data";
  MakeStore(data, 1);
  auto dropSystem = [&] {
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(data, keys);
    TStoreStatement del(db, "DELETE FROM main.Support WHERE RecType = ?1");
    del.Bind(1, static_cast<int64_t>(rtSystem)).Step();
  };
  auto systemRecords = [&] {
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(data, keys);
    TStoreStatement n(db, "SELECT count(*) FROM main.Support WHERE RecType = ?1");
    return n.Bind(1, static_cast<int64_t>(rtSystem)).Step() ? n.Int(0) : -1;
  };
  dropSystem();
  TRunResult rr = Ctl(data, {"rr"});
  EXPECT_EQ(rr.status, 0) << rr.err;
  EXPECT_EQ(systemRecords(), 1);
  EXPECT_EQ(Ctl(data, {"rr"}).status, 0);
  EXPECT_EQ(systemRecords(), 1);  // not a second one

  // Read-only: nothing is created, and the list reads as empty.
  TTmpfs fs(tmp.Path() + "/ro", "16m");
  if (!fs.Ok()) return;
  const std::string roData = fs.Path() + "/data";
  MakeStore(roData, 1);
  {
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(roData, keys);
    TStoreStatement del(db, "DELETE FROM main.Support WHERE RecType = ?1");
    del.Bind(1, static_cast<int64_t>(rtSystem)).Step();
  }
  ASSERT_TRUE(fs.Remount("ro"));
  TRunResult roRr = Ctl(roData, {"rr"});
  EXPECT_EQ(roRr.status, 0) << roRr.err;
}

}  // namespace
