// A store with the data module opened once per test suite (opening derives
// keys slowly), the process-wide account list over the GUI's account table,
// and helpers to add accounts and mail to send. Tests make their own
// accounts and folders, so the tests of a suite do not see each other's.
#pragma once

#include "app/CfgSections.h"
#include "comm/Account.h"
#include "comm/AccountOutbox.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "store/FieldNames.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>

namespace velmor::test {

class AccountFixture : public ::testing::Test {
protected:
  struct TModule {
    explicit TModule(const std::string& dir) : ini(dir + "/Velmor.ini"), cfg(ini) {}
    TQueueDispatcher gui;
    TMDataCenter center{gui};
    TFixedKeyProvider keys{MakeStoreKey("")};
    TIniFile ini;
    TCfgRR cfg;
    std::unique_ptr<TDBI> dbi;
    std::unique_ptr<TGuiAccountWriter> writer;
    std::unique_ptr<TAccountList> accounts;
  };

  static void SetUpTestSuite() {
    tmp_ = new TTempDir();
    dir_ = tmp_->Path() + "/data";
    module_ = new TModule(tmp_->Path());
    CreateStoreTables(dir_, module_->keys);
    module_->dbi = std::make_unique<TDBI>(module_->center, module_->gui, module_->keys, module_->cfg);
    ASSERT_EQ(module_->dbi->Open(dir_), TDBI::TOpenResult::Opened);
    CreateSystemRecords(Db());
    DeclareAccountCommFields(AccountTable());
    module_->writer = std::make_unique<TGuiAccountWriter>(module_->gui, AccountTable());
    module_->accounts = std::make_unique<TAccountList>(*module_->writer);
  }
  static void TearDownTestSuite() {
    if (module_ && module_->dbi) {
      module_->gui.Pump();
      module_->dbi->Close();
    }
    delete module_;
    module_ = nullptr;
    delete tmp_;
    tmp_ = nullptr;
  }

  static TDBI& Dbi() { return *module_->dbi; }
  static TStoreDb& Db() { return Dbi().DTMain.Db(); }
  static TQueueDispatcher& Gui() { return module_->gui; }
  static TMTable& AccountTable() { return *Dbi().Main.tblEMailAccounts; }
  static TAccountList& Accounts() { return *module_->accounts; }
  static IAccountRecordWriter& Writer() { return *module_->writer; }
  static const std::string& DataDir() { return dir_; }
  static const TTempDir& Tmp() { return *tmp_; }
  static void Pump() { module_->gui.Pump(); }
  static int64_t NewFolder(const std::string& name) { return CreateMailFolder(Db(), name, kInFolderKey); }

  // Adds an account row and reloads the list; returns the account object.
  static TAccountPtr AddAccount(TAccountSettings s) {
    TMTable& t = AccountTable();
    t.Insert();
    WriteAccountSettings(t, s);
    t.Post();
    const int64_t key = t.RecKey();
    Accounts().ReloadAccounts(t, false);
    return Accounts().FindByKey(key);
  }

  // The stored blob of an account field, read on a connection of its own
  // (what a restarted program would find).
  static std::string StoredBlob(int64_t recKey, const char* field) {
    TMTable t(Db(), TStoreFile::Support, rtAccount, rtAccount);
    DeclareAccountCommFields(t);
    t.OpenUnpositioned();
    if (!t.Locate(recKey)) return "<gone>";
    return t.FieldByName(field).AsString();
  }

  // A mail written for sending through account, in folder.
  static int64_t QueueMail(TEMailAccount& account, int64_t folder, const std::string& to,
                           const std::string& subject, bool draft = false) {
    TOutgoingMail m;
    m.Folder = folder;
    m.To = to;
    m.Subject = subject;
    m.Text = "Body of " + subject + "\r\n";
    m.Draft = draft;
    m.Attachments.push_back({"note.txt", "attached\r\n"});
    return StoreMailToSend(Dbi().TblEMail, *Dbi().Main.tblAttachments, account, m);
  }

private:
  static inline TTempDir* tmp_ = nullptr;
  static inline TModule* module_ = nullptr;
  static inline std::string dir_;
};

}  // namespace velmor::test
