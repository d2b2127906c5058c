/*
 * Lists and handles the attachment records of one stored mail through a TMTable that is filtered
 * on that mail's MsgKey. The Status column says where the bytes are; a check on whether FullPath
 * is a regular file lowers that status for readers. LoadAttachmentItems builds the listed items.
 * LocateAttachment puts the cursor on one record, and CurrentAttachmentBytes, the save path and
 * the remove path then read or edit that record. TMailFilter sets the filter for the length of
 * each call and clears it on every exit. The functions that write to the store also update the
 * caller's item so it matches the record.
 */
#include "message/AttachmentItems.h"

#include "mime/FileNames.h"
#include "platform/EVelmor.h"
#include "platform/Files.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"
#include "store/RecordFields.h"
#include "text/TextUtils.h"

#include <cstdio>
#include <sys/stat.h>

namespace velmor {

const char* const kLaunchWarningText =
    "The file you are about to launch is of a type which might damage your system.\r\n"
    "Make sure this file is save before proceeding.\r\n\r\n"
    "Are you sure you want to launch this file ?";

namespace {

// A file kept outside the store larger than this is not read back.
constexpr off_t kMaxAttachmentFile = off_t{1} << 30;

// The size of a regular file, or nullopt when there is none.
std::optional<int64_t> RegularFileSize(const std::string& path) {
  struct stat st {};
  // An empty path returns nullopt before stat is called; a directory or other non-regular file
  // counts as missing.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

// Keeps the table filtered on one mail while it lives.
class TMailFilter {
public:
  TMailFilter(TMTable& table, int64_t msgKey) : table_(table) {
    table_.SetFilter(fld::MsgKey, msgKey);
    // First puts the cursor on the mail's first record so callers can scan from there.
    table_.First();
  }
  // The destructor also runs when an exception leaves the scope, so the table is never left
  // filtered.
  ~TMailFilter() { table_.ClearFilter(); }
  TMailFilter(const TMailFilter&) = delete;
  TMailFilter& operator=(const TMailFilter&) = delete;

private:
  TMTable& table_;
};

bool LocateAttachment(TMTable& attachments, int64_t attachKey) {
  // Scans forward from the cursor. On a match the table stays on that record, and the following
  // reads and Edit/Post calls rely on that.
  for (; !attachments.Eof(); attachments.Next())
    if (attachments.FieldByName(fld::AttachKey).AsInteger() == attachKey) return true;
  return false;
}

[[noreturn]] void NoLongerAvailable(const std::string& name) {
  throw EVelmor(name + " is no longer available.", {}, "LaunchAttachment");
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The trailing slash is kept: "dir/a.txt" gives "dir/"; a bare name gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<TAttachmentItem> LoadAttachmentItems(TMTable& attachments, int64_t msgKey, bool vcardIsAtt) {
  std::vector<TAttachmentItem> items;
  TMailFilter filter(attachments, msgKey);
  for (; !attachments.Eof(); attachments.Next()) {
    TAttachmentItem item;
    item.fileName = attachments.FieldByName(fld::FileName).AsString();
    // vCards are dropped before any other field is read.
    if (!vcardIsAtt && IsVCardFileName(item.fileName)) continue;
    item.msgKey = msgKey;
    item.attachKey = attachments.FieldByName(fld::AttachKey).AsInteger();
    item.contentId = attachments.FieldByName(fld::ContentID).AsString();
    item.fullPath = attachments.FieldByName(fld::FullPath).AsString();
    item.status = static_cast<int>(attachments.FieldByName(fld::Status).AsInteger());
    switch (item.status) {
      case asInStream:
      case asStreamAndFile:
        // Status 0 and 2 take their size from the stored stream, even when a saved copy exists.
        item.size = static_cast<int64_t>(attachments.FieldByName(fld::Stream).AsString().size());
        // The lowered status applies only to the item; the record keeps status 2.
        if (item.status == asStreamAndFile && !RegularFileSize(item.fullPath)) item.status = asInStream;
        break;
      case asFileOnly:
      case asFileReference:
        if (auto size = RegularFileSize(item.fullPath)) {
          item.size = *size;
        } else {
          // The size stays 0 for an attachment whose file is gone.
          item.status = asNowhere;
        }
        break;
      default: break;
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<std::string> CurrentAttachmentBytes(TMTable& attachments) {
  const int64_t status = attachments.FieldByName(fld::Status).AsInteger();
  if (status == asInStream || status == asStreamAndFile) return attachments.FieldByName(fld::Stream).AsString();
  if (status != asFileOnly && status != asFileReference) return std::nullopt;
  const std::string path = attachments.FieldByName(fld::FullPath).AsString();
  std::string data;
  const auto size = RegularFileSize(path);
  // A missing, oversized or unreadable file gives empty data, not nullopt, so callers cannot tell
  // it apart from an empty file.
  if (!size || *size > kMaxAttachmentFile || !ReadWholeFile(path, data)) data.clear();
  return data;
}

std::optional<std::string> AttachmentBytes(TMTable& attachments, int64_t msgKey, int64_t attachKey) {
  TMailFilter filter(attachments, msgKey);
  if (!LocateAttachment(attachments, attachKey)) return std::nullopt;
  return CurrentAttachmentBytes(attachments);
}

std::string AttachmentSizeText(int64_t size) {
  // Example: 2048 bytes gives 2048 / 1024 + 1 = 3, so "3KB"; a negative size shows as "0KB".
  return std::to_string(size <= 0 ? 0 : size / 1024 + 1) + "KB";
}

std::string AttachmentDetails(const TAttachmentItem& item) {
  switch (item.status) {
    case asNowhere: return "Deleted";
    case asStreamAndFile: return "Saved to " + item.fullPath;
    case asFileOnly: return "Moved to " + item.fullPath;
    case asFileReference: return item.fullPath.empty() ? "Will load from other EMail" : "Located at " + item.fullPath;
    default: return {};
  }
}

bool NeedsLaunchWarning(std::string_view fileName, std::string_view warnList) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return false;
  // ext keeps the dot and is lower-cased: "Report.EXE" gives ".exe".
  const std::string ext = LowerAscii(fileName.substr(dot));
  size_t start = 0;
  // The test is <= so the text after the last comma is checked too. That last entry sets comma to
  // size and start to size + 1, which ends the loop; an empty warnList makes one empty pass.
  while (start <= warnList.size()) {
    size_t comma = warnList.find(',', start);
    if (comma == std::string_view::npos) comma = warnList.size();
    std::string entry = LowerAscii(Trim(warnList.substr(start, comma - start)));
    if (!entry.empty()) {
      if (entry[0] != '.') entry.insert(entry.begin(), '.');
      if (entry == ext) return true;
    }
    start = comma + 1;
  }
  return false;
}

std::optional<std::string> SaveAttachmentTo(TMTable& attachments, TAttachmentItem& item, const std::string& directory,
                                            const std::string& name, const TAttachmentQuestions& questions) {
  if (item.msgKey < 0) return std::nullopt;
  TMailFilter filter(attachments, item.msgKey);
  if (!LocateAttachment(attachments, item.attachKey)) return std::nullopt;
  // The trimmed name is used, or the item's name when it is blank. Unsafe characters are then
  // removed, and "Unknown" is the fallback if nothing is left.
  std::string fileName = RemoveUnsafeFileChars(Trim(name).empty() ? item.fileName : Trim(name));
  if (fileName.empty()) fileName = "Unknown";
  const std::string path = JoinPath(directory, fileName);
  const std::optional<std::string> data = CurrentAttachmentBytes(attachments);
  const int64_t status = attachments.FieldByName(fld::Status).AsInteger();
  // A record whose file is gone has no bytes left to write.
  if (!data || ((status == asFileOnly || status == asFileReference) && !RegularFileSize(item.fullPath)))
    NoLongerAvailable(item.fileName);
  // An existing file with no replaceFile callback counts as a No: nothing is written.
  if (FileExists(path) && !(questions.replaceFile && questions.replaceFile(fileName))) return std::nullopt;
  WriteWholeFileAtomic(path, *data, 0600);
  // Only bytes kept in the store become "saved to" the file; a record whose
  // bytes live in a file of their own keeps that file as its home.
  if (status == asInStream || status == asStreamAndFile) {
    // The cursor is still on the located record, so this edit changes exactly that attachment.
    attachments.Edit();
    attachments.FieldByName(fld::Status).SetAsInteger(asStreamAndFile);
    attachments.FieldByName(fld::FullPath).SetAsString(path);
    attachments.Post();
    item.status = asStreamAndFile;
    item.fullPath = path;
  }
  return path;
}

std::optional<std::string> PrepareAttachmentLaunch(TMTable& attachments, TAttachmentItem& item,
                                                   const std::string& launchDir, std::string_view warnList,
                                                   const TAttachmentQuestions& questions) {
  auto warned = [&] {
    // Returns true when the type needs no warning or the user confirms; a missing launchDangerous
    // callback counts as No.
    return !NeedsLaunchWarning(item.fileName, warnList) || (questions.launchDangerous && questions.launchDangerous());
  };
  switch (item.status) {
    case asInStream:
      if (!warned()) return std::nullopt;
      return SaveAttachmentTo(attachments, item, launchDir, item.fileName, questions);
    case asStreamAndFile:
      if (!warned()) return std::nullopt;
      if (RegularFileSize(item.fullPath)) return item.fullPath;
      // When the saved copy is gone, it is written again from the stream to the same directory and
      // name.
      return SaveAttachmentTo(attachments, item, DirectoryOf(item.fullPath), NameOf(item.fullPath), questions);
    case asFileOnly:
      if (!warned()) return std::nullopt;
      if (RegularFileSize(item.fullPath)) return item.fullPath;
      // NoLongerAvailable never returns, so control cannot fall through into the reference case.
      NoLongerAvailable(item.fullPath);
    case asFileReference:
      // A file attached by reference is opened without the dangerous-type warning.
      if (!item.fullPath.empty() && RegularFileSize(item.fullPath)) return item.fullPath;
      throw EVelmor("Attachments which will be loaded from another EMail can not be launched before the EMail is saved.",
                    {}, "LaunchAttachment");
    // Status 1 and any unknown status throw here.
    default: NoLongerAvailable(item.fileName);
  }
}

bool RemoveAttachmentData(TMTable& attachments, TAttachmentItem& item) {
  if (item.msgKey < 0) return false;
  TMailFilter filter(attachments, item.msgKey);
  if (!LocateAttachment(attachments, item.attachKey)) return false;
  const int64_t status = attachments.FieldByName(fld::Status).AsInteger();
  // Records that keep no bytes in the store are found but left unchanged, and true is returned.
  if (status != asInStream && status != asStreamAndFile) return true;
  const int64_t next = status == asInStream ? asNowhere : asFileOnly;
  attachments.Edit();
  attachments.FieldByName(fld::Stream).SetAsString({});
  attachments.FieldByName(fld::Status).SetAsInteger(next);
  attachments.Post();
  item.status = static_cast<int>(next);
  // After status 2 becomes 3, the size is that of the saved file, or 0 when it is gone.
  item.size = next == asFileOnly ? RegularFileSize(item.fullPath).value_or(0) : 0;
  return true;
}

}  // namespace velmor
