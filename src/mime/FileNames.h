// File-name helpers for attachments and exported files.
#pragma once

#include <string>
#include <string_view>

namespace velmor {

// The file name part of a path ("/" separates directories) without its
// extension (the last "." and what follows).
std::string FileTitle(std::string_view path);

// The trimmed text without the characters " , / : ? \ and ` and without
// control characters; "." and ".." give "". The result has no directory part.
// An empty result means the caller must supply a name.
std::string RemoveUnsafeFileChars(std::string_view text);

// A name from a mail (attachment file name, name parameter, description)
// reduced to a plain file name that is safe to join to a directory: the last
// component after "/", "\" or ":"; control characters removed; leading blanks
// and dots removed (no "..", no hidden files); trimmed; at most 200 bytes
// (cut on a UTF-8 boundary, the extension kept when short). Returns "" when
// nothing usable is left; the caller then supplies a name of its own.
std::string SafeAttachmentFileName(std::string_view name);

// Whether a file name ends in ".vcf" (any case): a vCard.
bool IsVCardFileName(std::string_view fileName);

}  // namespace velmor
