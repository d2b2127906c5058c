// A store and the data module created once per test suite (opening derives
// keys slowly), with a raw-message store over the module's TblEMail.
// Each test makes its own folders, so tests of a suite do not see each
// other's mail.
#pragma once

#include "app/CfgSections.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/DataCenter.h"
#include "message/MessageStore.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"
#include "store/FieldNames.h"

#include <memory>
#include <string>
#include <vector>

namespace velmor::test {

class MailSessionFixture : public ::testing::Test {
protected:
  static constexpr const char* kOwnAddress = "me@example.org";

  // What the data module needs, kept for the suite's life.
  struct TModule {
    explicit TModule(const std::string& dir) : ini(dir + "/Velmor.ini"), cfg(ini) {}
    TQueueDispatcher gui;
    TMDataCenter center{gui};
    TFixedKeyProvider keys{MakeStoreKey("")};
    TIniFile ini;
    TCfgRR cfg;
    std::unique_ptr<TDBI> dbi;
  };

  static void SetUpTestSuite() {
    tmp_ = new TTempDir();
    std::string dir = tmp_->Path() + "/data";
    module_ = new TModule(tmp_->Path());
    CreateStoreTables(dir, module_->keys);
    module_->dbi = std::make_unique<TDBI>(module_->center, module_->gui, module_->keys, module_->cfg);
    ASSERT_EQ(module_->dbi->Open(dir), TDBI::TOpenResult::Opened);
    CreateSystemRecords(Db());
    TMTable& accounts = *Dbi().Main.tblEMailAccounts;
    accounts.Insert();
    accounts.FieldByName(fld::EMailAccount).SetAsString(std::string(" ME@Example.org "));
    accounts.Post();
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
  void SetUp() override {
    store = std::make_unique<TMessageStore>(Mails(), *Dbi().Main.tblAttachments, ReadAccountAddresses(Db()));
  }

  static TDBI& Dbi() { return *module_->dbi; }
  static TMDataSet& Mails() { return Dbi().TblEMail; }
  // Delivers the notifications sent so far (the folder counters follow them).
  static void Pump() { module_->gui.Pump(); }
  // The session's GUI thread (the test's own), for background workers.
  static TQueueDispatcher& Gui() { return module_->gui; }
  static TStoreDb& Db() { return Dbi().DTMain.Db(); }
  static const TTempDir& Tmp() { return *tmp_; }
  static int64_t NewFolder(const std::string& name) { return CreateMailFolder(Db(), name, kInFolderKey); }

  // The stored mail with this key, positioned in the session's mail set.
  TMDataSet& Mail(int64_t key) {
    EXPECT_TRUE(Mails().Locate(key)) << key;
    return Mails();
  }
  std::string Field(int64_t key, const char* name) { return Mail(key).FieldByName(name).AsString(); }

  struct TStoredAttachment {
    int64_t attachKey;
    std::string contentId, fileName, data;
    int64_t status;
    bool operator==(const TStoredAttachment&) const = default;
  };
  std::vector<TStoredAttachment> Attachments(int64_t key) {
    TMTable& t = *Dbi().Main.tblAttachments;
    t.SetFilter(fld::MsgKey, key);
    t.First();
    std::vector<TStoredAttachment> out;
    for (; !t.Eof(); t.Next())
      out.push_back({t.FieldByName(fld::AttachKey).AsInteger(), t.FieldByName(fld::ContentID).AsString(),
                     t.FieldByName(fld::FileName).AsString(), t.FieldByName(fld::Stream).AsString(),
                     t.FieldByName(fld::Status).AsInteger()});
    t.ClearFilter();
    return out;
  }

  std::unique_ptr<TMessageStore> store;

private:
  static inline TTempDir* tmp_ = nullptr;
  static inline TModule* module_ = nullptr;
};

}  // namespace velmor::test
