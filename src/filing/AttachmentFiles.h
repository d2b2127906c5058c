// Attachment files that the analyzer writes when attachments are kept on disk
// only: where they go and how each is created.
//
// A file is only ever created new: the name comes from the mail, so it is
// reduced to a plain file name (never a path), opened with O_EXCL and
// O_NOFOLLOW (no existing file or planted symlink is written through), with
// mode 0600 (never executable). A name already taken gets " (2)", " (3)", ...
// before its extension.
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// The directory attachment files go to: configured when it names an existing
// directory; otherwise the private directory "Attachments" of the user's
// data directory, created with mode 0700 when missing (never the shared
// temporary directory). With a trailing "/". Throws std::system_error when
// the private directory cannot be made.
std::string AttachmentDirectory(const std::string& configured, const std::string& dataDir);

// The file name candidate number n (1 the name itself, 2 "title (2).ext").
std::string NumberedFileName(std::string_view fileName, int n);

// Writes data to a new file in dir named after fileName (made safe; "Unknown"
// when nothing of it is usable), taking the first free numbered name, and
// returns its full path. Throws std::system_error when it cannot be written
// (a partly written file is removed).
std::string WriteAttachmentFile(const std::string& dir, std::string_view fileName, std::string_view data);

}  // namespace velmor
