// The store stays whole when a velmorctl that writes it is killed part-way
// or its file system fills up: no mail without the attachments it is flagged
// with, folder counters equal to a recount, and everything reported as
// stored is there.
#include "StoreHarness.h"
#include "store/TextIndex.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <thread>

using namespace velmor;
using namespace velmor::test;

namespace {

constexpr int kMessages = 200;

class StoreCrashTest : public ::testing::Test {
protected:
  std::string Data() const { return tmp.Path() + "/data"; }
  TRunResult Ctl(const std::string& data, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", data});
    return RunVelmorctl(args);
  }
  std::vector<std::string> With(const std::string& data, std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", data});
    return args;
  }
  int64_t CountIn(const std::string& data, int64_t folder) {
    TFixedKeyProvider keys(MakeStoreKey(""));
    TStoreDb db(data, keys);
    return MailCount(db, folder);
  }
  TTempDir tmp;
};

TEST_F(StoreCrashTest, KilledImportLeavesNoMailWithoutItsAttachments) {
  ASSERT_EQ(Ctl(Data(), {"init"}).status, 0);
  // With the text index, which every kill must leave agreeing with the mail.
  ASSERT_EQ(Ctl(Data(), {"reindex", "--quiet"}).status, 0);
  const std::string mbox = tmp.File("in.mbox");
  WriteFile(mbox, MakeMboxWithAttachments(kMessages, 2000));
  // An import that runs to its end: every message it reports is there. Its
  // duration places the kills below, whatever the machine's load.
  const auto start = std::chrono::steady_clock::now();
  TRunResult done = Ctl(Data(), {"import-mbox", mbox, "--folder", "1"});
  const auto full = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(ReportedStored(done.out), kMessages);
  EXPECT_EQ(CountIn(Data(), 1), kMessages);

  for (int percent : {30, 50, 70, 90}) {
    SCOPED_TRACE("killed at " + std::to_string(percent) + "%");
    const int64_t before = CountIn(Data(), 1);
    TChild child = TChild::Start(With(Data(), {"import-mbox", mbox, "--folder", "1"}), tmp.Path());
    std::this_thread::sleep_for(full * percent / 100);
    child.Kill();
    const int status = child.Wait();
    ExpectStoreConsistent(Data());
    {
      TFixedKeyProvider keys(MakeStoreKey(""));
      TStoreDb db(Data(), keys);
      EXPECT_TRUE(TextIndexPresent(db));
    }
    // Whole bulks or nothing; all of it when the child reported it.
    const int64_t added = CountIn(Data(), 1) - before;
    EXPECT_EQ(added % 200 == 0 || added == kMessages, true) << added;
    if (status == 0) EXPECT_EQ(added, ReportedStored(child.Out()));
  }
}

TEST_F(StoreCrashTest, KilledMarkMoveAndDeleteLeaveCountersEqualToARecount) {
  ASSERT_EQ(Ctl(Data(), {"init"}).status, 0);
  const std::string mbox = tmp.File("in.mbox");
  WriteFile(mbox, MakeMboxWithAttachments(kMessages, 100));
  ASSERT_EQ(Ctl(Data(), {"import-mbox", mbox, "--folder", "1"}).status, 0);
  ASSERT_EQ(Ctl(Data(), {"mkdir", "Other", "--parent", "1"}).status, 0);
  const std::string keys = KeyList(11, kMessages);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Ctl(Data(), {"mark", keys, "--unread"}).status, 0);
  const auto full = std::chrono::steady_clock::now() - start;
  ExpectStoreConsistent(Data());

  // Each runs over every mail, one change per mail; the kills land part-way.
  struct TRun {
    std::vector<std::string> args;
    int percent;
  };
  const TRun runs[] = {
      {{"mark", keys, "--read"}, 60},  {{"mark", keys, "--unread"}, 80}, {{"mv", keys, "--to", "12"}, 70},
      {{"mv", keys, "--to", "1"}, 85}, {{"rm", keys}, 75},
  };
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.args.front() + " killed at " + std::to_string(run.percent) + "%");
    TChild child = TChild::Start(With(Data(), run.args), tmp.Path());
    std::this_thread::sleep_for(full * run.percent / 100);
    child.Kill();
    child.Wait();
    ExpectStoreConsistent(Data());
  }
}

TEST_F(StoreCrashTest, FullDiskDuringImportAndMarkLeavesTheStoreWhole) {
  TTmpfs fs(tmp.Path() + "/small", "3m");
  VELMOR_REQUIRE_TMPFS(fs);
  const std::string data = fs.Path() + "/data";
  ASSERT_EQ(Ctl(data, {"init"}).status, 0);
  const std::string mbox = tmp.File("in.mbox");
  // More than fits: some bulks of 200 commit, then the disk is full.
  WriteFile(mbox, MakeMboxWithAttachments(600, 6000));

  TRunResult full = Ctl(data, {"import-mbox", mbox, "--folder", "1"});
  EXPECT_NE(full.status, 0) << full.out;  // the disk filled up
  EXPECT_EQ(ReportedStored(full.out), -1);
  ASSERT_TRUE(fs.Remount("rw,size=64m"));
  ExpectStoreConsistent(data);
  const int64_t stored = CountIn(data, 1);
  ASSERT_GT(stored, 0);

  // Full again, with unread mail to mark: a filler takes the space left.
  ASSERT_TRUE(fs.Remount("rw,size=3m"));
  WriteFile(tmp.File("small.mbox"), MakeMboxWithAttachments(1, 10));
  std::string filler;
  for (size_t chunk = 1 << 20; chunk >= 512; chunk /= 2) {
    // As much as fits, in smaller and smaller pieces.
    for (int n = 0;; ++n) {
      const std::string path = fs.Path() + "/filler" + std::to_string(chunk) + "-" + std::to_string(n);
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
      std::string bytes(chunk, 'f');
      const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      if (fd >= 0) ::close(fd);
      if (!ok) break;
    }
  }
  TRunResult mark = Ctl(data, {"mark", KeyList(11, static_cast<int>(stored)), "--unread"});
  EXPECT_NE(mark.status, 0) << mark.out;
  ASSERT_TRUE(fs.Remount("rw,size=64m"));
  ExpectStoreConsistent(data);
}

TEST_F(StoreCrashTest, FileSizeLimitDuringImportLeavesTheStoreWhole) {
  // The second way to make writes fail, without mounting anything.
  ASSERT_EQ(Ctl(Data(), {"init"}).status, 0);
  const std::string mbox = tmp.File("in.mbox");
  WriteFile(mbox, MakeMboxWithAttachments(kMessages, 20000));
  TChild child = TChild::Start(With(Data(), {"import-mbox", mbox, "--folder", "1"}), tmp.Path(), 2 << 20);
  EXPECT_NE(child.Wait(), 0);
  EXPECT_EQ(ReportedStored(child.Out()), -1) << child.Out();
  ExpectStoreConsistent(Data());
}

}  // namespace
