/*
 * Parses and writes address lists by scanning characters. ParseAddressEntry reads one entry in an
 * outer pass up to a bracket or separator, then an inner pass inside the bracket, and
 * ParseAddressList chains those calls by each entry's next offset. The writers go the other way:
 * FormatAddress always quotes a name for stored lists, while FormatHeaderAddress quotes or encodes
 * it only as header syntax needs.
 */
#include "mime/Addresses.h"

#include "mime/EncodedWords.h"
#include "text/TextUtils.h"

#include <algorithm>

namespace velmor {

namespace {

// Brackets do not nest and only the matching closer ends one: in "Ann (x>y)" the bracket text is
// "x>y".
char ClosingBracket(char c) {
  switch (c) {
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    default: return 0;
  }
}

bool IsEntryEnd(char c) { return c == ',' || c == ';'; }

}  // namespace

TAddressEntry ParseAddressEntry(std::string_view list, size_t start) {
  TAddressEntry e;
  const size_t n = list.size();
  std::string outer, inner;
  size_t i = std::min(start, n);
  bool quoted = false;
  char closing = 0;
  bool ended = false;
  bool outerAt = false;  // an "@" outside quotes: '"a@b" <c@d>' names a@b
  // Outer scan.
  while (i < n) {
    char c = list[i++];
    if (quoted) {
      if (c == '"') quoted = false;
      else if (c == '\\' && i < n) outer.push_back(list[i++]);
      else outer.push_back(c);
    } else if (c == '"') {
      quoted = true;
    } else if ((closing = ClosingBracket(c)) != 0) {
      break;
    } else if (IsEntryEnd(c)) {
      ended = true;
      break;
    } else {
      if (c == '@') outerAt = true;
      outer.push_back(c);
    }
  }
  // Bracket scan.
  if (closing != 0 && !ended) {
    quoted = false;
    while (i < n) {
      char c = list[i++];
      if (quoted) {
        if (c == '"') quoted = false;
        else if (c == '\\' && i < n) inner.push_back(list[i++]);
        else inner.push_back(c);
      } else if (c == '"') {
        quoted = true;
      } else if (IsEntryEnd(c)) {
        ended = true;
        break;
      } else if (c == closing) {
        break;
      } else {
        inner.push_back(c);
      }
    }
    // Text after the closer is dropped up to and including the next separator: in "A <a@b> x, B"
    // the " x" is lost and the next entry begins at " B".
    if (!ended) {
      while (i < n && !IsEntryEnd(list[i])) ++i;
      if (i < n) ++i;
    }
  }
  // Keeps next at least start + 1 while start lies inside the list, so every caller's loop
  // advances.
  e.next = std::max(i, std::min(start + 1, n));
  std::string o = Trim(outer), in = Trim(inner);
  // Without a bracket the outer text is all there is: an address when it has
  // an "@", a name otherwise.
  if (outerAt || (closing == 0 && o.find('@') != std::string::npos)) {
    e.name = std::move(in);
    e.address = std::move(o);
  } else {
    e.name = std::move(o);
    e.address = std::move(in);
  }
  return e;
}

std::vector<TAddressEntry> ParseAddressList(std::string_view list) {
  std::vector<TAddressEntry> entries;
  size_t pos = 0;
  while (pos < list.size()) {
    TAddressEntry e = ParseAddressEntry(list, pos);
    pos = e.next;
    // Empty entries, as between ";;" or after a trailing separator, are skipped.
    if (!e.name.empty() || !e.address.empty()) entries.push_back(std::move(e));
  }
  return entries;
}

std::string NameOrAddress(std::string_view entry) {
  TAddressEntry e = ParseAddressEntry(entry, 0);
  return e.name.empty() ? e.address : e.name;
}

namespace {
void AppendQuoted(std::string& out, std::string_view name) {
  out.push_back('"');
  for (char c : name) {
    // Escaping quote and backslash lets ParseAddressEntry's quoted scan read the name back
    // unchanged.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}
}  // namespace

std::string FormatAddress(std::string_view name, std::string_view address) {
  std::string r;
  if (!name.empty()) AppendQuoted(r, name);
  if (!address.empty()) {
    if (!r.empty()) r.push_back(' ');
    r.push_back('<');
    r.append(address);
    r.push_back('>');
  }
  return r;
}

std::string FormatHeaderAddress(std::string_view name, std::string_view address) {
  auto clean = [](std::string_view s) {
    std::string r = Trim(s);
    // Removing CR, LF and NUL after trimming keeps a name or address from starting a new header
    // line.
    std::erase_if(r, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return r;
  };
  const std::string n = clean(name), a = clean(address);
  // Without a name the bare address comes back with no angle brackets; with a name, an empty
  // address still gives " <>".
  if (n.empty()) return a;
  std::string r;
  // ASCII names holding "=?", which could read as an encoded word, are encoded like non-ASCII
  // ones.
  if (!IsAscii(n) || n.find("=?") != std::string::npos) {
    r = EncodeHeaderWords(n);
  } else {
    // RFC 5322 atext and blanks form a phrase that needs no quotes.
    bool plain = std::all_of(n.begin(), n.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == ' ' ||
             std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
    });
    if (plain) r = n;
    else AppendQuoted(r, n);
  }
  r += " <";
  r += a;
  r += '>';
  return r;
}

bool SplitAtSign(std::string_view address, std::string& local, std::string& domain) {
  size_t at = address.find('@');
  // Only the first "@" splits, so a second one stays in the domain; local and domain are left
  // untouched when false is returned.
  if (at == std::string_view::npos) return false;
  local = Trim(address.substr(0, at));
  domain = Trim(address.substr(at + 1));
  return true;
}

}  // namespace velmor
