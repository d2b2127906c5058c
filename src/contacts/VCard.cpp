/*
 * Reads and writes the vCard dialect. Text is cut to the limits and split into lines, then grouped
 * into cards between BEGIN and END lines. Each card is read by TakeProperty, which finds one
 * property, unfolds its continuation lines and deletes them, so repeated reads of a name pick
 * successive occurrences. Writing goes the other way through AddJoined and TypedHead, escaping
 * each value. The three name tables are indexed by the enum values, so their order must match the
 * enums and the bit order of the attribute sets.
 */
#include "contacts/VCard.h"

#include "mime/QuotedPrintable.h"
#include "platform/Files.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

namespace velmor {

namespace {

constexpr size_t kMaxPropertyBytes = 8191;
constexpr size_t kMaxPartBytes = 4095;

constexpr std::array<std::string_view, kAddressTypeCount> kAddressNames = {
    "DOM", "INTL", "POSTAL", "PARCEL", "HOME", "WORK"};
constexpr std::array<std::string_view, kPhoneTypeCount> kPhoneNames = {
    "PREF", "WORK", "HOME", "VOICE", "FAX", "MSG", "CELL",
    "PAGER", "BBS", "MODEM", "CAR", "ISDN", "VIDEO"};
// Entry 0 is empty, so the default type writes "EMAIL;:", and ReadEmail never matches it because
// it starts at index 1.
constexpr std::array<std::string_view, kEmailTypeCount> kEmailNames = {
    "", "AOL", "APPLELINK", "ATTMAIL", "CIS", "EWORLD", "INTERNET",
    "IBMMAIL", "MCIMAIL", "POWERSHARE", "PRODIGY", "TLX", "X400"};

// s cut to at most max bytes, never inside a UTF-8 sequence.
std::string_view CutUtf8(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  size_t n = max;
  // Steps back over at most three continuation bytes (10xxxxxx) at the cut: "aé" (61 C3 A9) cut to
  // 2 finds A9 at index 2 and returns "a".
  for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80; ++back) --n;
  return s.substr(0, n);
}

void AppendCapped(std::string& buffer, std::string_view piece) {
  // Once the buffer is full, further pieces are dropped whole.
  if (buffer.size() >= kMaxPropertyBytes) return;
  buffer += CutUtf8(piece, kMaxPropertyBytes - buffer.size());
}

// The length of a "group." prefix of a content line (0 when there is none).
size_t GroupPrefixLength(std::string_view line) {
  // A dot counts only before any ':' or ';', so "item1.EMAIL:x" gives 6 while "TEL;X=a.b:1" has no
  // group.
  const size_t dot = line.find_first_of(".:;");
  if (dot == std::string_view::npos || dot == 0 || line[dot] != '.') return 0;
  for (size_t i = 0; i < dot; ++i) {
    const char c = line[i];
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsAsciiDigit(c) || c == '-';
    if (!word) return 0;
  }
  return dot + 1;
}

// True when the line holds the property `name` (any case, after an optional
// group prefix) followed directly by ":" or ";".
bool IsProperty(std::string_view line, std::string_view name) {
  line.remove_prefix(GroupPrefixLength(line));
  // The name must be followed by ':' or ';', so "N" matches "N:" but not "NOTE:", and a line that
  // is only the name never matches.
  if (line.size() <= name.size() || !StartsWithNoCase(line, name)) return false;
  const char next = line[name.size()];
  return next == ':' || next == ';';
}

// The position of the first ":" outside double quotes (npos when none).
size_t HeadEnd(std::string_view s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Quotes toggle, so a ':' inside a quoted parameter value does not end the head.
    if (s[i] == '"') quoted = !quoted;
    else if (s[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

bool HasQuotedPrintable(std::string_view head) {
  // The whole head is searched without regard to case, so both ENCODING=QUOTED-PRINTABLE and the
  // bare parameter count.
  return UpperAscii(head).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Splits at ";" not preceded by an escaping "\" (escape pairs are kept).
TStringList SplitEscaped(std::string_view s) {
  // Starts with one empty element, so empty input gives one empty value and "a;;b" gives three.
  TStringList out(1);
  for (size_t i = 0; i < s.size(); ++i) {
    // The pair is copied unchanged for UnescapeVCardValue; a lone trailing "\" is an ordinary
    // character.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out.back() += s.substr(i, 2);
      ++i;
    } else if (s[i] == ';') {
      out.emplace_back();
    } else {
      out.back().push_back(s[i]);
    }
  }
  return out;
}

TStringList SplitPlain(std::string_view s, char sep) {
  TStringList out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back().push_back(c);
  }
  return out;
}

struct TProperty {
  TStringList Types;   // parameters that may name a type, upper-cased
  TStringList Values;  // unescaped and trimmed
};

// The parameters of a head (after the name) that may name types: bare ones,
// and each comma-separated name of a TYPE= parameter (quotes removed).
TStringList TypeNames(const TStringList& params) {
  TStringList out;
  // Index 0 is the property name.
  for (size_t i = 1; i < params.size(); ++i) {
    const std::string& p = params[i];
    const size_t eq = p.find('=');
    if (eq == std::string::npos) {
      out.push_back(UpperAscii(Trim(p)));
    } else if (EqualsNoCase(Trim(std::string_view(p).substr(0, eq)), "TYPE")) {
      for (const std::string& t : SplitPlain(std::string_view(p).substr(eq + 1), ',')) {
        std::string name;
        for (char c : t)
          if (c != '"') name.push_back(c);
        out.push_back(UpperAscii(Trim(name)));
      }
    }
  }
  return out;
}

// Reads (and deletes from lines) the first occurrence of a property.
std::optional<TProperty> TakeProperty(TStringList& lines, std::string_view name, bool rfcFolding) {
  size_t i = 0;
  while (i < lines.size() && !IsProperty(lines[i], name)) ++i;
  if (i == lines.size()) return std::nullopt;

  const std::string_view first = lines[i];
  // Only the first line's head decides quoted-printable; min keeps a line without a ':' whole.
  const bool qp = HasQuotedPrintable(first.substr(0, std::min(HeadEnd(first), first.size())));
  std::string buffer;
  AppendCapped(buffer, TrimView(first));
  size_t j = i + 1;
  while (j < lines.size()) {
    const std::string_view next = lines[j];
    // The soft-break test comes first, so a quoted-printable line ending in '=' takes the next
    // line even when it is not indented.
    if (qp && !buffer.empty() && buffer.back() == '=') {
      // A quoted-printable soft line break: the next line goes on the value.
      buffer.pop_back();
      AppendCapped(buffer, TrimRight(next));
    } else if (!next.empty() && IsBlankOrTab(next.front())) {
      if (rfcFolding) {
        // RFC folding drops exactly the one leading blank and adds nothing.
        AppendCapped(buffer, next.substr(1));
      } else {
        AppendCapped(buffer, " ");
        AppendCapped(buffer, TrimView(next));
      }
    } else {
      break;
    }
    ++j;
  }
  // Removes the property with all its continuation lines, which makes the next search find a later
  // occurrence.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(j));

  const std::string_view text = TrimView(buffer);
  const size_t colon = HeadEnd(text);
  const std::string_view head = CutUtf8(text.substr(0, colon), kMaxPartBytes);
  std::string valuePart(colon == std::string_view::npos ? std::string_view() : CutUtf8(text.substr(colon + 1), kMaxPartBytes));
  // Decoding runs after the cut, on at most kMaxPartBytes bytes.
  if (qp) valuePart = DecodeQuotedPrintable(valuePart);
  std::erase(valuePart, '\r');

  TProperty p;
  p.Types = TypeNames(SplitPlain(head, ';'));
  // Split before unescaping, so "a\;b" stays one value "a;b".
  for (const std::string& v : SplitEscaped(valuePart)) p.Values.push_back(Trim(UnescapeVCardValue(v)));
  return p;
}

// Missing trailing values read as empty strings.
std::string ValueAt(const TProperty& p, size_t i) { return i < p.Values.size() ? p.Values[i] : std::string(); }

template <size_t N>
std::bitset<N> ReadAttributes(const TProperty& p, const std::array<std::string_view, N>& names) {
  std::bitset<N> set;
  for (const std::string& t : p.Types)
    for (size_t k = 0; k < N; ++k)
      if (t == names[k]) set.set(k);
  return set;
}

void ReadAddress(TStringList& lines, bool rfc, TmsAddressRec& a) {
  // Cleared first, so a missing property leaves an empty record.
  a = {};
  const auto p = TakeProperty(lines, "ADR", rfc);
  if (!p) return;
  a.Attributes = ReadAttributes(*p, kAddressNames);
  std::string* fields[] = {&a.POAddress, &a.ExtendedAddress, &a.Street, &a.Locality,
                           &a.Region, &a.PostalCode, &a.Country};
  for (size_t k = 0; k < std::size(fields); ++k) *fields[k] = ValueAt(*p, k);
}

void ReadPhone(TStringList& lines, bool rfc, TmsPhoneRec& t) {
  t = {};
  const auto p = TakeProperty(lines, "TEL", rfc);
  if (!p) return;
  t.Attributes = ReadAttributes(*p, kPhoneNames);
  t.Number = ValueAt(*p, 0);
}

void ReadEmail(TStringList& lines, bool rfc, TmsEmailRec& e) {
  e = {};
  const auto p = TakeProperty(lines, "EMAIL", rfc);
  if (!p) return;
  // k ascends, so the later table entry wins: with both INTERNET and X400 present, the type is
  // X400.
  for (size_t k = 1; k < kEmailTypeCount; ++k)
    for (const std::string& t : p->Types)
      if (t == kEmailNames[k]) e.EmailType = static_cast<TmsEmailType>(k);
  e.Address = ValueAt(*p, 0);
}

std::string ReadFirst(TStringList& lines, std::string_view name, bool rfc) {
  const auto p = TakeProperty(lines, name, rfc);
  return p ? ValueAt(*p, 0) : std::string();
}

// True when the card declares a version that folds lines as RFC 2425 does.
bool DeclaresRfcFolding(const TStringList& lines) {
  for (const std::string& l : lines) {
    if (!IsProperty(l, "VERSION")) continue;
    const size_t colon = l.find(':');
    // Only the first VERSION line decides; one without ':' means no RFC folding.
    if (colon == std::string::npos) return false;
    const std::string v = Trim(std::string_view(l).substr(colon + 1));
    // "3.0" and "4.0" select RFC folding; "2.1" does not.
    return v.starts_with("3") || v.starts_with("4");
  }
  return false;
}

// The text cut to the limits and split into lines at CR LF, LF or CR.
TStringList SplitLines(std::string_view text, const TVCardLimits& limits) {
  text = CutUtf8(text, limits.MaxInputBytes);
  TStringList lines;
  size_t pos = 0;
  while (pos < text.size() && lines.size() < limits.MaxLines) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(CutUtf8(text.substr(pos, end - pos), limits.MaxLineBytes));
    pos = end;
    // CR LF is one break, a lone CR or LF another: "a\r\r\nb" gives "a", "", "b".
    if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
  }
  return lines;
}

// A continuation line (one that begins with a blank) never opens or closes a
// card, so a NOTE line reading "END:VCARD" stays inside its card.
bool IsBeginLine(std::string_view l) { return EqualsNoCase(TrimRight(l), "BEGIN:VCARD"); }
bool IsEndLine(std::string_view l) { return EqualsNoCase(TrimRight(l), "END:VCARD"); }

void AddJoined(TStringList& lines, std::string line, const std::vector<const std::string*>& values) {
  bool any = false;
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) line += ';';
    // any tests the raw values, so a property whose values are all empty is left out: N with only
    // GivenName "Ann" writes "N:;Ann;;;".
    line += EscapeVCardValue(*values[k]);
    any = any || !values[k]->empty();
  }
  if (any) lines.push_back(std::move(line));
}

