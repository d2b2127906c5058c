// A real store to hurt: built once per test program with velmorctl from a
// small mbox (threads, attachments, a vCard), copied fresh for each test.
#pragma once

#include "maintenance/Analysis.h"
#include "store/FolderCounters.h"
#include "store/StoreDb.h"
#include "store/StoreKey.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmor::test {

// The test mbox: `count` messages; every fifth answers the one before it,
// every seventh has an attachment, message 3 has only a vCard.
std::string MakeAnalysisMbox(int count);

// Rows by key: sql (a constant of the test) selects the key and one text.
std::map<int64_t, std::string> TableRows(TStoreDb& db, const std::string& sql);
// Every column of every mail and attachment row, as text, by key. The
// attachment flag of a mail is left out (a repair sets it from the
// attachments there are); an attachment row starts with its MsgKey and "|".
constexpr const char* kMailRowsSql =
    "SELECT RecKey, quote(Folder)||quote(ParentKey)||quote(Flags & ~8)||quote(CRCMsgID)||quote(CRCSubject)||"
    "hex(Header)||hex(Text)||hex(AddInfo)||quote(bSubject2) FROM main.Mail";
constexpr const char* kAttachmentRowsSql =
    "SELECT rowid, MsgKey||'|'||quote(AttachKey)||quote(FileName)||hex(Stream) FROM main.Attachments";

class AnalysisTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;

  std::string Dir() const { return tmp_.Path() + "/data"; }
  std::string StorePath() const { return Dir() + "/Mail.dat"; }
  static std::string Key() { return MakeStoreKey(""); }
  std::unique_ptr<TStoreDb> Open() const;
  // Runs constant SQL on the store (the faults of a test).
  void Sql(const std::string& sql) const;
  int64_t Int(const std::string& sql) const;

  struct TRun {
    TAnalysisResult result;
    std::vector<std::string> log;
  };
  TRun Analyze(bool repair = true, IStoreAccess* access = nullptr, bool vcardIsAtt = false) const;
  // The step result of the step with this caption.
  static const TAnalysisStepResult& Step(const TRun& run, const std::string& caption);
  static bool LogHas(const TRun& run, const std::string& line);

  // After a repair: the store opens, integrity_check (ours and the sqlcipher
  // tool's) says ok, the counters equal a recount, and a second check finds
  // nothing left to mend.
  void ExpectSound() const;

  TTempDir tmp_;
  static std::string template_;  // the template store's Mail.dat
};

}  // namespace velmor::test
