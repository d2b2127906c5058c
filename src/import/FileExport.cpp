/*
 * Turns titles into export file names, picks each exported item's path through TExportNaming, and
 * claims export files exclusively before the message and vCard writers fill them; it also stores
 * the cards of a vCard file as contacts. A TExportNaming carries the directory and extension of
 * the last path the user chose into the next proposal, so Next is called once per item, in export
 * order.
 */
#include "import/FileExport.h"

#include "contacts/Contacts.h"
#include "contacts/VCard.h"
#include "message/MessageExport.h"
#include "mime/FileError.h"
#include "mime/FileNames.h"
#include "store/FieldNames.h"
#include "store/MTable.h"
#include "store/PackedFields.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace velmor {

namespace {

// The trailing slash is kept so that dir_ + name joins directly; "/tmp/a.eml" gives "/tmp/", a
// bare "a.eml" gives "".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A dot before the last slash belongs to a directory: "/a.b/c" gives "", "/tmp/a.eml" gives
// ".eml".
std::string ExtensionOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::string ExportFileTitle(std::string_view title) {
  std::string name = RemoveUnsafeFileChars(title);
  if (name.size() > kMaxExportNameBytes) {
    // name[cut] is the first byte dropped; stepping back while it is a continuation byte
    // (10xxxxxx) lands the cut on a lead byte. If bytes 119 and 120 form one character, cut
    // becomes 119.
    size_t cut = kMaxExportNameBytes;
    // Never cut inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    // Trailing spaces and dots are stripped only after a cut; an untruncated title keeps them.
    name.resize(cut);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  }
  return name;
}

TExportNaming::TExportNaming(std::string directory, std::string extension, TAsk ask)
    : dir_(std::move(directory)), ext_(std::move(extension)), ask_(std::move(ask)) {
  // An empty directory stays empty, so its proposals are relative paths.
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
}

std::optional<std::string> TExportNaming::Next(std::string_view title) {
  std::string name = ExportFileTitle(title);
  if (name.empty()) name = "Untitled";
  std::string proposal = dir_ + name + ext_;
  // Any failure of access other than ENOENT (a permission error, say) counts as existing, so the
  // user is asked instead of the path being taken silently.
  bool exists = ::access(proposal.c_str(), F_OK) == 0 || errno != ENOENT;
  if (!first_ && !exists) return proposal;
  first_ = false;
  // first_ is cleared before asking, so only the first item is asked unconditionally.
  std::optional<std::string> chosen = ask_(proposal);
  if (!chosen) return std::nullopt;
  // A chosen path without a dot in its last component leaves later proposals without an extension.
  dir_ = DirectoryOf(*chosen);
  ext_ = ExtensionOf(*chosen);
  return chosen;
}

int CreateExportFile(const std::string& path) {
  // O_EXCL makes the call fail with EEXIST if anything, a symbolic link included, already has the
  // name; 0600 limits the file to its owner.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EFileError(path, std::error_code(errno, std::generic_category()), "CreateExportFile");
  return fd;
}

// The message writers replace their target atomically (a temporary file
// renamed over it); claiming the name first makes the export exclusive: the
// rename then only ever replaces the empty file made here.
void ExportMailFile(TMTable& mail, TMTable& attachments, const std::string& path) {
  ::close(CreateExportFile(path));
  ExportMailAsText(mail, attachments, path);
}

size_t ExportMboxFile(TMTable& mail, TMTable& attachments, const std::vector<int64_t>& keys,
                      const std::string& path) {
  ::close(CreateExportFile(path));
  return ExportSelectedAsMbox(mail, attachments, keys, path);
}

void ExportContactVCard(TMTable& contacts, const std::string& path) {
  try {
    // The writer's system_error becomes an EFileError carrying the path and the same error code.
    ContactVCardForExport(contacts).SaveToNewFile(path);
  } catch (const std::system_error& e) {
    throw EFileError(path, e.code(), "ExportContactVCard");
  }
}

size_t ImportVCardFile(TMTable& contacts, int64_t folder, const std::string& path) {
  std::vector<TVCard> cards;
  try {
    // The whole file is read before any card is stored, so a read error stores nothing.
    cards = ReadVCardFile(path);
  } catch (const std::system_error& e) {
    throw EFileError(path, e.code(), "ImportVCardFile");
  }
  for (const TVCard& card : cards) {
    int64_t key = 0;
    AddContactFromVCard(contacts, folder, card, key, TVCardOrigin::UserFile);
  }
  // The count is of cards read, each passed once to AddContactFromVCard.
  return cards.size();
}

}  // namespace velmor
