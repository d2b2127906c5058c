// The logical fields of every record type, declared on a table object. Each
// function adds the fields of one record type (physical columns are fields
// already).
#pragma once

#include "store/MTable.h"

#include <optional>
#include <string>

namespace velmor {

// One logical field as a record set declares it (AddFieldDef): its class,
// name, and what the class needs: the tag of packed and split fields, the
// short column and its size of split texts, the base column and bit (or shift
// and width) of bit fields, the memo column of huge texts.
enum class TMFieldClass { String, Integer, Boolean, Blob, CompString, SplitString, Bit, BitRange, HugeString };
struct TMFieldDef {
  TMFieldClass fieldClass = TMFieldClass::String;
  std::string name;
  int width = 0;       // BitRange
  int shiftOrBit = 0;  // Bit: the bit; BitRange: the shift
  size_t size = 0;     // SplitString: the short column's size
  uint8_t tag = 0;     // packed and split fields
  std::string baseField;  // SplitString, Bit, BitRange, HugeString
};
// Declares def on the table.
void DeclareField(TMTable& table, const TMFieldDef& def);

// Mail (Mail.dat, RecType 0).
void DeclareMailFields(TMTable& table);

// Which folder fields a folder table declares.
enum class TFolderFieldSet {
  MailFolders,  // RecType 0: keywords, moving and default options
  OtherFolders, // RecType 1..3: EmptyTrash, and SortOrder/SortDesc as packed fields
  DataThread,   // RecType 0..3 through the data threads: the mail-folder fields
                // plus the packed SortOrder, SortDesc and StoredSortOrder
};
void DeclareFolderFields(TMTable& table, TFolderFieldSet set);

void DeclareContactFields(TMTable& table);
// Rules; listOnly declares only the fields that lists show (no rule slots).
void DeclareRuleFields(TMTable& table, bool listOnly = false);
void DeclareAccountFields(TMTable& table);
void DeclareTabFields(TMTable& table);
void DeclareSystemFields(TMTable& table);
// Attachments (Attachments.dat): Status (Flags bits 0..2) and FullPath.
void DeclareAttachmentFields(TMTable& table);

// Attachment Status values: where the bytes are.
enum TAttachmentStatus : int {
  asInStream = 0,
  asNowhere = 1,
  asStreamAndFile = 2,
  asFileOnly = 3,
  asFileReference = 4,
};

// MoveToFolder of the current mail folder, or nullopt for "none". Stores
// written before use the key -1 for none, and a missing tag reads 0: both are
// none, as is any key below 1.
std::optional<int64_t> MoveToFolderKey(TMTable& folders);

}  // namespace velmor
