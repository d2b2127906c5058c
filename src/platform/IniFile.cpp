/*
 * Keeps an INI file as lines grouped into a preamble and sections, so a rewrite reproduces
 * comments and order. SetText parses text into that model. The Read and Write methods act on the
 * first section and key matching in any case, and writes set modified_. UpdateFile turns the model
 * back into text through GetText.
 */
#include "platform/IniFile.h"

#include "text/TextUtils.h"

#include "platform/Files.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unordered_set>

namespace velmor {

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::string text;
  if (ReadWholeFile(fileName_, text)) SetText(text);
}

void TIniFile::SetText(const std::string& text) {
  preamble_.clear();
  sections_.clear();
  // One CR LF anywhere makes every written line end in CR LF.
  crlf_ = text.find("\r\n") != std::string::npos;
  std::vector<Line>* target = &preamble_;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    // Only a CR before the LF is stripped, so both line-end forms parse alike; a final LF adds no
    // empty line.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = Trim(raw);
    // Text after ']' on a header line is dropped; a '[' line with no ']' falls through and is kept
    // as a plain line.
    if (line.size() >= 2 && line.front() == '[') {
      size_t close = line.find(']');
      if (close != std::string::npos) {
        sections_.push_back(Section{line.substr(1, close - 1), {}});
        target = &sections_.back().lines;
        continue;
      }
    }
    size_t eq = line.find('=');
    // A leading '=' makes no key: "=x" is kept as a comment line.
    if (eq != std::string::npos && line[0] != ';' && line[0] != '#' && eq > 0) {
      target->push_back(Line{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), true});
    } else {
      // Non-key lines keep their untrimmed text so they are written back unchanged; key lines are
      // rebuilt as key=value without blanks around '='.
      target->push_back(Line{"", raw, false});
    }
  }
  modified_ = false;
}

std::string TIniFile::GetText() const {
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out;
  auto emit = [&](const std::vector<Line>& lines) {
    for (const Line& l : lines) {
      if (l.isKey)
        out += l.key + "=" + l.value;
      else
        out += l.value;
      out += eol;
    }
  };
  emit(preamble_);
  for (const Section& s : sections_) {
    out += "[" + s.name + "]" + eol;
    emit(s.lines);
  }
  return out;
}

TIniFile::Section* TIniFile::FindSection(const std::string& name) {
  for (Section& s : sections_)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

const TIniFile::Section* TIniFile::FindSection(const std::string& name) const {
  for (const Section& s : sections_)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

const TIniFile::Line* TIniFile::FindKey(const Section& s, const std::string& key) {
  for (const Line& l : s.lines)
    if (l.isKey && EqualsNoCase(l.key, key)) return &l;
  return nullptr;
}

TIniFile::Line* TIniFile::FindKey(Section& s, const std::string& key) {
  for (Line& l : s.lines)
    if (l.isKey && EqualsNoCase(l.key, key)) return &l;
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  const Section* s = FindSection(section);
  if (!s) return def;
  const Line* l = FindKey(*s, key);
  return l ? l->value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string v = ReadString(section, key, "");
  if (v.empty()) return def;
  const char* b = v.data();
  const char* e = v.data() + v.size();
  // from_chars takes no '+' sign, so one is skipped: "+12" gives 12, while "0x10", "12a" or a
  // value out of int range give def.
  if (*b == '+') ++b;
  int result = 0;
  auto [ptr, ec] = std::from_chars(b, e, result);
  if (ec != std::errc() || ptr != e) return def;
  return result;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // def goes in as 1 or 0, so a missing or non-numeric value such as "true" returns def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  // Keys and values are single lines; a line break would create new keys.
  std::string clean;
  clean.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n') clean += c;
  Section* s = FindSection(section);
  if (!s) {
    // A missing section is appended after all others.
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  if (Line* l = FindKey(*s, key)) {
    // Writing the value already stored leaves modified_ unchanged.
    if (l->value == clean) return;
    l->value = clean;
  } else {
    // Insert after the last key line, so trailing blank lines stay at the end.
    size_t at = s->lines.size();
    while (at > 0 && !s->lines[at - 1].isKey && Trim(s->lines[at - 1].value).empty()) --at;
    // Example: lines [a=1, blank, blank] give at = 1, so the new key follows a=1.
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), Line{key, clean, true});
  }
  modified_ = true;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  return s && FindKey(*s, key);
}

namespace {
// ASCII upper case, the form in which names are compared.
std::string NameKey(const std::string& s) {
  std::string u = s;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}
}  // namespace

// Both lists drop repeated names through a hash set, so that a large file
// costs linear time rather than a comparison of every pair of names.
std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  const Section* s = FindSection(section);
  if (!s) return keys;
  std::unordered_set<std::string> seen;
  for (const Line& l : s->lines)
    if (l.isKey && seen.insert(NameKey(l.key)).second) keys.push_back(l.key);
  return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Section& s : sections_)
    if (seen.insert(NameKey(s.name)).second) names.push_back(s.name);
  return names;
}

void TIniFile::EraseSection(const std::string& section) {
  for (size_t i = 0; i < sections_.size();) {
    if (EqualsNoCase(sections_[i].name, section)) {
      // Every section of that name is removed, not only the first.
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
      modified_ = true;
    } else {
      ++i;
    }
  }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = FindSection(section);
  if (!s) return;
  for (size_t i = 0; i < s->lines.size(); ++i) {
    if (s->lines[i].isKey && EqualsNoCase(s->lines[i].key, key)) {
      // Only the first matching key is removed; a later duplicate then becomes the one read.
      s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(i));
      modified_ = true;
      return;
    }
  }
}

void TIniFile::UpdateFile(bool force) {
  if (!modified_ && !force) return;
  WriteWholeFileAtomic(fileName_, GetText(), 0600);
  // Reached only after the write succeeds, since a throw skips this reset.
  modified_ = false;
}

}  // namespace velmor
