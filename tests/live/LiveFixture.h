// A fresh store with a main data thread as the GUI's: notifications go through
// a queue the test pumps, are recorded, and reach the main data thread (the
// folder counters move inside each change). Two mail folders A and B exist.
#pragma once

#include "platform/GuiDispatcher.h"
#include "store/DataCenter.h"
#include "store/DataThread.h"
#include "store/FolderCounters.h"
#include "store/FolderTree.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"

#include <memory>
#include <vector>

namespace velmor::test {

// Records every notification that reaches the GUI thread, then passes it on.
class TRecordingTarget final : public IMNotifyTarget {
public:
  explicit TRecordingTarget(IMNotifyTarget& next) : next_(next) {}
  void Dispatch(const TMDNotifyRec& rec) override {
    seen.push_back(rec);
    next_.Dispatch(rec);
  }
  std::vector<TMDNotifyRec> seen;

private:
  IMNotifyTarget& next_;
};

// A list that records what its record set passes on.
class TRecordingLink final : public IMDataLink {
public:
  void DataNotify(const TMDNotifyRec& rec) override { seen.push_back(rec); }
  std::vector<TMDNotifyRec> seen;
};

class LiveFixture : public ::testing::Test {
protected:
  void SetUp() override {
    TFixedKeyProvider create(MakeStoreKey(""));
    CreateStoreTables(Dir(), create);
    main = MakeThread("DTMain");
    main->SetActive(true);
    CreateSystemRecords(main->Db());
    folderA = CreateMailFolder(main->Db(), "A", kInFolderKey);
    folderB = CreateMailFolder(main->Db(), "B", folderA);
    binA = CreateBinFolder(main->Db(), "Bin of A", folderA);
    recorder = std::make_unique<TRecordingTarget>(*main);
    center.SetMainThread(recorder.get());
    tree = MakeMailTree(*main, "TblFolEMail", folderA);
  }

  void TearDown() override { center.SetMainThread(nullptr); }

  std::string Dir() const { return tmp.Path() + "/data"; }

  std::unique_ptr<TMDataThread> MakeThread(const std::string& name) {
    auto t = std::make_unique<TMDataThread>(center, name);
    t->SetDirectory(Dir());
    t->SetPasswordProvider(&keys);
    return t;
  }

  static std::unique_ptr<TMFolderTree> MakeMailTree(TMDataThread& thread, const std::string& name, int64_t folder) {
    auto s = std::make_unique<TMFolderTree>(name);
    s->SetDataThread(&thread);
    s->SetTableType(TMTableType::mttEMail);
    s->SetRecType(rtMail);
    s->SetHasUnreadStatus(true);
    s->SetFieldDeclaration(DeclareMailFields);
    s->SetFolderKeyOnly(folder);
    s->SetActive(true);
    return s;
  }

  // Posts a new mail into the set's folder; returns its key.
  static int64_t AddMail(TMDataSet& set, const std::string& subject, bool unread = false, int64_t parent = 0,
                         double created = 0) {
    set.Insert();
    set.FieldByName("Subject").SetAsString(subject);
    set.FieldByName("Unread").SetAsBoolean(unread);
    set.FieldByName("CreateDateTime").SetAsFloat(created);
    if (parent) set.SetParentKey(parent);
    set.Post();
    return set.GetRecKey();
  }

  // Pumps the GUI queue and returns what arrived since the last call.
  std::vector<TMDNotifyRec> Drain() {
    gui.Pump();
    std::vector<TMDNotifyRec> out;
    out.swap(recorder->seen);
    return out;
  }

  void ExpectCountersExact() {
    gui.Pump();
    EXPECT_EQ(StoredFolderCounters(main->Db()), CountFolderUnread(main->Db()));
  }

  TTempDir tmp;
  TQueueDispatcher gui;
  TMDataCenter center{gui};
  TFixedKeyProvider keys{MakeStoreKey("")};
  std::unique_ptr<TMDataThread> main;
  std::unique_ptr<TRecordingTarget> recorder;
  std::unique_ptr<TMFolderTree> tree;
  int64_t folderA = 0, folderB = 0, binA = 0;
};

// Kinds of a notification list, for compact expectations.
inline std::vector<int> Kinds(const std::vector<TMDNotifyRec>& recs) {
  std::vector<int> out;
  for (const TMDNotifyRec& r : recs) out.push_back(static_cast<int>(r.kind));
  return out;
}

}  // namespace velmor::test
