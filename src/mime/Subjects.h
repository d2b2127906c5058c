// Subject conventions: keyword groups in square brackets ("[work,urgent]
// Budget"), number tags ("{3}"), reply and forward prefixes, and the reduced
// subject that conversation threading compares. Case-insensitive means ASCII
// case here; other bytes compare as they are.
#pragma once

#include "text/TextUtils.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmor {

// Prefixes removed for thread matching, and those that mark a reply (lower
// case; compared with the lower-cased prefix text).
extern const std::string_view SubjectPrefixes[7];  // re aw fwd fw s3 sv antw
extern const std::string_view ReplyPrefixes[5];    // re aw s3 sv antw

// 1-based position of keyword as an item of a bracket group of subject, or 0.
// An item matches when the next length(keyword) characters equal the keyword
// in any case and are followed by a tab, blank, ",", ";", "[" or "]"; a
// keyword that ends the subject (not even "]" after it) is not found.
long HasKeyword(std::string_view keyword, std::string_view subject);

// "[" keyword "]" + subject, or the subject unchanged if it has the keyword.
std::string AddKeyword(std::string_view subject, std::string_view keyword);

// The subject without the keyword item and one of its separators; a group left
// empty is removed with the blanks after it (or, at the end of the subject,
// the blanks before it). Unchanged when the keyword is absent.
std::string RemoveKeyword(std::string_view subject, std::string_view keyword);

// Appends every item of every bracket group (an unclosed group runs to the
// end), split at "," and ";", lower-cased and trimmed; empty items are skipped.
void ParseSubjectKeywords(std::string_view subject, TStringList& list);

// Appends every item of a free keyword list, split at ",", ";", "[" and "]",
// lower-cased and trimmed; empty items are skipped.
void SplitKeywordList(std::string_view text, TStringList& list);

// "[a,b,c]" from the items of a free keyword list, or "" when it has none.
std::string NormalizeKeywordList(std::string_view text);

// The text without its bracket groups ("[" to the next "]", an unclosed group
// to the end), trimmed.
std::string RemoveBracketGroups(std::string_view text);

// A number tag is "{", zero or more digits and "}".
bool HasNumberTag(std::string_view text);
std::string RemoveNumberTag(std::string_view text);  // removes the first one

// When the text before the first colon, trimmed and lower-cased, is one of
// prefixes: the trimmed text after that colon. Otherwise nothing. Only the
// first colon is examined.
std::optional<std::string> StripPrefix(std::string_view text, std::span<const std::string_view> prefixes);

// The subject reduced for thread matching: trimmed, bracket groups removed,
// trimmed, the first number tag removed, then every leading listed prefix
// stripped (trimming after each): "Re: AW: [x] {2} Plan" gives "Plan". Only
// stripping a prefix trims after the number tag, so "{3} Plan" gives " Plan".
// Keeps its case.
std::string NormalizeSubject(std::string_view subject);

// True when the subject (without bracket groups) begins with a reply prefix
// and a colon, or carries a number tag. Forward prefixes do not count.
bool IsReplySubject(std::string_view subject);

// reply: "Re:" + the trimmed subject with at most one reply prefix removed
// ("Re: Plan" gives "Re:Plan"); otherwise "Fwd:" + the trimmed subject.
std::string MakeReplySubject(std::string_view subject, bool reply);

}  // namespace velmor
