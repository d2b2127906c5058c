// A fresh store in a temporary directory, created as the first-run wizard
// creates it, opened with one connection.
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

namespace velmor::test {

class StoreFixture : public ::testing::Test {
protected:
  void SetUp() override {
    TFixedKeyProvider create(Key());
    CreateStoreTables(Dir(), create);
    Open();
    CreateSystemRecords(*db);
  }

  std::string Dir() const { return tmp.Path() + "/data"; }
  static std::string Key() { return MakeStoreKey(""); }
  void Open() {
    db.reset();
    TFixedKeyProvider keys(Key());
    db = std::make_unique<TStoreDb>(Dir(), keys);
  }

  // A mail table with every mail field declared, open.
  std::unique_ptr<TMTable> MailTable() {
    auto t = std::make_unique<TMTable>(*db, TStoreFile::Mail, rtMail, rtMail);
    DeclareMailFields(*t);
    t->Open();
    return t;
  }

  // Inserts and posts a mail in folder 1; returns its key.
  int64_t AddMail(TMTable& mails, const std::string& subject) {
    mails.Insert();
    mails.FieldByName(fld::Folder).SetAsInteger(kInFolderKey);
    mails.FieldByName(fld::Subject).SetAsString(subject);
    mails.Post();
    return mails.RecKey();
  }

  TTempDir tmp;
  std::unique_ptr<TStoreDb> db;
};

}  // namespace velmor::test
