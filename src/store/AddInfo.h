// The AddInfo blob: packed extra fields of a record, addressed by a one-byte
// tag. Layout (integers little-endian):
//   byte 0        format byte, always 0 (any other value: a foreign blob that
//                 reads as empty and is never written)
//   then entries  tag (1 byte), length L (2 bytes), L data bytes
// Data of 65536 bytes and more is kept whole in an extended entry:
//   tag (1 byte), 0x0000, length N (4 bytes, N > 65535), N data bytes
// Plain zero-length entries are never written (an empty value removes its
// tag), so the zero length marks the extended form without ambiguity, and
// blobs without long data are byte for byte as before.
//
// Writing a tag puts its entry right after the format byte and copies every
// other entry in order, dropping the old entry of that tag and zero-length
// entries; an empty value only removes the tag; a blob left with nothing but
// the format byte becomes empty.
//
// The table functions read through the table's AddInfo cache and write the
// new blob into the record being edited (Edit or Insert; otherwise
// EStoreError). Reads and writes never raise for a damaged blob: it reads as
// empty and the cache is dropped; a write that cannot be done returns false
// and leaves the field and the cache as they were (a foreign blob), or drops
// the cache (a damaged one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

class TMTable;

enum class TAddInfoResult { Found, Missing, Damaged, Foreign };

// Finds the entry of `tag`. With integerOnly, only an entry of 4 bytes counts
// (others of that tag are passed over).
TAddInfoResult FindAddInfoEntry(std::string_view blob, uint8_t tag, std::string& data, bool integerOnly = false);

// The tags of the blob's entries in their stored order (the most recently
// written first). Found when the blob is readable (also without entries).
TAddInfoResult AddInfoTags(std::string_view blob, std::vector<uint8_t>& tags);

// The blob after writing data under tag (empty data removes the tag) into
// `out`. Foreign and Damaged blobs are not rebuilt; Found means built.
TAddInfoResult BuildAddInfo(std::string_view blob, uint8_t tag, std::string_view data, std::string& out);

std::string ReadPackedString(TMTable& table, uint8_t tag);
bool WritePackedString(TMTable& table, uint8_t tag, std::string_view value);
int32_t ReadPackedInteger(TMTable& table, uint8_t tag);
bool WritePackedInteger(TMTable& table, uint8_t tag, int32_t value);
// Appends the entry's bytes to target.
void ReadPackedStream(TMTable& table, uint8_t tag, std::string& target);
// Stores the bytes of source (from where the caller's stream stands to its end).
bool WritePackedStream(TMTable& table, uint8_t tag, std::string_view source);

}  // namespace velmor
