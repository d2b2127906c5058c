// The import and export operations behind the Import and Export menus: single
// message files, mbox files and vCards between files and a folder.
//
// Exported files are created exclusively (O_CREAT | O_EXCL, never through a
// symbolic link): an existing file is never written over, and a file that
// appears between the check and the write makes the export fail instead of
// being replaced. Proposed names are made from a mail's subject or a
// contact's name without the characters that may not appear in file names,
// without control characters, and at most kMaxExportNameBytes long.
#pragma once

#include "mime/MessageImport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

class TMTable;

inline constexpr size_t kMaxExportNameBytes = 120;

// The file name (without directory and extension) made from a title; "" when
// nothing usable is left.
std::string ExportFileTitle(std::string_view title);

// Chooses the file of each exported item, as the export commands do: the
// proposal is the export directory + the item's title + the extension. The
// first item, and every later item whose proposal already exists, is put to
// ask (a save dialog, or a rule of the command line), which returns the
// chosen path or nullopt to cancel the export; the chosen path's directory
// and extension then serve the following proposals. Later items whose
// proposal does not exist take it without asking.
class TExportNaming {
public:
  using TAsk = std::function<std::optional<std::string>(const std::string& proposal)>;
  TExportNaming(std::string directory, std::string extension, TAsk ask);

  // The path for the next item, or nullopt when the user cancelled.
  std::optional<std::string> Next(std::string_view title);
  const std::string& Directory() const { return dir_; }
  const std::string& Extension() const { return ext_; }

private:
  std::string dir_, ext_;
  TAsk ask_;
  bool first_ = true;
};

// Creates path for writing when no file of that name exists yet (mode 0600)
// and returns the fd. EFileError (EEXIST when the file exists).
int CreateExportFile(const std::string& path);

// The current mail of `mail` as a message file at path (created exclusively).
void ExportMailFile(TMTable& mail, TMTable& attachments, const std::string& path);

// The mails of keys, in that order, as an mbox file at path (created
// exclusively). Returns the number written.
size_t ExportMboxFile(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys, const std::string& path);

// The current contact of `contacts` (DeclareContactFields) as a vCard file at
// path (created exclusively): the stored card with an empty formatted name
// taken from FullName, an empty first e-mail address from EMailAccount, an
// empty first telephone number from Phone and an empty web address from
// WebSite.
void ExportContactVCard(TMTable& contacts, const std::string& path);

// Every card of a vCard file stored as a contact of the contacts folder
// (matched and updated as a card the user imports). Returns the number of
// cards stored. EFileError when the file cannot be read.
size_t ImportVCardFile(TMTable& contacts, int64_t folder, const std::string& path);

}  // namespace velmor
