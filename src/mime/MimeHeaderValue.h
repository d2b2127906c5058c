// Structured MIME header values: "type/subtype; name=value; ..." as
// Content-Type and Content-Disposition carry them, and comment removal.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor {

struct TMimeHeaderValue {
  std::string Value;  // the first item: type or disposition type, as written
  // Parameters with lower-cased names, in order; RFC 2231 continuations and
  // charset'language'%XX values are already joined, decoded and in UTF-8.
  std::vector<std::pair<std::string, std::string>> Params;

  // The value of the first parameter of that name (lower case), or "".
  const std::string& Param(std::string_view name) const;
};

// Splits value at ";" outside double quotes. Each item is trimmed; the first
// is the value, each other "name=value" item a parameter (items without "="
// are ignored). Parameter values lose their surrounding double quotes and the
// backslashes of the escapes \" and \\ inside them. Values of name and filename
// parameters have RFC 2047 encoded words decoded. At most 64 parameters are
// kept. Never fails.
TMimeHeaderValue ParseMimeHeaderValue(std::string_view value);

// The value trimmed, without every character inside parentheses (nesting
// counted; a ")" with no open comment is kept). Double-quoted text protects
// parentheses, and a backslash escapes the next character inside quotes or
// comments. The result is trimmed.
std::string RemoveComments(std::string_view value);

// One leading and one trailing double quote removed from the trimmed text.
std::string Unquote(std::string_view text);

}  // namespace velmor