template <size_t N>
std::string TypedHead(std::string_view name, const std::bitset<N>& set, const std::array<std::string_view, N>& names) {
  std::string head(name);
  for (size_t k = 0; k < N; ++k)
    if (set.test(k)) {
      head += ';';
      head += names[k];
    }
  return head + ":";
}

}  // namespace

std::string_view AddressTypeName(TmsAddressType t) { return kAddressNames[static_cast<size_t>(t)]; }
std::string_view PhoneTypeName(TmsPhoneType t) { return kPhoneNames[static_cast<size_t>(t)]; }
std::string_view EmailTypeName(TmsEmailType t) { return kEmailNames[static_cast<size_t>(t)]; }

std::string EscapeVCardValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\;"; break;
      case '\n': out += "\\n"; break;
      // CR characters are dropped rather than escaped.
      case '\r': break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string UnescapeVCardValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    const char next = value[i + 1];
    switch (next) {
      case '\\': case ';': case ',': case ':': out.push_back(next); break;
      case 'n': case 'N': out.push_back('\n'); break;
      // Unknown escapes keep their backslash: "\t" stays two characters.
      default: out.push_back('\\'); out.push_back(next); break;
    }
    ++i;
  }
  return out;
}

void TVCard::LoadFromLines(TStringList& lines, const TVCardLimits& limits) {
  // Lines are cut in place, since callers may pass lists not made by SplitLines.
  if (lines.size() > limits.MaxLines) lines.resize(limits.MaxLines);
  for (std::string& l : lines)
    if (l.size() > limits.MaxLineBytes) l.resize(CutUtf8(l, limits.MaxLineBytes).size());
  const bool rfc = DeclaresRfcFolding(lines);

  Identification = {};
  // The read order matters only between reads of one name, as for URL1 and URL2; IsProperty keeps
  // "N" from taking a NOTE line.
  if (const auto n = TakeProperty(lines, "N", rfc)) {
    TmsNameRec& r = Identification.Name;
    std::string* fields[] = {&r.FamilyName, &r.GivenName, &r.AdditionalNames, &r.Prefix, &r.Suffix};
    for (size_t k = 0; k < std::size(fields); ++k) *fields[k] = ValueAt(*n, k);
  }
  Identification.FormattedName = ReadFirst(lines, "FN", rfc);

  ReadAddress(lines, rfc, Delivery.Address1);
  ReadAddress(lines, rfc, Delivery.Address2);
  ReadPhone(lines, rfc, Telecom.Phone1);
  ReadPhone(lines, rfc, Telecom.Phone2);
  ReadPhone(lines, rfc, Telecom.Phone3);
  ReadEmail(lines, rfc, Telecom.Email1);
  ReadEmail(lines, rfc, Telecom.Email2);

  Business = {};
  if (const auto org = TakeProperty(lines, "ORG", rfc)) {
    Business.Company.Name = ValueAt(*org, 0);
    Business.Company.AUnit = ValueAt(*org, 1);
  }
  Business.Title = ReadFirst(lines, "TITLE", rfc);
  Business.Role = ReadFirst(lines, "ROLE", rfc);

  Explanatory = {};
  // Comment lines written as indented continuations come back as one value joined by a blank,
  // since this dialect's VERSION does not select RFC folding.
  if (const auto note = TakeProperty(lines, "NOTE", rfc)) Explanatory.Comment = note->Values;
  Explanatory.URL1 = ReadFirst(lines, "URL", rfc);
  Explanatory.URL2 = ReadFirst(lines, "URL", rfc);
}

