/*
 * The reader and the writer give each section's single Keys list its two meanings; TCfgObject's
 * Load and Save pick one of them.
 */
#include "app/CfgObject.h"

#include <algorithm>

namespace velmor {

void TCfgReader::Bool(const char* key, bool& value) { value = ini_.ReadBool(section_, key, value); }

void TCfgReader::Int(const char* key, int& value, int min, int max) {
  // The read value is clamped as well: a stored 80 with range 1..50 loads as 50, and the default
  // range leaves any value as it is.
  value = std::clamp(ini_.ReadInteger(section_, key, value), min, max);
}

// The readOnly flag only matters when writing.
void TCfgReader::String(const char* key, std::string& value, bool) {
  value = ini_.ReadString(section_, key, value);
}

void TCfgWriter::Bool(const char* key, bool& value) { ini_.WriteBool(section_, key, value); }

void TCfgWriter::Int(const char* key, int& value, int min, int max) {
  ini_.WriteInteger(section_, key, std::clamp(value, min, max));
}

void TCfgWriter::String(const char* key, std::string& value, bool readOnly) {
  if (!readOnly) ini_.WriteString(section_, key, value);
}

void TCfgObject::Load() {
  SetDefaults();
  TCfgReader reader(*ini_, section_);
  Keys(reader);
}

void TCfgObject::Save() {
  TCfgWriter writer(*ini_, section_);
  Keys(writer);
}

}  // namespace velmor
