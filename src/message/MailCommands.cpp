#include "message/MailCommands.h"

#include "platform/EVelmor.h"
#include "store/DataThread.h"
#include "store/FolderMail.h"
#include "store/StoreFolders.h"
#include "store/FieldNames.h"

#include <exception>
#include <string>

namespace velmor {

namespace {

// Every key must name a mail of the set; checked before anything changes.
void CheckKeys(TMDataTree& mails, const std::vector<int64_t>& keys, const char* method, const char* nothing) {
  if (keys.empty()) throw EVelmor("No mail given", nothing, method);
  for (int64_t k : keys)
    if (!mails.Locate(k)) throw EVelmor("No such mail: " + std::to_string(k), nothing, method, mails.Name(), false, 0, std::to_string(k));
}

// One change of the data thread around body, with the keys as the set's
// selection. When the change fails, the selection is dropped and the current
// record read again (the rolled-back write left the set's copy behind).
template <class F>
void RunCommand(TMDataTree& mails, const std::vector<int64_t>& keys, F&& body) {
  struct TCleanUp {
    TMDataTree& mails;
    int exceptions = std::uncaught_exceptions();
    ~TCleanUp() {
      mails.ClearSelection();
      if (std::uncaught_exceptions() > exceptions) mails.Refresh();
    }
  } cleanUp{mails};
  mails.ClearSelection();
  for (int64_t k : keys) mails.AddSelected(k);
  TMDataThread::TMChange change(*mails.DataThread());
  body();
  change.Commit();
}

}  // namespace

void DeleteMail(TMDataTree& mails, const std::vector<int64_t>& keys, TDeleteMode mode) {
  static const char* const kNothing = "Nothing was deleted.";
  CheckKeys(mails, keys, "DeleteMail", kNothing);
  TStoreDb& db = mails.DataThread()->Db();
  if (mode == TDeleteMode::IntoBin) {
    for (int64_t k : keys) {
      mails.Locate(k);
      if (MailFolderKindOf(db, mails.GetFolderKey()) == TMailFolderKind::Bin)
        throw EVelmor("Mail " + std::to_string(k) + " is in a bin already",
                      "Mail in a bin can only be deleted for good. Nothing was deleted.", "DeleteMail", mails.Name(),
                      false, 0, std::to_string(k));
      GetTrashCan(db, mails.GetFolderKey());  // a damaged folder tree stops the command here
    }
  }
  RunCommand(mails, keys, [&] {
    if (mode == TDeleteMode::ForGood) {
      mails.DeleteSelected();
      return;
    }
    // Each mail goes into the bin of its own folder; a reply whose thread top
    // is selected goes with the top.
    for (int64_t k : keys) {
      if (!mails.IsSelected(k) || !mails.Locate(k)) continue;
      mails.MoveToFolder(GetTrashCan(db, mails.GetFolderKey()));
    }
  });
}

void MoveMail(TMDataTree& mails, const std::vector<int64_t>& keys, int64_t folder) {
  static const char* const kNothing = "Nothing was moved.";
  if (!MailFolderKindOf(mails.DataThread()->Db(), folder))
    throw EVelmor("No such mail folder or bin: " + std::to_string(folder), kNothing, "MoveMail", mails.Name(), false,
                  0, std::to_string(folder));
  CheckKeys(mails, keys, "MoveMail", kNothing);
  RunCommand(mails, keys, [&] { mails.MoveSelectedToFolder(folder); });
}

void MarkMail(TMDataTree& mails, const std::vector<int64_t>& keys, bool unread) {
  CheckKeys(mails, keys, "MarkMail", "Nothing was marked.");
  RunCommand(mails, keys, [&] {
    for (int64_t k : keys) {
      if (!mails.Locate(k)) throw EStoreError("The mail is gone", "MarkMail");
      if (mails.FieldByName(fld::Unread).AsBoolean() == unread) continue;
      mails.Edit();
      mails.FieldByName(fld::Unread).SetAsBoolean(unread);
      mails.Post();
    }
  });
}

void WalkThreads(TMFolderTree& tree, const std::function<void(int depth)>& row) {
  // An explicit stack of the replies still to visit per level, so a deep
  // thread cannot exhaust the call stack.
  struct TLevel {
    int64_t parent;
    std::vector<int64_t> kids;
    size_t next = 0;
  };
  auto childrenOf = [&](int64_t parent) {
    TLevel level{parent, {}};
    for (tree.ApplyChildRange(parent); !tree.IsEof(); tree.Next()) level.kids.push_back(tree.GetRecKey());
    return level;
  };
  std::vector<int64_t> tops;
  for (tree.FirstTop(); !tree.IsEof(); tree.NextTop()) tops.push_back(tree.GetRecKey());
  for (int64_t top : tops) {
    if (!tree.LocateTop(top)) continue;  // gone meanwhile
    row(0);
    std::vector<TLevel> stack;
    stack.push_back(childrenOf(top));
    while (!stack.empty()) {
      TLevel& level = stack.back();
      if (level.next >= level.kids.size()) {
        stack.pop_back();
        continue;
      }
      const int64_t kid = level.kids[level.next++];
      tree.ApplyChildRange(level.parent);
      if (!tree.LocateChild(kid)) continue;
      const int depth = static_cast<int>(stack.size());
      row(depth);
      if (depth >= kMaxThreadDepth) throw ETreeOutOfSynch("WalkThreads", tree.Name());
      stack.push_back(childrenOf(kid));
    }
  }
}

}  // namespace velmor
