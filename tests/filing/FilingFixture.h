// The data module of a session store with a mail analyzer over a channel of
// its own: messages are handed over as downloaded mail and the test waits
// until each has been filed. Helpers make folders, keyword folders, rules
// folders and rules, and refuse mail of chosen folders in the store itself
// (a trigger), so that storing fails the way a full disk would.
#pragma once

#include "filing/MailAnalyzer.h"
#include "message/MailSessionFixture.h"
#include "rules/Rules.h"
#include "store/StoreSchema.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace velmor::test {

// An account as the analyzer sees it: records what it is told.
class TRecordingOwner final : public IReceivedMailOwner {
public:
  struct TFailure {
    std::string uid, text;
    bool stored;
  };
  void SetUIDMailKey(const std::string& uid, int64_t mailKey) override {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.emplace_back(uid, mailKey);
  }
  void FilingFailed(const std::string& uid, const std::string& text, bool stored) override {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back({uid, text, stored});
  }
  std::string OwnerName() const override { return "test account"; }
  std::vector<std::pair<std::string, int64_t>> Keys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
  }
  std::vector<TFailure> Failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, int64_t>> keys_;
  std::vector<TFailure> failures_;
};

class FilingFixture : public MailSessionFixture {
protected:
  void SetUp() override {
    MailSessionFixture::SetUp();
    NewMailRunCounter() = 0;
    TEMailAnalyzer::THooks hooks;
    hooks.readSettings = [this] { return settings; };
    hooks.notifyNewMail = [this] { ++announced; };
    hooks.announceEveryMail = [this] { return announceEveryMail; };
    hooks.onFiled = [this](const TFiledMessage& m) { filed.push_back(m); };
    analyzer = std::make_unique<TEMailAnalyzer>(Dbi(), Gui(), hooks, channel);
  }
  void TearDown() override {
    analyzer->Stop([] { Pump(); });
    analyzer.reset();
    Pump();
    for (int64_t rule : rulesMade_) TRuleTable(Db()).Remove(rule);
    Db().Exec("DELETE FROM main.FilingRefusals");
  }
  static void SetUpTestSuite() {
    MailSessionFixture::SetUpTestSuite();
    // Mail of a folder listed here cannot be stored (folder 0: of any folder).
    Db().Exec(
        "CREATE TABLE main.FilingRefusals (Folder INTEGER);"
        "CREATE TRIGGER main.RefuseFiling BEFORE INSERT ON Mail"
        " WHEN EXISTS (SELECT 1 FROM main.FilingRefusals WHERE Folder IN (0, NEW.Folder))"
        " BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;");
  }

  // Hands the message to the analyzer as downloaded mail and waits until it
  // has been filed; returns what became of it.
  TFiledMessage Deliver(const std::string& message, const std::string& uid = "uid") {
    const size_t before = filed.size();
    Push(message, uid);
    WaitIdle();
    EXPECT_EQ(filed.size(), before + 1);
    return filed.size() > before ? filed.back() : TFiledMessage{};
  }
  void Push(const std::string& message, const std::string& uid) {
    auto record = std::make_shared<TEMailThreadRecord>();
    record->account = owner;
    record->uid = uid;
    record->message = message;
    channel.Push(record);
    analyzer->Wake();
  }
  void WaitIdle() {
    ASSERT_TRUE(Gui().PumpUntil([this] { return analyzer->IsSuspended(); }, std::chrono::seconds(60)));
    Pump();
  }

  // A message from header lines and a body.
  static std::string Message(const std::vector<std::string>& headers, const std::string& body = "Hello") {
    std::string out;
    for (const std::string& h : headers) out += h + "\r\n";
    return out + "\r\n" + body + "\r\n";
  }

  static int64_t Folder(const std::string& name, int64_t parent = kInFolderKey) {
    return CreateMailFolder(Db(), name, parent);
  }
  static void SetFolderOptions(int64_t folder, const std::string& keywords, bool delKeywords = false,
                               bool dontAddToRR = false) {
    TMTable t(Db(), TStoreFile::Support, rtMailFolder, rtMailFolder);
    DeclareFolderFields(t, TFolderFieldSet::MailFolders);
    t.OpenUnpositioned();
    ASSERT_TRUE(t.Locate(folder));
    t.Edit();
    t.FieldByName(fld::Keywords).SetAsString(keywords);
    t.FieldByName(fld::DelKeywords).SetAsBoolean(delKeywords);
    t.FieldByName(fld::DontAddToRR).SetAsBoolean(dontAddToRR);
    t.Post();
  }
  // The rules folder of a mail folder (In has the system one, 4).
  static int64_t RulesFolder(int64_t mailFolder) {
    if (mailFolder == kInFolderKey) return kRulesFolderKey;
    TStoreTransaction tr(Db());
    TMTable t(Db(), TStoreFile::Support, rtRulesFolder, rtRulesFolder);
    DeclareFolderFields(t, TFolderFieldSet::OtherFolders);
    t.OpenUnpositioned();
    t.Insert();
    t.FieldByName(fld::Folder).SetAsInteger(mailFolder);
    t.FieldByName(fld::ParentKey).SetAsInteger(kRulesFolderKey);
    t.FieldByName(fld::FolderName).SetAsString("rules");
    for (const char* c : {fld::SortOrder, fld::Flags, fld::Integer0, fld::Integer1})
      t.SetValue(t.ColumnIndex(c), TValue::Int(0));
    t.Post();
    const int64_t key = t.RecKey();
    tr.Commit();
    return key;
  }
  // A rule of the mail folder that acts when the subject contains text.
  void Rule(int64_t mailFolder, const std::string& subjectText, const std::vector<TRuleAction>& actions) {
    TRule rule;
    rule.Folder = RulesFolder(mailFolder);
    rule.Title = subjectText;
    rule.AddCondition({rcSubjectContains, subjectText, 0});
    for (const TRuleAction& a : actions) rule.AddAction(a);
    TRuleTable table(Db());
    rulesMade_.push_back(table.Add(rule));
  }
  static void Refuse(int64_t folder) {
    TStoreStatement st(Db(), "INSERT INTO main.FilingRefusals (Folder) VALUES (?1)");
    st.Bind(1, folder);
    st.Step();
  }

  // The stored mail as a fresh read of the store sees it.
  TMTable& Stored(int64_t key) {
    if (!mailRows_) {
      mailRows_ = std::make_unique<TMTable>(Db(), TStoreFile::Mail, rtMail, rtMail);
      DeclareMailFields(*mailRows_);
      mailRows_->OpenUnpositioned();
    }
    EXPECT_TRUE(mailRows_->Locate(key)) << key;
    return *mailRows_;
  }
  int64_t FolderOf(int64_t key) { return Stored(key).FieldByName(fld::Folder).AsInteger(); }
  int64_t ParentOf(int64_t key) { return Stored(key).FieldByName(fld::ParentKey).AsInteger(); }
  std::string SubjectOf(int64_t key) { return Stored(key).FieldByName(fld::Subject).AsString(); }
  bool UnreadOf(int64_t key) { return Stored(key).FieldByName(fld::Unread).AsBoolean(); }

  TReceivedMailChannel channel;
  std::shared_ptr<TRecordingOwner> owner = std::make_shared<TRecordingOwner>();
  TAnalyzerSettings settings;
  bool announceEveryMail = false;
  int announced = 0;
  std::vector<TFiledMessage> filed;
  std::unique_ptr<TEMailAnalyzer> analyzer;

private:
  std::vector<int64_t> rulesMade_;
  std::unique_ptr<TMTable> mailRows_;
};

}  // namespace velmor::test
