/*
 * Defines the catalogue of column and icon definitions for each list kind, and converts a folder's
 * column layout to and from its fixed little-endian binary form. Read always starts from Defaults
 * and overlays what the bytes supply; Write emits every field, so a Write result read against the
 * same set gives its positions back. Resolve fills a folder's unset display values from its
 * ancestors and then from the built-in defaults. StoreAgainst works the other way, keeping only
 * the values that differ from the inherited ones, so that Resolve of its result gives the chosen
 * values again.
 */
#include "ui/lists/ColLayout.h"

#include "store/FieldNames.h"

#include <algorithm>
#include <cctype>

namespace velmor::ui::lists {

namespace {

constexpr TColKind T = TColKind::Text;

// Seven text column definitions; sayMail only switches the descriptions between the words "mail"
// and "EMail". The mail set passes false and the Recently Received set passes true.
std::vector<TColDef> MailTextColumns(bool sayMail) {
  return {
      {"Subject", "MailColSubject", "Subject", 356, true, T, "Shows the subject.", 1},
      {"Sender", "MailColSender", "Sender", 110, false, T, "Shows the sender of the mail.", 4},
      {"Receiver", "MailColReceiver", "Receiver", 110, false, T, "Shows the receiver of the mail.", 3},
      {"Correspondent", "MailColCorrespondent", "Correspondent", 110, true, T,
       sayMail ? "If a mail was send to you, it will contain the sender. If it was send by you, it will contain the "
                 "receiver. In effect, this column shows the name of the person you are corresponding with."
               : "If an EMail was send to you, it will contain the sender. If it was send by you, it will contain the "
                 "receiver. In effect, this column shows the name of the person you are corresponding with.",
       5},
      {"CC", "MailColCC", "CC", 85, false, T,
       sayMail ? "Shows the 'Carbon Copy'-receivers of the mail." : "Shows the 'Carbon Copy'-receivers of the EMail.", 6},
      {"BCC", "MailColBCC", "BCC", 85, false, T,
       sayMail ? "Shows the 'Blind Carbon Copy'-receivers of the mail."
               : "Shows the 'Blind Carbon Copy'-receivers of the EMail.",
       7},
      {"Date", "MailColSendDateTime", "Date", 90, true, TColKind::Date,
       sayMail ? "Shows the local date (and time) at which the mail was send."
               : "Shows the local date (and time) at which the EMail was send.",
       2},
  };
}

// Five icon definitions with sort columns 8 to 12. Unread and Draft are hidden by default.
std::vector<TIconDef> MailIcons() {
  return {
      {"Direction",
       "Shows a red arrow pointing to the left for EMail send by you, and a blue arrow to the right for mail send to "
       "you.",
       true, 8},
      {"Priority",
       "Shows an arrow for EMail which has either a higher of lower priority than normal. Red, upward-facing arrows "
       "are used for high priorities. Blue, downward-facing arrows are used for low priorities.",
       true, 9},
      {"Attachments", "If an EMail contains attachments, this column will show a small paperclip.", true, 10},
      {"Unread", "If an EMail is not yet read, this column will show a small star.", false, 11},
      {"Draft", "If an EMail is marked as draft, this column will show a document icon.", false, 12},
  };
}

// Little-endian readers and writers.
uint32_t U(std::string_view b, size_t at, size_t n) {
  // Reads n bytes (1 to 4) starting at at, lowest byte first; for example bytes 0x34 0x12 with n =
  // 2 give 0x1234. The caller must keep at + n within b, because nothing here checks it.
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}
// Four bytes reinterpreted as signed, so FF FF FF FF reads as -1, the stored "unset" value.
int32_t I32(std::string_view b, size_t at) { return static_cast<int32_t>(U(b, at, 4)); }
// Appends the low n bytes of v, lowest first; this is the inverse of U.
void Put(std::string& out, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Only -1 means unset. Any other negative value becomes a large unsigned colour.
std::optional<uint32_t> Color(int32_t v) {
  if (v == -1) return std::nullopt;
  return static_cast<uint32_t>(v);
}
// Stored tri-state: 0 is false, 1 is true, and any other value, usually -1, is unset.
std::optional<bool> Tri(int32_t v) {
  if (v == 0) return false;
  if (v == 1) return true;
  return std::nullopt;
}
int32_t TriValue(const std::optional<bool>& v) { return v ? (*v ? 1 : 0) : -1; }

// Compares byte by byte without regard to case. Strings of different lengths are never equal,
// because std::equal is given both ranges.
bool SameFont(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// A function-local static, built once on the first call, whose reference stays valid for the rest
// of the program.
const TColLayoutSet& MailLayoutSet() {
  static const TColLayoutSet set{MailTextColumns(false), MailIcons()};
  return set;
}

const TColLayoutSet& ContactsLayoutSet() {
  static const TColLayoutSet set{{
      {"FullName", "TrContactsColFullName", "Full name", 200, true, T, "Shows the full name of the contact.", 1},
      {"EMailAccount", "TrContactsColEMailAccount", "EMail account", 200, true, T,
       "Shows the EMail account of the contact.", 2},
  }, {}};
  return set;
}

const TColLayoutSet& RulesLayoutSet() {
  static const TColLayoutSet set{{{"Title", "RulesColTitle", "Title", 200, true, T, "Shows the title of the rule.", 1}}, {}};
  return set;
}

// Two marker columns come first, so the definition indexes here are TMailCol plus 2; for example
// Subject is index 2 and Date is index 8.
const TColLayoutSet& RRLayoutSet() {
  static const TColLayoutSet set = [] {
    TColLayoutSet s;
    s.columns = {
        {"LockInRR", "MailColLockInRR", "Locked", 10, true, TColKind::Marker,
         "When an EMail is locked, it will not be removed from Recently Received.", 0},
        {"DelRR", "MailColDelRR", "Remove", 10, true, TColKind::Marker,
         "Click on this column to remove EMail from Recently Received.", 0},
    };
    for (const TColDef& d : MailTextColumns(true)) s.columns.push_back(d);
    return s;
  }();
  return set;
}

bool TDisplaySettings::operator==(const TDisplaySettings& o) const {
  return standardColor == o.standardColor && alternateColor == o.alternateColor && useAlternate == o.useAlternate &&
         font == o.font && previewUnread == o.previewUnread && boldUnread == o.boldUnread;
}

bool TEffectiveDisplay::operator==(const TEffectiveDisplay& o) const {
  return standardColor == o.standardColor && alternateColor == o.alternateColor && useAlternate == o.useAlternate &&
         font == o.font && previewUnread == o.previewUnread && boldUnread == o.boldUnread;
}

bool TColPos::operator==(const TColPos& o) const {
  return def == o.def && width == o.width && visible == o.visible && tag == o.tag;
}
bool TIconPos::operator==(const TIconPos& o) const { return def == o.def && visible == o.visible; }
bool TColLayout::operator==(const TColLayout& o) const {
  return columns == o.columns && icons == o.icons && display == o.display;
}

TColLayout TColLayout::Defaults(const TColLayoutSet& set) {
  TColLayout l;
  for (size_t i = 0; i < set.columns.size(); ++i)
    l.columns.push_back({static_cast<int>(i), set.columns[i].width, set.columns[i].visible, 0});
  for (size_t i = 0; i < set.icons.size(); ++i) l.icons.push_back({static_cast<int>(i), set.icons[i].visible});
  return l;
}

TColLayout TColLayout::Read(const TColLayoutSet& set, std::string_view b) {
  TColLayout l = Defaults(set);
  // Input shorter than the fixed header, or with a first byte other than 0, gives the defaults
  // unchanged.
  if (b.size() < kLayoutHeaderSize || b[0] != 0) return l;
  // The stored header length only places the column entries; the display fields below are always
  // read at the fixed offsets of a 131-byte header.
  const size_t header = static_cast<uint8_t>(b[1]);
  const size_t storedColumns = U(b, 2, 2), storedIcons = U(b, 4, 2);
  TDisplaySettings& d = l.display;
  d.standardColor = Color(I32(b, 6));
  d.alternateColor = Color(I32(b, 10));
  d.useAlternate = Tri(I32(b, 14));
  // At most 80 font bytes are taken. A length of 0 leaves the font unset, so it is inherited.
  const size_t fontLength = std::min<size_t>(static_cast<uint8_t>(b[18]), 80);
  if (fontLength > 0) d.font = std::string(b.substr(19, fontLength));
  d.previewUnread = Tri(I32(b, 103));
  d.boldUnread = Tri(I32(b, 107));

  // Extra stored columns are ignored, and positions the bytes do not cover keep their defaults.
  // For example, with 5 stored entries and 7 definitions, positions 5 and 6 keep definitions 5 and
  // 6. Column definition indexes are not checked here; Complete reports invalid ones.
  const size_t columns = std::min(storedColumns, set.columns.size());
  for (size_t i = 0; i < columns; ++i) {
    const size_t at = header + 8 * i;
    // A truncated entry ends the loop, and the remaining positions keep their defaults.
    if (at + 8 > b.size()) break;
    TColPos& c = l.columns[i];
    c.def = static_cast<uint8_t>(b[at]);
    c.width = std::min<int>(static_cast<int>(U(b, at + 1, 2)), kMaxColumnWidth);
    c.visible = b[at + 3] != 0;
    c.tag = I32(b, at + 4);
  }
  // The icon entries start after every stored column entry, including those skipped because the
  // set has fewer columns.
  const size_t iconsAt = header + 8 * storedColumns;
  const size_t icons = std::min(storedIcons, set.icons.size());
  for (size_t i = 0; i < icons; ++i) {
    const size_t at = iconsAt + 2 * i;
    if (at + 2 > b.size()) break;
    l.icons[i].def = static_cast<uint8_t>(b[at]);
    l.icons[i].visible = b[at + 1] != 0;
  }
  // The icons must form a permutation of the set's icon definitions. If one is out of range or
  // repeated, every icon is reset to identity order and shown, whatever the definition's default
  // visibility.
  std::vector<bool> seen(set.icons.size(), false);
  bool bad = false;
  for (const TIconPos& p : l.icons) {
    if (p.def < 0 || static_cast<size_t>(p.def) >= set.icons.size() || seen[static_cast<size_t>(p.def)]) {
      bad = true;
      break;
    }
    seen[static_cast<size_t>(p.def)] = true;
  }
  if (bad)
    for (size_t i = 0; i < l.icons.size(); ++i) l.icons[i] = {static_cast<int>(i), true};
  return l;
}

std::string TColLayout::Write() const {
  std::string out;
  // The output is exactly 131 + 8 per column + 2 per icon bytes.
  out.reserve(kLayoutHeaderSize + 8 * columns.size() + 2 * icons.size());
  out.push_back(0);
  // The header length is always written as 131, so Read finds the column entries right after the
  // fixed fields.
  out.push_back(static_cast<char>(kLayoutHeaderSize));
  Put(out, static_cast<uint32_t>(columns.size()), 2);
  Put(out, static_cast<uint32_t>(icons.size()), 2);
  // Unset colours are written as -1, which Color reads back as unset.
  Put(out, display.standardColor ? *display.standardColor : 0xFFFFFFFFu, 4);
  Put(out, display.alternateColor ? *display.alternateColor : 0xFFFFFFFFu, 4);
  Put(out, static_cast<uint32_t>(TriValue(display.useAlternate)), 4);
  // The font is cut to 80 bytes and zero-padded to 80, so the font field always occupies 81 bytes
  // including its length byte.
  const std::string font = display.font ? display.font->substr(0, 80) : std::string();
  out.push_back(static_cast<char>(font.size()));
  out += font;
  out.append(80 - font.size(), '\0');
  Put(out, 0xFFFFFFFFu, 4);
  Put(out, static_cast<uint32_t>(TriValue(display.previewUnread)), 4);
  Put(out, static_cast<uint32_t>(TriValue(display.boldUnread)), 4);
  for (int i = 0; i < 5; ++i) Put(out, 0xFFFFFFFFu, 4);
  for (const TColPos& c : columns) {
    out.push_back(static_cast<char>(c.def));
    // The width is clamped to 0..800 to fit the 2-byte field that Read caps the same way. The
    // definition index keeps only its low byte.
    Put(out, static_cast<uint32_t>(std::clamp(c.width, 0, kMaxColumnWidth)), 2);
    out.push_back(c.visible ? 1 : 0);
    Put(out, static_cast<uint32_t>(c.tag), 4);
  }
  for (const TIconPos& p : icons) {
    out.push_back(static_cast<char>(p.def));
    out.push_back(p.visible ? 1 : 0);
  }
  return out;
}

bool TColLayout::Complete(const TColLayoutSet& set) const {
  // The list length must equal the definition count, with each index in range and none repeated.
  auto once = [](auto& list, size_t n) {
    if (list.size() != n) return false;
    std::vector<bool> seen(n, false);
    for (const auto& p : list) {
      if (p.def < 0 || static_cast<size_t>(p.def) >= n || seen[static_cast<size_t>(p.def)]) return false;
      seen[static_cast<size_t>(p.def)] = true;
    }
    return true;
  };
  return once(columns, set.columns.size()) && once(icons, set.icons.size());
}

TEffectiveDisplay Resolve(const TDisplaySettings& own,
                          const std::function<std::optional<TDisplaySettings>(int)>& ancestors) {
  TEffectiveDisplay e;
  TDisplaySettings d = own;
  // If all four of these values are set, no ancestor is asked, so an unset preview or bold value
  // then falls straight to the built-in default.
  const bool askAncestors = !d.standardColor || !d.alternateColor || !d.useAlternate || !d.font;
  if (askAncestors && ancestors) {
    // A bound on the walk: a damaged store may hold a parent loop.
    for (int i = 0; i < 1000; ++i) {
      const std::optional<TDisplaySettings> a = ancestors(i);
      if (!a) break;
      if (!d.standardColor) d.standardColor = a->standardColor;
      if (!d.alternateColor) d.alternateColor = a->alternateColor;
      if (!d.useAlternate) d.useAlternate = a->useAlternate;
      if (!d.font) d.font = a->font;
      if (!d.previewUnread) d.previewUnread = a->previewUnread;
      if (!d.boldUnread) d.boldUnread = a->boldUnread;
    }
  }
  // Whatever is still unset keeps the built-in default of TEffectiveDisplay. For example, if no
  // folder sets a font, the result is "MS sans serif".
  if (d.standardColor) e.standardColor = *d.standardColor;
  if (d.alternateColor) e.alternateColor = *d.alternateColor;
  if (d.useAlternate) e.useAlternate = *d.useAlternate;
  if (d.font) e.font = *d.font;
  if (d.previewUnread) e.previewUnread = *d.previewUnread;
  if (d.boldUnread) e.boldUnread = *d.boldUnread;
  return e;
}

TDisplaySettings StoreAgainst(const TEffectiveDisplay& chosen, const TEffectiveDisplay& inherited) {
  TDisplaySettings d;
  if (chosen.standardColor != inherited.standardColor) d.standardColor = chosen.standardColor;
  if (chosen.alternateColor != inherited.alternateColor) d.alternateColor = chosen.alternateColor;
  if (chosen.useAlternate != inherited.useAlternate) d.useAlternate = chosen.useAlternate;
  // A font differing only in case is stored unset. For example, a chosen "arial" against an
  // inherited "Arial" stores nothing, and the folder then shows "Arial".
  if (!SameFont(chosen.font, inherited.font)) d.font = chosen.font;
  if (chosen.previewUnread != inherited.previewUnread) d.previewUnread = chosen.previewUnread;
  if (chosen.boldUnread != inherited.boldUnread) d.boldUnread = chosen.boldUnread;
  return d;
}

std::string DateFormatOfTag(int tag) {
  if (tag < 0 || tag >= kDateFormatCount) tag = 0;
  // Splits the tag into its four parts. For example, tag 17 gives order 1, weekday 0, time 2 and
  // year 1, so the format is "d/M/yy h:mm AP". An out-of-range tag gives 0, which is "M/d/yyyy".
  const int order = tag / 12, weekday = (tag / 6) % 2, time = (tag / 2) % 3, year = tag % 2;
  std::string f = weekday ? "ddd, " : "";
  f += order == 0 ? "M/d/" : "d/M/";
  f += year == 0 ? "yyyy" : "yy";
  if (time == 1) f += " h:mm";
  if (time == 2) f += " h:mm AP";
  return f;
}

int RowIconNumber(int64_t flags) {
  auto bit = [flags](int b) { return flagbit::IsSet(flags, b) ? 1 : 0; };
  // Priority is masked to two bits, 0..3, so the highest result is 1 + 2 + 4 + 24 + 32 = 63. For
  // example, a received, unread mail with priority 2 gives 1 + 4 + 16 = 21.
  const int priority = static_cast<int>((flags >> flagbit::PriorityShift) & 3);
  return bit(flagbit::Received) + 2 * bit(flagbit::Attachments) + 4 * bit(flagbit::Unread) + 8 * priority +
         32 * bit(flagbit::Draft);
}

}  // namespace velmor::ui::lists
