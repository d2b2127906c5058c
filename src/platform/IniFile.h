// INI files with the behaviour of the Windows profile functions, which the
// settings files of Velmor were designed around:
//  - section and key names match in any case;
//  - no escaping: a value is the text after the first '=' up to the line end,
//    with surrounding blanks removed;
//  - booleans are written as "1" and "0"; any integer other than 0 reads true;
//  - CR LF and LF line ends are both read;
//  - when a section or key occurs twice, the first one wins;
//  - a rewrite keeps sections, keys and comment lines in their order.
//
// The file is read once at construction and written by UpdateFile(), which
// replaces it atomically. Not thread-safe: one owner at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmor {

class TIniFile {
public:
  // Reads FileName if it exists; a missing file is an empty INI file.
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  // Whole-text decimal (optional sign); anything else gives def.
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Key names of a section in file order (first occurrence of each).
  std::vector<std::string> ReadSection(const std::string& section) const;
  std::vector<std::string> ReadSections() const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  bool Modified() const { return modified_; }
  // Writes the file if anything changed (or always when force is set).
  // New files are created with mode 0600. Throws std::system_error on failure.
  void UpdateFile(bool force = false);

  // Parses INI text (used by the constructor; public for tests and fuzzing).
  void SetText(const std::string& text);
  std::string GetText() const;

private:
  struct Line {
    std::string key;    // empty for comment or blank lines
    std::string value;  // for comment lines: the raw text
    bool isKey = false;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  static const Line* FindKey(const Section& s, const std::string& key);
  static Line* FindKey(Section& s, const std::string& key);

  std::string fileName_;
  std::vector<Line> preamble_;  // lines before the first section
  std::vector<Section> sections_;
  bool crlf_ = false;
  bool modified_ = false;
};

}  // namespace velmor