void TVCard::LoadFromText(std::string_view text, const TVCardLimits& limits) {
  TVCardLimits one = limits;
  one.MaxCards = 1;
  // MaxCards 1 stops the split at the second BEGIN line.
  std::vector<TStringList> cards = SplitVCards(text, one);
  TStringList none;
  // With no card, the empty list still clears every field.
  LoadFromLines(cards.empty() ? none : cards.front(), limits);
}

bool TVCard::LoadFromStream(std::istream& stream, const TVCardLimits& limits) {
  // clear and seekg(0) restart reading even on a stream left at its end or failed.
  stream.clear();
  stream.seekg(0);
  std::string text;
  if (stream) {
    std::vector<char> chunk(64 * 1024);
    // Reads 64 KiB chunks until the limit; the last chunk may overshoot, and LoadFromText cuts the
    // text back.
    while (text.size() < limits.MaxInputBytes && stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size())).gcount() > 0)
      text.append(chunk.data(), static_cast<size_t>(stream.gcount()));
  }
  // A read error gives an empty text and so an empty card; stopping at the size limit still counts
  // as success.
  const bool ok = !stream.bad() && (stream.eof() || text.size() >= limits.MaxInputBytes);
  LoadFromText(ok ? std::string_view(text) : std::string_view(), limits);
  return ok;
}

