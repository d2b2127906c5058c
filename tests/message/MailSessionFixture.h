// A store and a mail session created once per test suite (opening derives
// keys slowly), with a raw-message store over the session's mail record set.
// Each test makes its own folders, so tests of a suite do not see each
// other's mail.
#pragma once

#include "message/MailSession.h"
#include "message/MessageStore.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace velmor::test {

class MailSessionFixture : public ::testing::Test {
protected:
  static constexpr const char* kOwnAddress = "me@example.org";

  static void SetUpTestSuite() {
    tmp_ = new TTempDir();
    keys_ = new TFixedKeyProvider(MakeStoreKey(""));
    CreateStoreTables(tmp_->Path() + "/data", *keys_);
    session_ = new TMailSession(tmp_->Path() + "/data", *keys_);
    CreateSystemRecords(session_->Db());
    TMTable accounts(session_->Db(), TStoreFile::Support, rtAccount, rtAccount);
    DeclareAccountFields(accounts);
    accounts.OpenUnpositioned();
    accounts.Insert();
    accounts.FieldByName("EMailAccount").SetAsString(std::string(" ME@Example.org "));
    accounts.Post();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
    delete keys_;
    keys_ = nullptr;
    delete tmp_;
    tmp_ = nullptr;
  }
  void SetUp() override { store = std::make_unique<TMessageStore>(Session().Mails(), ReadAccountAddresses(Db())); }

  static TMailSession& Session() { return *session_; }
  static TStoreDb& Db() { return session_->Db(); }
  static const TTempDir& Tmp() { return *tmp_; }
  static int64_t NewFolder(const std::string& name) { return CreateMailFolder(Db(), name, kInFolderKey); }

  // The stored mail with this key, positioned in the session's mail set.
  TMDataSet& Mail(int64_t key) {
    EXPECT_TRUE(Session().Mails().Locate(key)) << key;
    return Session().Mails();
  }
  std::string Field(int64_t key, const char* name) { return Mail(key).FieldByName(name).AsString(); }

  struct TStoredAttachment {
    int64_t attachKey;
    std::string contentId, fileName, data;
    int64_t status;
    bool operator==(const TStoredAttachment&) const = default;
  };
  std::vector<TStoredAttachment> Attachments(int64_t key) {
    TMTable& t = Session().Attachments();
    t.SetFilter("MsgKey", key);
    t.First();
    std::vector<TStoredAttachment> out;
    for (; !t.Eof(); t.Next())
      out.push_back({t.FieldByName("AttachKey").AsInteger(), t.FieldByName("ContentID").AsString(),
                     t.FieldByName("FileName").AsString(), t.FieldByName("Stream").AsString(),
                     t.FieldByName("Status").AsInteger()});
    t.ClearFilter();
    return out;
  }

  std::unique_ptr<TMessageStore> store;

private:
  static inline TTempDir* tmp_ = nullptr;
  static inline TFixedKeyProvider* keys_ = nullptr;
  static inline TMailSession* session_ = nullptr;
};

}  // namespace velmor::test
