// Small text helpers shared by the application-core modules.
#pragma once

#include <string>

namespace velmor::app {

// Blanks and control characters (codes 0..32) removed at both ends, as the
// program trims user input and command-line text.
std::string TrimText(const std::string& s);

// True when s begins with prefix, comparing ASCII letters in any case.
bool StartsWithText(const std::string& s, const std::string& prefix);

// Value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

// Every occurrence of `from` in s replaced by `to` (from must not be empty).
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to);

}  // namespace velmor::app