void TVCard::LoadFromFile(const std::string& path, const TVCardLimits& limits) {
  std::vector<TVCard> cards = ReadVCardFile(path, limits);
  *this = cards.empty() ? TVCard() : std::move(cards.front());
}

void TVCard::SaveToLines(TStringList& lines) const {
  lines.push_back("BEGIN:VCARD");
  lines.push_back("VERSION:1.2");
  AddJoined(lines, "FN:", {&Identification.FormattedName});
  const TmsNameRec& n = Identification.Name;
  AddJoined(lines, "N:", {&n.FamilyName, &n.GivenName, &n.AdditionalNames, &n.Prefix, &n.Suffix});
  for (const TmsAddressRec* a : {&Delivery.Address1, &Delivery.Address2})
    AddJoined(lines, TypedHead("ADR", a->Attributes, kAddressNames),
              {&a->POAddress, &a->ExtendedAddress, &a->Street, &a->Locality, &a->Region, &a->PostalCode, &a->Country});
  for (const TmsPhoneRec* p : {&Telecom.Phone1, &Telecom.Phone2, &Telecom.Phone3})
    AddJoined(lines, TypedHead("TEL", p->Attributes, kPhoneNames), {&p->Number});
  for (const TmsEmailRec* e : {&Telecom.Email1, &Telecom.Email2})
    AddJoined(lines, "EMAIL;" + std::string(EmailTypeName(e->EmailType)) + ":", {&e->Address});
  AddJoined(lines, "ORG:", {&Business.Company.Name, &Business.Company.AUnit});
  AddJoined(lines, "TITLE:", {&Business.Title});
  AddJoined(lines, "ROLE:", {&Business.Role});
  const TStringList& comment = Explanatory.Comment;
  bool anyComment = false;
  for (const std::string& c : comment) anyComment = anyComment || !c.empty();
  if (anyComment) {
    // The first comment line goes on the NOTE line even when empty, as long as any comment line
    // has text.
    lines.push_back("NOTE:" + EscapeVCardValue(comment.front()));
    for (size_t k = 1; k < comment.size(); ++k) lines.push_back("  " + EscapeVCardValue(comment[k]));
  }
  AddJoined(lines, "URL:", {&Explanatory.URL1});
  AddJoined(lines, "URL:", {&Explanatory.URL2});
  lines.push_back("END:VCARD");
}

