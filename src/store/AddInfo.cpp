/*
 * Reads and rewrites the AddInfo blob of tagged entries. Walk is the only parser: it checks the
 * format byte, decodes each entry's short or extended length and hands the entries to a visitor,
 * so finding, listing and rebuilding agree on the layout. The table functions go through ReadEntry
 * and WriteEntry. These take the blob from the table's AddInfo cache and drop the cache when the
 * blob is damaged. A successful write stores the rebuilt blob in both the field and the cache.
 */
#include "store/AddInfo.h"

#include "store/FieldNames.h"

#include "store/MTable.h"


namespace velmor {

namespace {

// This is the largest length the 2-byte length field holds; longer data takes the extended form.
constexpr size_t kShortMax = 0xFFFF;

struct TEntry {
  uint8_t tag;
  std::string_view data;
};

// Reads `bytes` bytes at `at` as a little-endian unsigned value; the caller must make sure those
// bytes exist.
uint32_t Le(std::string_view s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutEntry(std::string& out, uint8_t tag, std::string_view data) {
  out += static_cast<char>(tag);
  if (data.size() <= kShortMax) {
    PutLe(out, static_cast<uint32_t>(data.size()), 2);
  } else {
    // A zero short length is followed by the 4-byte real length. For example, 70000 bytes of data
    // give the tag, 00 00, then 70 11 01 00.
    PutLe(out, 0, 2);
    PutLe(out, static_cast<uint32_t>(data.size()), 4);
  }
  out += data;
}

// Walks the entries after the format byte. visit returns false to stop.
// Fewer than 3 bytes left end the walk normally; data running past the end
// of the blob is damage.
template <class F>
TAddInfoResult Walk(std::string_view blob, F visit) {
  if (blob.empty()) return TAddInfoResult::Missing;
  if (blob[0] != 0) return TAddInfoResult::Foreign;
  size_t pos = 1;
  while (blob.size() - pos >= 3) {
    uint8_t tag = static_cast<uint8_t>(blob[pos]);
    size_t len = Le(blob, pos + 1, 2);
    pos += 3;
    // A zero length counts as the extended form only when the 4-byte length is above 65535 and
    // fits the blob. Otherwise it stays a plain empty entry, and those four bytes are read as the
    // following entries.
    if (len == 0 && blob.size() - pos >= 4) {
      size_t longLen = Le(blob, pos, 4);
      if (longLen > kShortMax && longLen <= blob.size() - pos - 4) {
        pos += 4;
        len = longLen;
      }
    }
    if (len > blob.size() - pos) return TAddInfoResult::Damaged;
    if (!visit(TEntry{tag, blob.substr(pos, len)})) return TAddInfoResult::Found;
    pos += len;
  }
  // Reaching the end, including when 1 or 2 bytes are left over, means the visitor never stopped
  // the walk.
  return TAddInfoResult::Missing;
}

std::optional<size_t> AddInfoColumn(TMTable& table) {
  int c = table.ColumnIndex(fld::AddInfo);
  if (c < 0) return std::nullopt;
  return static_cast<size_t>(c);
}

// Reads through the table's cache; damage drops the cache.
bool ReadEntry(TMTable& table, uint8_t tag, std::string& data, bool integerOnly) {
  if (!AddInfoColumn(table)) return false;
  TAddInfoResult r = FindAddInfoEntry(table.GetAddInfoCache(), tag, data, integerOnly);
  if (r == TAddInfoResult::Damaged) table.DropAddInfoCache();
  return r == TAddInfoResult::Found;
}

bool WriteEntry(TMTable& table, uint8_t tag, std::string_view data) {
  table.CheckEditing("WritePacked");
  std::optional<size_t> column = AddInfoColumn(table);
  if (!column) return false;
  std::string built;
  TAddInfoResult r = BuildAddInfo(table.GetAddInfoCache(), tag, data, built);
  if (r == TAddInfoResult::Foreign) return false;  // field and cache stay as they are
  if (r != TAddInfoResult::Found) {
    table.DropAddInfoCache();
    return false;
  }
  // An empty build, where only the format byte was left, clears the field instead of storing a
  // blob.
  table.SetValue(static_cast<int>(*column), built.empty() ? TValue{} : TValue::Blob(built));
  table.SetAddInfoCache(std::move(built));
  return true;
}

}  // namespace

TAddInfoResult FindAddInfoEntry(std::string_view blob, uint8_t tag, std::string& data, bool integerOnly) {
  data.clear();
  TAddInfoResult r = Walk(blob, [&](const TEntry& e) {
    if (e.tag != tag || (integerOnly && e.data.size() != 4)) return true;
    data.assign(e.data);
    return false;
  });
  return r;
}

TAddInfoResult AddInfoTags(std::string_view blob, std::vector<uint8_t>& tags) {
  tags.clear();
  TAddInfoResult r = Walk(blob, [&](const TEntry& e) {
    tags.push_back(e.tag);
    return true;
  });
  // For a listing, running to the end is success.
  return r == TAddInfoResult::Missing ? TAddInfoResult::Found : r;
}

TAddInfoResult BuildAddInfo(std::string_view blob, uint8_t tag, std::string_view data, std::string& out) {
  // The new entry goes first, right after the format byte, and the walk then copies the others, so
  // a later find meets the written tag first.
  out.assign(1, '\0');
  if (!data.empty()) PutEntry(out, tag, data);
  TAddInfoResult r = Walk(blob, [&](const TEntry& e) {
    if (e.tag != tag && !e.data.empty()) PutEntry(out, e.tag, e.data);
    return true;
  });
  if (r == TAddInfoResult::Foreign || r == TAddInfoResult::Damaged) {
    out.clear();
    return r;
  }
  if (out.size() < 2) out.clear();
  return TAddInfoResult::Found;
}

std::string ReadPackedString(TMTable& table, uint8_t tag) {
  std::string data;
  ReadEntry(table, tag, data, false);
  return data;
}

bool WritePackedString(TMTable& table, uint8_t tag, std::string_view value) { return WriteEntry(table, tag, value); }

int32_t ReadPackedInteger(TMTable& table, uint8_t tag) {
  std::string data;
  if (!ReadEntry(table, tag, data, true)) return 0;
  return static_cast<int32_t>(Le(data, 0, 4));
}

bool WritePackedInteger(TMTable& table, uint8_t tag, int32_t value) {
  std::string data;
  if (value != 0) PutLe(data, static_cast<uint32_t>(value), 4);
  return WriteEntry(table, tag, data);
}

void ReadPackedStream(TMTable& table, uint8_t tag, std::string& target) {
  std::string data;
  if (ReadEntry(table, tag, data, false)) target += data;
}

bool WritePackedStream(TMTable& table, uint8_t tag, std::string_view source) { return WriteEntry(table, tag, source); }

}  // namespace velmor
