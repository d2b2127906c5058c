// The bases of the configuration section objects of Velmor.ini.
//
// A section object lists its keys once, in Keys(); the same list serves
// loading and saving, so the two can never disagree on names or order.
// Defaults live in SetDefaults(). Load sets the defaults and then reads each
// key with the current value as its default, so missing keys keep their
// defaults; Save writes every key except those marked read-only.
#pragma once

#include "platform/IniFile.h"

#include <climits>
#include <string>

namespace velmor {

// Visits the keys of one section.
class TCfgKeys {
public:
  virtual ~TCfgKeys() = default;
  virtual void Bool(const char* key, bool& value) = 0;
  // Read values are clamped to min..max; written values too.
  virtual void Int(const char* key, int& value, int min = INT_MIN, int max = INT_MAX) = 0;
  // A read-only key is read but never written back.
  virtual void String(const char* key, std::string& value, bool readOnly = false) = 0;
};

// Reads keys from a section, with the current values as defaults.
class TCfgReader final : public TCfgKeys {
public:
  TCfgReader(const TIniFile& ini, const std::string& section) : ini_(ini), section_(section) {}
  void Bool(const char* key, bool& value) override;
  void Int(const char* key, int& value, int min, int max) override;
  void String(const char* key, std::string& value, bool readOnly) override;

private:
  const TIniFile& ini_;
  const std::string& section_;
};

// Writes keys to a section.
class TCfgWriter final : public TCfgKeys {
public:
  TCfgWriter(TIniFile& ini, const std::string& section) : ini_(ini), section_(section) {}
  void Bool(const char* key, bool& value) override;
  void Int(const char* key, int& value, int min, int max) override;
  void String(const char* key, std::string& value, bool readOnly) override;

private:
  TIniFile& ini_;
  const std::string& section_;
};

// Base of the section objects. Holds the open INI file (not owned; it must
// outlive the object) and the section name.
class TCfgObject {
public:
  TCfgObject(TIniFile& ini, std::string section) : ini_(&ini), section_(std::move(section)) {}
  virtual ~TCfgObject() = default;
  TCfgObject(const TCfgObject&) = delete;
  TCfgObject& operator=(const TCfgObject&) = delete;

  virtual void Load();
  virtual void Save();
  virtual void SetDefaults() = 0;

  const std::string& Section() const { return section_; }

protected:
  virtual void Keys(TCfgKeys& keys) = 0;

  TIniFile* ini_;
  std::string section_;
};

// Second base, for the communication profiles: the same two fields, with
// load and save of the derived class and no virtual operations of its own.
class TCfgSet {
public:
  TCfgSet(TIniFile& ini, std::string section) : ini_(&ini), section_(std::move(section)) {}
  TCfgSet(const TCfgSet&) = delete;
  TCfgSet& operator=(const TCfgSet&) = delete;

  const std::string& Section() const { return section_; }

protected:
  ~TCfgSet() = default;

  TIniFile* ini_;
  std::string section_;
};

}  // namespace velmor
