#include "store/SortKeys.h"

#include "mime/Addresses.h"

#include "store/PackedFields.h"
#include "store/FieldNames.h"
#include "text/Utf8.h"

namespace velmor {

namespace {

constexpr TSortDef kSortDefs[] = {
    {0, 0, shNone, "", ""},
    {0, 1, shText, fld::ShortSubject, "Subject"},
    {0, 2, shDateTime, fld::SendDateTime, "Date"},
    {0, 3, shAddress, fld::Receiver, "Receiver"},
    {0, 4, shAddress, fld::Sender, "Sender"},
    {0, 5, shCorrespondent, "", "Correspondent"},
    {0, 6, shAddress, fld::CC, "CC"},
    {0, 7, shAddress, fld::BCC, "BCC"},
    {0, 8, shDirection, "", "Direction"},
    {0, 9, shPriority, "", "Priority"},
    {0, 10, shAttachments, "", "Attachments"},
    {0, 11, shUnread, "", "Unread"},
    {0, 12, shDraft, "", "Draft"},
    {0, 13, shUnsend, "", "Unsend"},
    {40, 0, shNone, "", ""},
    {40, 1, shText, fld::FullName, "Full name"},
    {40, 2, shText, fld::EMailAccount, "EMail account"},
    {41, 0, shNone, "", ""},
    {41, 1, shText, fld::Title, "Title"},
};

// Sort folding of characters beyond ASCII. Stored text is UTF-8, so a sort
// key is built from code points, not from the bytes of a single-byte code
// page: a byte table for the codes 128 to 167 of such a page (where C, U, E, A
// ... with accents sat) would, applied to UTF-8, fold the continuation bytes
// of every non-ASCII letter into unrelated letters. Instead a Latin letter
// with diacritics (Latin-1 Supplement and Latin Extended-A) sorts as its base
// letter, so "Émile" files under E next to "Emile", and every other non-ASCII
// character sorts as a blank, as control characters do.

// Base letters of U+00C0..U+00FF ('.' = no letter: sorts as a blank).
constexpr char kLatin1Fold[] =
    "AAAAAAACEEEEIIII"   // C0..CF
    "DNOOOOO.OUUUUY.S"   // D0..DF  (D7 multiplication sign, DE thorn)
    "AAAAAAACEEEEIIII"   // E0..EF
    "DNOOOOO.OUUUUY.Y";  // F0..FF  (F7 division sign, FE thorn)

// Base letters of Latin Extended-A, U+0100..U+017F.
struct TFoldRange {
  char32_t first, last;
  char letter;
};
constexpr TFoldRange kExtendedAFold[] = {
    {0x100, 0x105, 'A'}, {0x106, 0x10D, 'C'}, {0x10E, 0x111, 'D'}, {0x112, 0x11B, 'E'}, {0x11C, 0x123, 'G'},
    {0x124, 0x127, 'H'}, {0x128, 0x133, 'I'}, {0x134, 0x135, 'J'}, {0x136, 0x138, 'K'}, {0x139, 0x142, 'L'},
    {0x143, 0x14B, 'N'}, {0x14C, 0x153, 'O'}, {0x154, 0x159, 'R'}, {0x15A, 0x161, 'S'}, {0x162, 0x167, 'T'},
    {0x168, 0x173, 'U'}, {0x174, 0x175, 'W'}, {0x176, 0x178, 'Y'}, {0x179, 0x17E, 'Z'}, {0x17F, 0x17F, 'S'},
};

// The sort character of one code point, 32..127.
int SortChar(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return static_cast<int>(cp) - 32;
  if (cp >= 32 && cp < 128) return static_cast<int>(cp);
  if (cp >= 0xC0 && cp <= 0xFF) {
    char c = kLatin1Fold[cp - 0xC0];
    return c == '.' ? 32 : c;
  }
  for (const TFoldRange& r : kExtendedAFold)
    if (cp >= r.first && cp <= r.last) return r.letter;
  return 32;  // control characters and everything else
}

}  // namespace

bool FindSortDef(int recType, int column, TSortHasher& kind, std::string& field) {
  for (const TSortDef& d : kSortDefs) {
    if (d.recType != recType || d.column != column) continue;
    kind = d.kind;
    field = d.field;
    return true;
  }
  kind = shNone;
  field.clear();
  return false;
}

std::string GetSortColumnName(int recType, int i) {
  for (const TSortDef& d : kSortDefs) {
    if (d.recType != recType) continue;
    if (i-- == 0) return d.name;
  }
  return {};
}

TSortKey NewSortKey() { return TSortKey{}; }

TSortKey PackSortText(std::string_view text) {
  uint8_t buffer[64] = {};
  size_t n = 0;
  char32_t cp;
  for (size_t i = 0; i < text.size() && n < 64; ++n) {
    i += Utf8Next(text, i, cp);
    buffer[n] = static_cast<uint8_t>(SortChar(cp) - 32);
  }
  TSortKey key = NewSortKey();
  // 32 characters of 6 bits fill the 24 bytes, most significant bit first.
  for (size_t bit = 0; bit < 32 * 6; ++bit) {
    size_t ch = bit / 6;
    int fromBit = 5 - static_cast<int>(bit % 6);
    if ((buffer[ch] >> fromBit) & 1) key[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
  }
  return key;
}

std::string FirstAddressSortText(std::string_view list) { return NameOrAddress(list); }

TSortKey PackSortAddress(std::string_view addressList) { return PackSortText(FirstAddressSortText(addressList)); }

TSortKey PackSortDateTime(TDateTime t) {
  int32_t date = 0, msec = 0;
  DateTimeToTimeStamp(t, date, msec);
  TSortKey key = NewSortKey();
  for (int i = 0; i < 4; ++i) {
    key[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(date) >> (24 - 8 * i));
    key[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(static_cast<uint32_t>(msec) >> (24 - 8 * i));
  }
  return key;
}

TSortKey PackSortByte(int n) {
  TSortKey key = NewSortKey();
  key[0] = static_cast<uint8_t>(n & 0xFF);
  return key;
}

TSortKey RecordSortKey(TMTable& record, int column) {
  TSortHasher kind;
  std::string field;
  if (!FindSortDef(static_cast<int>(record.FieldByName(fld::RecType).AsInteger()), column, kind, field))
    return NewSortKey();
  auto flag = [&](const char* name) { return record.FieldByName(name).AsBoolean(); };
  auto inverted = [&](const char* name) { return PackSortByte(flag(name) ? 0 : 1); };
  switch (kind) {
    case shNone: return NewSortKey();
    case shText: return PackSortText(record.FieldByName(field).AsString());
    case shAddress: return PackSortAddress(record.FieldByName(field).AsString());
    case shCorrespondent:
      return PackSortAddress(record.FieldByName(flag(fld::Received) ? fld::Sender : fld::Receiver).AsString());
    case shDateTime: return PackSortDateTime(record.FieldByName(field).AsFloat());
    case shDirection: return PackSortByte(flag(fld::Received) ? 1 : 0);
    case shPriority: return PackSortByte(static_cast<int>(record.FieldByName(fld::Priority).AsInteger()));
    case shAttachments: return inverted(fld::Attachments);
    case shUnread: return inverted(fld::Unread);
    case shDraft: return inverted(fld::Draft);
    case shUnsend: return inverted(fld::Unsend);
  }
  return NewSortKey();
}

std::string SortKeyBytes(const TSortKey& key) { return std::string(key.begin(), key.end()); }

}  // namespace velmor