std::string TVCard::SaveToText() const {
  TStringList lines;
  SaveToLines(lines);
  std::string text;
  // Every line, the last included, is ended with CR LF.
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void TVCard::SaveToStream(std::ostream& stream) const { stream << SaveToText(); }

void TVCard::SaveToFile(const std::string& path) const { WriteWholeFileAtomic(path, SaveToText(), 0600); }

void TVCard::SaveToNewFile(const std::string& path) const {
  const std::string text = SaveToText();
  // O_EXCL fails when the name exists, and O_NOFOLLOW refuses a symbolic link there, so only a
  // file created by this call is written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 is reported as EIO.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      throw std::system_error(err, std::generic_category(), "cannot write " + path);
    }
    done += static_cast<size_t>(n);
  }
  // close can report a write failure that was delayed, so its error is checked too.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    throw std::system_error(err, std::generic_category(), "cannot write " + path);
  }
}

std::string TVCard::DisplayName() const {
  if (!Identification.FormattedName.empty()) return Identification.FormattedName;
  // GivenName "" with FamilyName "Lee" gives "Lee".
  return Trim(Identification.Name.GivenName + " " + Identification.Name.FamilyName);
}

std::vector<TStringList> SplitVCards(std::string_view text, const TVCardLimits& limits) {
  TStringList lines = SplitLines(text, limits);
  std::vector<TStringList> cards;
  bool anyBegin = false;
  // A first pass decides between BEGIN-delimited cards and one card made of the whole text.
  for (const std::string& l : lines) anyBegin = anyBegin || IsBeginLine(l);
  if (!anyBegin) {
    bool anyText = false;
    for (const std::string& l : lines) anyText = anyText || !TrimView(l).empty();
    if (anyText && limits.MaxCards > 0) cards.push_back(std::move(lines));
    return cards;
  }
  bool open = false;
  for (std::string& l : lines) {
    if (IsBeginLine(l)) {
      // Stops at MaxCards; with MaxCards 0 a text with BEGIN lines gives no cards.
      if (cards.size() == limits.MaxCards) break;
      cards.emplace_back();
      open = true;
    } else if (IsEndLine(l)) {
      // Lines after END and before the next BEGIN are dropped while open is false.
      open = false;
    } else if (open) {
      cards.back().push_back(std::move(l));
    }
  }
  return cards;
}

std::vector<TVCard> ReadVCards(std::string_view text, const TVCardLimits& limits) {
  std::vector<TStringList> parts = SplitVCards(text, limits);
  std::vector<TVCard> cards(parts.size());
  // Each card's lines are consumed by its own LoadFromLines.
  for (size_t k = 0; k < parts.size(); ++k) cards[k].LoadFromLines(parts[k], limits);
  return cards;
}

std::vector<TVCard> ReadVCardFile(const std::string& path, const TVCardLimits& limits) {
  std::string text;
  // errno is cleared so a stale value is not reported; EIO is used when ReadWholeFile fails
  // without setting it.
  errno = 0;
  if (!ReadWholeFile(path, text))
    throw std::system_error(errno ? errno : EIO, std::generic_category(), "Cannot read " + path);
  return ReadVCards(text, limits);
}

}  // namespace velmor
