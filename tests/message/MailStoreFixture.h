// A store created once per test suite (opening derives keys slowly), with a
// mail table and an attachment table over it, and helpers that write stored
// mail directly for the message builder's tests.
#pragma once

#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreDb.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"
#include "store/FieldNames.h"

#include <memory>
#include <string>
#include <vector>

namespace velmor::test {

// The store is created once per suite. The mail and attachment tables are rebuilt for every test
// in SetUp, so each test starts with fresh table objects over the same data.
class MailStoreFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    tmp_ = new TTempDir();
    TFixedKeyProvider keys(MakeStoreKey(""));
    // The tables are created in the data directory before TStoreDb opens it. System records are
    // written once the database is open.
    CreateStoreTables(DataDir(), keys);
    db_ = new TStoreDb(DataDir(), keys);
    CreateSystemRecords(*db_);
  }
  static void TearDownTestSuite() {
    // The database is deleted before the temporary directory that holds its files.
    delete db_;
    db_ = nullptr;
    delete tmp_;
    tmp_ = nullptr;
  }
  void SetUp() override {
    mails = std::make_unique<TMTable>(*db_, TStoreFile::Mail, rtMail, rtMail);
    // Fields must be declared before Open. The attachment table is set up the same way.
    DeclareMailFields(*mails);
    mails->Open();
    attachments = std::make_unique<TMTable>(*db_, TStoreFile::Attachments, rtAttachment, rtAttachment);
    DeclareAttachmentFields(*attachments);
    attachments->Open();
  }

  static std::string DataDir() { return tmp_->Path() + "/data"; }
  static TStoreDb& Db() { return *db_; }
  static const TTempDir& Tmp() { return *tmp_; }

  // Every field defaults to empty or zero. The folder defaults to kInFolderKey, so mails land in
  // that folder unless a test says otherwise.
  struct TMailSpec {
    std::string header{}, text{}, sender{}, receiver{}, cc{}, subject{};
    int format = 0, priority = 0;
    double sent = 0;
    int64_t folder = kInFolderKey;
  };
  // Posts a mail as given; leaves the table on it and returns its key.
  int64_t AddMail(const TMailSpec& m) {
    mails->Insert();
    mails->FieldByName(fld::Folder).SetAsInteger(m.folder);
    // Parent key, creation time and flags are fixed values that no test varies.
    mails->FieldByName(fld::ParentKey).SetAsInteger(0);
    mails->FieldByName(fld::CreateDateTime).SetAsFloat(1);
    mails->FieldByName(fld::Flags).SetAsInteger(0);
    mails->FieldByName(fld::Header).SetAsString(m.header);
    mails->FieldByName(fld::Text).SetAsString(m.text);
    mails->FieldByName(fld::Sender).SetAsString(m.sender);
    mails->FieldByName(fld::Receiver).SetAsString(m.receiver);
    mails->FieldByName(fld::CC).SetAsString(m.cc);
    mails->FieldByName(fld::Subject).SetAsString(m.subject);
    mails->FieldByName(fld::Format).SetAsInteger(m.format);
    mails->FieldByName(fld::Priority).SetAsInteger(m.priority);
    mails->FieldByName(fld::SendDateTime).SetAsFloat(m.sent);
    mails->Post();
    // The key is read after Post. Locate then positions the table on the new row, so the build
    // helpers read this mail.
    int64_t key = mails->RecKey();
    EXPECT_TRUE(mails->Locate(key));
    return key;
  }
  void AddAttachment(int64_t mailKey, int attachKey, const std::string& fileName, const std::string& data,
                     int status = asInStream, const std::string& contentId = {}, const std::string& fullPath = {}) {
    attachments->Insert();
    attachments->FieldByName(fld::MsgKey).SetAsInteger(mailKey);
    attachments->FieldByName(fld::AttachKey).SetAsInteger(attachKey);
    // An empty content ID falls back to the file name. Tests that check ContentID without setting
    // one rely on this.
    attachments->FieldByName(fld::ContentID).SetAsString(contentId.empty() ? fileName : contentId);
    attachments->FieldByName(fld::FileName).SetAsString(fileName);
    attachments->FieldByName(fld::Flags).SetAsInteger(0);
    attachments->FieldByName(fld::Status).SetAsInteger(status);
    attachments->FieldByName(fld::Stream).SetAsVariant(TValue::Blob(data));
    // FullPath is written only when a path is given, otherwise the field is left unset.
    if (!fullPath.empty()) attachments->FieldByName(fld::FullPath).SetAsString(fullPath);
    attachments->Post();
  }

  std::unique_ptr<TMTable> mails, attachments;

private:
  static inline TTempDir* tmp_ = nullptr;
  static inline TStoreDb* db_ = nullptr;
};

}  // namespace velmor::test
