// The attachments of a stored mail as the preview, the mail viewer and the
// editor list them, and what can be done with one: read its bytes wherever
// they are kept, save it to a file, prepare it for opening.
//
// Where the bytes are is the record's Status (store/RecordFields.h):
// in Stream (0), nowhere (1), in Stream and saved to FullPath (2), only in
// the file FullPath (3), a file of the user's attached by reference (4).
// Readers take a status 2 record whose file is missing as status 0 and a
// status 3 or 4 record whose file is missing as status 1.
//
// Threads: the caller's; the table belongs to the caller's data thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

class TMTable;

struct TAttachmentItem {
  std::string fileName;
  int64_t size = 0;        // bytes, as readers take them (0 when gone)
  std::string fullPath;    // the file that holds the bytes or a copy
  int status = 0;          // TAttachmentStatus, as readers take it
  int64_t msgKey = -1;     // the mail; negative for an item not stored yet
  int64_t attachKey = -1;
  std::string contentId;
};

// The attachments of the mail msgKey in key order. A vCard (".vcf", any case)
// is left out unless vcardIsAtt.
std::vector<TAttachmentItem> LoadAttachmentItems(TMTable& attachments, int64_t msgKey, bool vcardIsAtt);

// The bytes of the current attachment record, or nullopt when it has none
// (status 1 or unknown). A status 3 or 4 record reads its file; a missing or
// unreadable file (or one over 1 GiB) gives empty data.
std::optional<std::string> CurrentAttachmentBytes(TMTable& attachments);

// The bytes of the attachment (msgKey, attachKey): nullopt when the record is
// missing or holds no bytes.
std::optional<std::string> AttachmentBytes(TMTable& attachments, int64_t msgKey, int64_t attachKey);

// The size column: whole kilobytes + 1 followed by "KB" ("0KB" for 0 bytes;
// 1023 bytes give "1KB", 1024 bytes "2KB").
std::string AttachmentSizeText(int64_t size);

// The details column: "Deleted", "Saved to PATH", "Moved to PATH",
// "Located at PATH", "Will load from other EMail" or "".
std::string AttachmentDetails(const TAttachmentItem& item);

// True when the extension of fileName (from its last ".") is one of the
// comma-separated entries of warnList (trimmed, with a leading ".", any case).
// A name without an extension passes.
bool NeedsLaunchWarning(std::string_view fileName, std::string_view warnList);

// Questions the caller answers (true for Yes).
struct TAttachmentQuestions {
  // "%s already exists. Replace this file ?" with the file name.
  std::function<bool(const std::string& fileName)> replaceFile;
  // The warning before opening a file of a dangerous type.
  std::function<bool()> launchDangerous;
};

// The warning text asked before opening a dangerous type.
extern const char* const kLaunchWarningText;

// Writes the attachment's bytes into directory under name (trimmed; the
// item's file name when empty; made safe, never a path). An existing file is
// replaced only after questions.replaceFile. The item and its record get
// status 2 and FullPath = the written file. Returns the path, or nullopt when
// nothing was written (no stored mail, no record, or No). Raises EVelmor
// "%s is no longer available." when the bytes are gone, and std::system_error
// when the file cannot be written.
std::optional<std::string> SaveAttachmentTo(TMTable& attachments, TAttachmentItem& item, const std::string& directory,
                                            const std::string& name, const TAttachmentQuestions& questions);

// The file to open for the item, writing it first where the bytes are only
// in the store (into launchDir, or beside its old copy). nullopt when the
// user said No. Raises EVelmor with the texts "%s is no longer available."
// and "Attachments which will be loaded from another EMail can not be
// launched before the EMail is saved.".
std::optional<std::string> PrepareAttachmentLaunch(TMTable& attachments, TAttachmentItem& item,
                                                   const std::string& launchDir, std::string_view warnList,
                                                   const TAttachmentQuestions& questions);

// "Delete attachment": clears the bytes the store keeps for the item. Status
// 0 becomes 1 (nothing left) and status 2 becomes 3 (the saved file is then
// its only home); other statuses keep the record as it is. The item follows
// the record. False when the record is missing.
bool RemoveAttachmentData(TMTable& attachments, TAttachmentItem& item);

}  // namespace velmor
