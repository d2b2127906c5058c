// The commands on folders that the folder tree and the folder bar run:
// placing a folder among its siblings (the SortOrder arithmetic), inserting,
// renaming, moving and deleting folders, emptying bins, and the folder bar's
// records (RecType 81: Integer0 the folder, SortOrder the position).
//
// Positions: siblings are shown largest SortOrder first. A folder placed
// between two siblings takes the value halfway between theirs; at the front
// the bound above is the top value, at the end the bound below is 0, and
// neither bound is ever given to a folder, so there is always room at both
// ends. When the neighbours leave no integer between them, the whole list is
// spread evenly inside the bounds first. All arithmetic is 64-bit, and the
// values stay below the top (2147483647 for folders, 0x7FFFFFF0 for the
// folder bar), so they fit the 32-bit fields other programs read.
//
// Mail is always deleted through the mail commands (DeleteMail), so the
// change notifications and the unread counters follow.
//
// Threads: the GUI thread, on the main data thread's connection.
#pragma once

#include "store/DataTree.h"
#include "store/StoreDb.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmor {

inline constexpr int64_t kFolderSortTop = 2147483647;
inline constexpr int64_t kFolderBarSortTop = 0x7FFFFFF0;
inline constexpr const char* kNewFolderName = "New folder";
inline constexpr const char* kSystemFolderText = "This is a systemfolder, which cannot be deleted.";

// The SortOrder values of a list after inserting one entry at position
// (0 = the front) into siblings (their current values, in shown order,
// without the inserted entry). The result has siblings.size() + 1 values in
// the new shown order, strictly decreasing around the inserted entry and
// strictly inside (0, top). Only the inserted value differs from the given
// ones unless the neighbours left no room (then every value is new).
// EVelmor when the list is too long to spread below top.
std::vector<int64_t> SortOrdersWithInsert(const std::vector<int64_t>& siblings, size_t position, int64_t top);

// count values evenly spread strictly inside (0, top), largest first.
std::vector<int64_t> SpreadSortOrders(size_t count, int64_t top);

// The mail sub-folders of parent in shown order (SortOrder largest first,
// then RecKey).
std::vector<int64_t> MailSubFolders(TStoreDb& db, int64_t parent);

// "Insert new folder": a mail folder below parent named name, with
// DontAddToRR, MoveSendMail, MoveToFolder and DefAccount of the parent,
// placed as its first sub-folder. Returns its key. EVelmor when parent is no
// mail folder.
int64_t InsertMailFolder(TStoreDb& db, int64_t parent, const std::string& name = kNewFolderName);

// Stores a folder's name. ETreeOutOfSynch ("DoAfterEditing") when there is no
// such folder; EVelmor for an empty name.
void RenameFolder(TStoreDb& db, int64_t folder, const std::string& name);

// Whether folder may be moved below newParent: a mail folder other than the
// root onto a mail folder that is neither the folder nor below it.
bool CanMoveFolder(TStoreDb& db, int64_t folder, int64_t newParent);

// Moves mail folder `folder` below newParent at position among newParent's
// mail sub-folders (shown order without the folder itself; past the end =
// last). Its own bin, contacts and rules folders go with it. EVelmor when
// CanMoveFolder says no.
void MoveFolder(TStoreDb& db, int64_t folder, int64_t newParent, size_t position);

// Stores whether the folder's node is expanded (bit FolderExpanded of its
// Flags). Nothing happens for a folder that does not exist.
void SetFolderExpanded(TStoreDb& db, int64_t folder, bool expanded);

// Whether the folder is one of the system folders (1 to 4).
bool IsSystemFolder(int64_t folder);

// "Delete folder": a bin loses its mail for good and then its record; a
// contacts or rules folder its contacts or rules and then its record; a mail
// folder is deleted depth first (each sub-folder, then its own bins, contacts
// and rules folders, then its mail for good, then its record). EVelmor with
// kSystemFolderText for a system folder. mails: the mail set of the same
// connection (the data module's TblEMail). Each folder's contents and then
// its record go in changes of their own: a failure stops the deletion, and
// what was deleted until then stays deleted (a record never goes before its
// contents).
void DeleteFolder(TMDataTree& mails, int64_t folder);

// "Empty bin": every mail of the bin deleted for good; returns how many
// thread tops and replies were named. EVelmor when folder is no bin.
size_t EmptyBin(TMDataTree& mails, int64_t bin);

// The bins whose EmptyTrash ("Empty contence on close") is set.
std::vector<int64_t> BinsEmptiedOnClose(TStoreDb& db);
// Empties each of them without a question (the main window closing).
void EmptyBinsOnClose(TMDataTree& mails);

// The folder bar.
struct TFolderBarTab {
  int64_t recKey = 0;
  int64_t folder = 0;
  bool operator==(const TFolderBarTab&) const = default;
};
// The tabs in bar order (SortOrder largest first); a tab whose folder no
// longer exists is deleted from the store on the way.
std::vector<TFolderBarTab> LoadFolderBar(TStoreDb& db);
// Adds a tab for folder at position of the bar (past the end = last), unless
// the folder has one. Returns the tab's key (the existing one when it had).
int64_t AddToFolderBar(TStoreDb& db, int64_t folder, size_t position);
void RemoveFromFolderBar(TStoreDb& db, int64_t tab);
// Replaces every tab by one per folder, in this order (the folder bar
// dialog's OK; a folder may appear twice).
void StoreFolderBar(TStoreDb& db, const std::vector<int64_t>& folders);

}  // namespace velmor
