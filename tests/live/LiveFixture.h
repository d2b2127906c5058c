// A fresh store with a main data thread as the GUI's: notifications go through
// a queue the test pumps, are recorded, and reach the main data thread (the
// folder counters move inside each change). Two mail folders A and B exist.
#pragma once

#include "platform/GuiDispatcher.h"
#include "store/DataCenter.h"
#include "store/DataThread.h"
#include "store/FolderCounters.h"
#include "store/FieldNames.h"
#include "store/FolderTree.h"
#include "store/MemTree.h"
#include "store/RecordFields.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "store/StoreSchema.h"
#include "support/TestSupport.h"

#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace velmor {

// Notification kinds by name in test failures.
inline void PrintTo(TMDNotifyKind kind, std::ostream* os) {
  static const char* const kNames[] = {"mnkRefresh", "mnkInserted", "mnkRemoved",   "mnkChanged",    "mnkUnread",
                                       "mnkMoved",   "mnkReload",   "mnkViewAdded", "mnkViewRemoved"};
  const auto i = static_cast<size_t>(kind);
  *os << (i < std::size(kNames) ? kNames[i] : "mnk?");
}

}  // namespace velmor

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
    set.FieldByName(fld::Subject).SetAsString(subject);
    set.FieldByName(fld::Unread).SetAsBoolean(unread);
    set.FieldByName(fld::CreateDateTime).SetAsFloat(created);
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
using TKinds = std::vector<TMDNotifyKind>;
inline TKinds Kinds(const std::vector<TMDNotifyRec>& recs) {
  TKinds out;
  for (const TMDNotifyRec& r : recs) out.push_back(r.kind);
  return out;
}

// The record sets whose walking and whose notifications for changes of a
// mail are meant to agree, for typed tests: the folder tree of folder A
// itself, and an in-memory view (the Recently Received list's class) whose
// entries are the same mails, added in the order they were created.
struct TFolderTreeUnderTest {
  static TMFolderTree& Make(TMFolderTree& tree, std::unique_ptr<TMFolderTree>&) { return tree; }
  static void Include(TMFolderTree&, int64_t, double) {}
};

struct TMemTreeUnderTest {
  static TMFolderTree& Make(TMFolderTree& tree, std::unique_ptr<TMFolderTree>& owner) {
    auto view = std::make_unique<TMMemTree>("TblRREMail");
    view->SetDataThread(tree.DataThread());
    view->SetTableType(TMTableType::mttEMail);
    view->SetRecType(rtMail);
    view->SetFieldDeclaration(DeclareMailFields);
    view->SetFolderKeyOnly(kRecentlyReceivedFolder);
    view->SetActive(true);
    TMFolderTree& ref = *view;
    owner = std::move(view);
    return ref;
  }
  // Lists the mail key, added at the time created (the natural order is the
  // most recently added first, as the folder's is the newest first).
  static void Include(TMFolderTree& set, int64_t key, double created) {
    auto& view = static_cast<TMMemTree&>(set);
    view.Insert();
    ASSERT_TRUE(view.SetEntryKey(key));
    view.FieldByName(fld::RRAdded).SetAsFloat(created);
    view.Post();
  }
};

// A fixture over one of the sets above: `set` lists the mails AddListed stores.
template <class TUnderTest>
class SetKindFixture : public LiveFixture {
protected:
  void SetUp() override {
    LiveFixture::SetUp();
    set = &TUnderTest::Make(*tree, owned);
  }
  // Stores a mail in folder A and lists it in the set; pumps what it sent.
  int64_t AddListed(const std::string& subject, bool unread, double created) {
    const int64_t key = AddMail(*tree, subject, unread, 0, created);
    TUnderTest::Include(*set, key, created);
    Drain();
    return key;
  }
  TMFolderTree* set = nullptr;
  std::unique_ptr<TMFolderTree> owned;  // the view, when the set is one
};

using SetKinds = ::testing::Types<TFolderTreeUnderTest, TMemTreeUnderTest>;

struct SetKindNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, TFolderTreeUnderTest> ? "FolderTree" : "MemTree";
  }
};

}  // namespace velmor::test
