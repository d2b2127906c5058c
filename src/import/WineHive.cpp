/*
 * Parses Wine's text registry into a map from lower-cased, backslash-joined key path to a record
 * of child names and lower-cased value names with their texts. SetText walks the text line by
 * line: a bracketed header becomes the current key through Ensure, which also creates every
 * missing ancestor and adds each new child to its parent's list, and the value lines that follow
 * are stored into that key until the next header. Unescape decodes header paths, quoted names and
 * string values. The lookups pass their path through Normalize, so any case and any doubled,
 * leading or trailing backslashes reach the same entry.
 */
#include "import/WineHive.h"

#include "platform/Files.h"
#include "text/TextUtils.h"

namespace velmor {

namespace {

// Writes one code point as one to four UTF-8 bytes by its range; e.g. 0xE9 gives 0xC3 (0xC0 | 3)
// then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads an escaped text from s at i up to the closing character `end`
// (not included); i is left just past it. Returns false when it never closes.
bool Unescape(std::string_view s, size_t& i, char end, std::string& out) {
  // Holds a \x high surrogate until the next escape; e.g. \xd83d\xde00 becomes 0x10000 + (0x3D <<
  // 10) + 0x200 = 0x1F600.
  uint32_t highSurrogate = 0;
  while (i < s.size()) {
    char c = s[i++];
    if (c == end) return true;
    // A backslash that is the last character of s is kept as itself.
    if (c != '\\' || i >= s.size()) {
      out += c;
      continue;
    }
    char e = s[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'x': {
        uint32_t cp = 0;
        int digits = 0;
        while (digits < 4 && i < s.size() && HexValue(s[i]) >= 0) cp = cp * 16 + HexValue(s[i++]), ++digits;
        // "\x" with no hex digit after it gives a plain 'x'.
        if (digits == 0) {
          out += 'x';
        } else if (cp >= 0xD800 && cp < 0xDC00) {
          highSurrogate = cp;
          // Skips the reset below, so the following escape can still pair with this high
          // surrogate.
          continue;
        } else if (cp >= 0xDC00 && cp < 0xE000 && highSurrogate) {
          AppendUtf8(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (cp - 0xDC00));
        } else {
          AppendUtf8(out, cp);
        }
        break;
      }
      default: out += e; break;
    }
    // Any escape other than a high surrogate clears the pending one.
    highSurrogate = 0;
  }
  return false;
}

}  // namespace

TWineHive TWineHive::FromFile(const std::string& path) {
  TWineHive hive;
  std::string text;
  // On a failed read, no key is created, not even the root, so KeyExists is false for every path.
  if (ReadWholeFile(path, text)) hive.SetText(text);
  return hive;
}

// E.g. "\Software\\Wine\" becomes "software\wine". Leading and repeated backslashes are dropped as
// they come, and trailing ones afterwards.
std::string TWineHive::Normalize(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += ToLowerAscii(c);
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

TWineHive::TKey& TWineHive::Ensure(const std::string& path) {
  // Every ancestor is made known too, so that listing a parent finds the key.
  std::string norm;
  // The root lives under the empty path, so top-level keys are listed as its children.
  TKey* key = &keys_[norm];
  size_t start = 0;
  // The "<=" lets the part after the last backslash be read as a component.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    start = end + 1;
    // Empty components from doubled backslashes are skipped, which matches Normalize.
    if (name.empty()) continue;
    std::string child = norm.empty() ? LowerAscii(name) : norm + "\\" + LowerAscii(name);
    auto it = keys_.find(child);
    if (it == keys_.end()) {
      // A child is added to its parent's list only when its path is first created, so a header
      // repeated in another case adds no duplicate and keeps the first spelling.
      key->children.push_back(name);
      it = keys_.emplace(child, TKey{}).first;
    }
    norm = std::move(child);
    // Pointers into a std::map stay valid when later entries are inserted.
    key = &it->second;
  }
  return *key;
}

void TWineHive::SetText(const std::string& text) {
  // Clearing first means a second call replaces the hive rather than merging into it.
  keys_.clear();
  TKey* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Continued lines (hex data) are joined.
    while (!line.empty() && (line.back() == '\r')) line.pop_back();
    while (!line.empty() && line.back() == '\\' && pos < text.size()) {
      line.pop_back();
      eol = text.find('\n', pos);
      if (eol == std::string::npos) eol = text.size();
      line += std::string(TrimView(std::string_view(text).substr(pos, eol - pos)));
      pos = eol + 1;
    }
    std::string_view v = TrimView(line);
    if (v.empty() || v[0] == ';' || v[0] == '#') continue;
    size_t i = 1;
    if (v[0] == '[') {
      std::string path;
      // The text after "]" (the timestamp) is ignored. An unclosed header sets current to null, so
      // its values are skipped until the next good header.
      current = Unescape(v, i, ']', path) ? &Ensure(path) : nullptr;
      continue;
    }
    // Value lines before any header are dropped.
    if (!current) continue;
    std::string name;
    if (v[0] == '@') {
      // "@" is the default value, stored under the empty name.
      i = 1;
    } else if (v[0] != '"' || !Unescape(v, i, '"', name)) {
      continue;
    }
    // The "=" must follow the name directly, with no space between.
    if (i >= v.size() || v[i] != '=') continue;
    std::string_view rest = v.substr(i + 1);
    std::string value;
    if (!rest.empty() && rest[0] == '"') {
      size_t j = 1;
      if (!Unescape(rest, j, '"', value)) continue;
    } else if (rest.substr(0, 4) == "str(") {
      // The form is str(N):"text", so the quoted text starts just after the "):\"".
      size_t q = rest.find("):\"");
      if (q == std::string_view::npos) continue;
      size_t j = q + 3;
      if (!Unescape(rest, j, '"', value)) continue;
      // A multi-string keeps its first entry.
      size_t nul = value.find('\0');
      if (nul != std::string::npos) value.resize(nul);
    } else if (rest.substr(0, 6) == "dword:") {
      try {
        // Hex to decimal; e.g. dword:0000001f is stored as "31". stoul throws on text with no
        // number or one out of range.
        value = std::to_string(std::stoul(std::string(rest.substr(6)), nullptr, 16));
      } catch (const std::exception&) {
        continue;  // a malformed number counts as no value
      }
    } else {
      // hex: and any other value kinds are not stored.
      continue;
    }
    // A name repeated within a key overwrites the earlier value.
    current->values[LowerAscii(name)] = std::move(value);
  }
}

bool TWineHive::KeyExists(const std::string& keyPath) const { return keys_.count(Normalize(keyPath)) > 0; }

std::vector<std::string> TWineHive::SubKeys(const std::string& keyPath) const {
  auto it = keys_.find(Normalize(keyPath));
  // Returns a copy, so it stays valid after the hive is parsed again.
  return it == keys_.end() ? std::vector<std::string>{} : it->second.children;
}

const std::map<std::string, std::string>* TWineHive::Values(const std::string& keyPath) const {
  auto it = keys_.find(Normalize(keyPath));
  // The pointer is valid only until SetText clears keys_.
  return it == keys_.end() ? nullptr : &it->second.values;
}

std::string TWineHive::ReadString(const std::string& keyPath, const std::string& name,
                                  const std::string& def) const {
  const auto* values = Values(keyPath);
  if (!values) return def;
  // Value names are stored lower-cased, so the query is lower-cased the same way.
  auto v = values->find(LowerAscii(name));
  return v == values->end() ? def : v->second;
}

}  // namespace velmor
