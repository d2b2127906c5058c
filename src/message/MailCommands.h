// The commands on mail that the main window and velmorctl run: delete into
// the bin or for good, move with the replies, mark read or unread, and the
// walk of a folder's threads top-down.
//
// Each command first checks every key it is given (and the target folder);
// a key that names no mail, or a rule the command must keep, raises EVelmor
// before anything changes. Then it makes all its changes in one change of the
// record set's data thread (one transaction): when anything fails, nothing
// was changed and no notification is sent.
//
// A mail whose thread top is among the keys goes with that top, once
// (record-set selection semantics); replies always move with their mail.
//
// Threads: on the data thread's thread, as the record set.
#pragma once

#include "store/DataTree.h"
#include "store/FolderTree.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velmor {

enum class TDeleteMode {
  IntoBin,  // into the bin of each mail's folder (GetTrashCan)
  ForGood,  // deleted with its replies and attachments
};

// Deletes mail. The bin rule: mail that lies in a bin already is deleted only
// for good; IntoBin refuses it (EVelmor) and changes nothing.
void DeleteMail(TMDataTree& mails, const std::vector<int64_t>& keys, TDeleteMode mode);

// Moves mail with its replies into a mail folder or a bin, each mail becoming
// a thread top there. EVelmor when the folder is no mail folder or bin.
void MoveMail(TMDataTree& mails, const std::vector<int64_t>& keys, int64_t folder);

// Marks mail read (unread false) or unread.
void MarkMail(TMDataTree& mails, const std::vector<int64_t>& keys, bool unread);

// Walks the threads of the tree's folder: each top-level record in the
// folder's order, then its replies depth first (children in the tree's
// order). row is called with the record current in the tree and its depth
// (0 for thread tops). ETreeOutOfSynch for a thread deeper than
// kMaxThreadDepth.
void WalkThreads(TMFolderTree& tree, const std::function<void(int depth)>& row);

}  // namespace velmor
