// The eight analysis steps (see RepairFunctions.h for their common frame).
//
// Every step walks the store in memory (keys and links read once) and
// writes only the records it changes, each step in one transaction, so a
// step that fails or is canceled part-way leaves the store as it was before
// that step. Walks over folder and thread links keep visited sets: a loop in
// a damaged store ends the walk, it never recurses.
#pragma once

#include "maintenance/RepairFunctions.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace velmor {

// A step that works through one connection, opened in Prepare.
class TRepairStoreStep : public TRepairFunctions {
public:
  using TRepairFunctions::TRepairFunctions;

protected:
  void OpenStore() { db_ = context_.Open(); }
  void Cleanup() override { db_.reset(); }
  TStoreDb& Db() { return *db_; }
  std::unique_ptr<TStoreDb> db_;
};

// 1: the file's structure. integrity_check; indexes that are missing are
// created again and broken ones rebuilt (REINDEX); a file that is still not
// sound is salvaged row by row into a fresh file with the same key, which
// replaces it (see StoreSalvage.h).
class TRepairLowLevel final : public TRepairFunctions {
public:
  explicit TRepairLowLevel(TRepairContext& c) : TRepairFunctions(c, "Analyzing structural integrity", 10, false) {}

protected:
  void Prepare() override { ItemCount = 300; }
  void Process() override;
  void Cleanup() override {}
};

// 2: the mail-folder tree. Folder 1 exists and is the root (ParentKey 0);
// every other mail folder hangs below an existing mail folder, and a chain of
// parents that loops is cut and hung below folder 1.
class TRepairFolders final : public TRepairStoreStep {
public:
  explicit TRepairFolders(TRepairContext& c) : TRepairStoreStep(c, "Analyzing folders", 5, true) {}

protected:
  void Prepare() override;
  void Process() override;
};

// 3: bins, contacts and rules folders whose owning mail folder is gone: their
// contents move to the kind's main folder (2, 3, 4) and the folder goes. The
// main folders themselves are kept, owned by folder 1.
class TRepairSupportFolders final : public TRepairStoreStep {
public:
  explicit TRepairSupportFolders(TRepairContext& c) : TRepairStoreStep(c, "Analyzing support folders", 5, true) {}

protected:
  void Prepare() override;
  void Process() override;
};

// 4: mail whose folder is gone, whose thread parent is gone or itself, or
// whose thread parents loop, becomes a thread top in the main bin.
class TRepairOrphans final : public TRepairStoreStep {
public:
  explicit TRepairOrphans(TRepairContext& c) : TRepairStoreStep(c, "Scanning for unconnected EMail", 40, true) {}

protected:
  void Prepare() override;
  void Process() override;
};

// 5: every mail's derived fields: the folder of its thread top, the
// attachment flag, the thread checksums and the priority; and every folder's
// own unread counter.
class TRepairMail final : public TRepairStoreStep {
public:
  explicit TRepairMail(TRepairContext& c) : TRepairStoreStep(c, "Analyzing EMail", 25, true) {}

protected:
  void Prepare() override;
  void Process() override;
};

// 6: every mail folder's counter of the unread mail below it.
class TRepairUnreadFolders final : public TRepairStoreStep {
public:
  explicit TRepairUnreadFolders(TRepairContext& c) : TRepairStoreStep(c, "Realigning folders", 5, true) {}

protected:
  void Prepare() override;
  void Process() override;
};

// 7: attachment records whose mail is gone are deleted.
class TRepairAttachments final : public TRepairStoreStep {
public:
  explicit TRepairAttachments(TRepairContext& c) : TRepairStoreStep(c, "Analyzing attachments", 5, true) {}

protected:
  void Prepare() override;
  void Process() override;
};

// 8: compaction (VACUUM) and fresh planner statistics (ANALYZE). Both are
// transactions of the engine: a crash part-way leaves the store as before.
class TRepairOptimize final : public TRepairStoreStep {
public:
  explicit TRepairOptimize(TRepairContext& c) : TRepairStoreStep(c, "Optimizing internal structures", 5, false) {}

protected:
  void Prepare() override;
  void Process() override;
};

}  // namespace velmor
