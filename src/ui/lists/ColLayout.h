// Column layouts of the record lists: the catalogue of columns and icon
// columns of each kind of list (TColLayoutSet), the layout a folder stores in
// its Layout field (TColLayout, read and written in the stored binary form),
// and the display settings a folder inherits from its ancestors.
//
// Stored form (integers little-endian): marker 0, header length 131, column
// count (2 bytes), icon count (2), standard colour (4, -1 unset), alternate
// colour (4), use alternate (4: -1, 0, 1), font (length byte + 80 characters,
// empty unset), reserved -1 (4), preview for unread (4), bold unread (4),
// five reserved -1 (20); then per column definition index (1), width (2),
// visible (1), tag (4 signed); then per icon definition index (1), visible (1).
//
// Window-free: no Qt here, so the format is tested on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::ui::lists {

enum class TColKind { Text = 1, Date = 3, Marker = 5 };

struct TColDef {
  const char* name;
  const char* column;   // the list column's name
  const char* caption;
  int width;
  bool visible;
  TColKind kind;
  const char* description;
  int sortColumn;       // the record type's sort column (0: none)
};

struct TIconDef {
  const char* name;
  const char* description;
  bool visible;
  int sortColumn;
};

struct TColLayoutSet {
  std::vector<TColDef> columns;
  std::vector<TIconDef> icons;
};

// The four sets. Mail text columns, in definition order: Subject, Sender,
// Receiver, Correspondent, CC, BCC, Date; icons: Direction, Priority,
// Attachments, Unread, Draft.
const TColLayoutSet& MailLayoutSet();
const TColLayoutSet& ContactsLayoutSet();
const TColLayoutSet& RulesLayoutSet();
const TColLayoutSet& RRLayoutSet();

// Definition indexes of the mail set.
enum TMailCol { mcSubject, mcSender, mcReceiver, mcCorrespondent, mcCC, mcBCC, mcDate, mcCount };
enum TMailIcon { miDirection, miPriority, miAttachments, miUnread, miDraft, miCount };

// Widths above this are cut to it, stored and shown.
inline constexpr int kMaxColumnWidth = 800;
inline constexpr size_t kLayoutHeaderSize = 131;

// Colours as stored: 0x00BBGGRR.
struct TDisplaySettings {
  std::optional<uint32_t> standardColor, alternateColor;
  std::optional<bool> useAlternate;
  std::optional<std::string> font;
  std::optional<bool> previewUnread, boldUnread;
  bool operator==(const TDisplaySettings& o) const;
};

// The settings as shown: every value set.
struct TEffectiveDisplay {
  uint32_t standardColor = 0xE7FFFF;
  uint32_t alternateColor = 0xD6F7FF;
  bool useAlternate = false;
  std::string font = "MS sans serif";
  bool previewUnread = false;
  bool boldUnread = true;
  bool operator==(const TEffectiveDisplay& o) const;
};

struct TColPos {
  int def = 0;
  int width = 0;
  bool visible = true;
  int32_t tag = 0;  // date columns: the date format
  bool operator==(const TColPos& o) const;
};

struct TIconPos {
  int def = 0;
  bool visible = true;
  bool operator==(const TIconPos& o) const;
};

struct TColLayout {
  std::vector<TColPos> columns;  // in shown order
  std::vector<TIconPos> icons;   // in shown order
  TDisplaySettings display;

  // Position i shows definition i with its default width and visibility.
  static TColLayout Defaults(const TColLayoutSet& set);
  // The stored form; short, foreign or damaged input gives the defaults
  // (bad icon entries reset the icons only).
  static TColLayout Read(const TColLayoutSet& set, std::string_view bytes);
  // Every column and icon, in layout order.
  std::string Write() const;
  // Whether the layout is a full, valid arrangement of set (every
  // definition once in each list).
  bool Complete(const TColLayoutSet& set) const;
  bool operator==(const TColLayout& o) const;
};

// The effective settings of a folder: its own value, else the nearest
// ancestor's, else the built-in default. ancestors(i) gives the stored
// settings of the i-th ancestor (0 the parent) or nothing past the root.
// Ancestors are consulted only when the folder leaves one of the colours,
// the banding or the font unset.
TEffectiveDisplay Resolve(const TDisplaySettings& own,
                          const std::function<std::optional<TDisplaySettings>(int)>& ancestors);

// What a folder stores for chosen settings: every value equal to the
// inherited one (the font compared without regard to case) is left unset.
TDisplaySettings StoreAgainst(const TEffectiveDisplay& chosen, const TEffectiveDisplay& inherited);

// The 24 date formats: index = 12 x order (0 month first, 1 day first) +
// 6 x weekday + 2 x time (0 none, 1 24-hour, 2 with am/pm) + year (0 four
// digits, 1 two); a tag outside 0..23 counts as 0. In the notation of the
// date formatting of the window layer (M, d, yy, yyyy, ddd, h, mm, AP).
std::string DateFormatOfTag(int tag);
inline constexpr int kDateFormatCount = 24;

// Row icon number of a mail's Flags: Received + 2 x Attachments + 4 x Unread
// + 8 x (Priority & 3) + 32 x Draft; 0..63.
int RowIconNumber(int64_t flags);
inline constexpr int kRowIconCount = 64;

}  // namespace velmor::ui::lists
