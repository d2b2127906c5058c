// The data module over a fresh store, opened on the test thread as the GUI
// thread. Mail is stored in process through TblFolEMail.
#pragma once

#include "app/CfgSections.h"
#include "platform/GuiDispatcher.h"
#include "platform/IniFile.h"
#include "store/DBI.h"
#include "store/FolderCounters.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"
#include "store/FieldNames.h"

#include <memory>

namespace velmor::test {

class DbiFixture : public ::testing::Test {
protected:
  void SetUp() override {
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(Dir(), create);
    {
      TStoreDb db(Dir(), create);
      CreateSystemRecords(db);
    }
    OpenDbi();
  }

  void OpenDbi() {
    dbi = std::make_unique<TDBI>(center, gui, keys, cfg);
    ASSERT_EQ(dbi->Open(Dir()), TDBI::TOpenResult::Opened);
    folder = dbi->TblFolEMail.GetFolder() ? dbi->TblFolEMail.GetFolder() : 0;
  }

  std::string Dir() const { return tmp.Path() + "/data"; }

  // Stores a mail in folder f through TblFolEMail; returns its key.
  int64_t AddMail(int64_t f, const std::string& subject, bool unread = false, int64_t parent = 0) {
    TMFolderTree& s = dbi->TblFolEMail;
    if (s.GetFolder() != f) s.SetFolder(f);
    s.Insert();
    s.FieldByName(fld::Subject).SetAsString(subject);
    s.FieldByName(fld::Unread).SetAsBoolean(unread);
    if (parent) s.SetParentKey(parent);
    s.Post();
    return s.GetRecKey();
  }

  TTempDir tmp;
  TQueueDispatcher gui;
  TMDataCenter center{gui};
  TFixedKeyProvider keys{MakeStoreKey("")};
  TIniFile ini{tmp.File("Velmor.ini")};
  TCfgRR cfg{ini};
  std::unique_ptr<TDBI> dbi;
  int64_t folder = 0;
};

}  // namespace velmor::test
