/*
 * Implements the subject conventions: keyword items inside bracket groups are found, added,
 * removed and listed, and number tags and reply or forward prefixes are detected and stripped.
 * HasKeyword is the shared scanner: AddKeyword only tests its result, while RemoveKeyword uses the
 * position it returns to cut the item out. NormalizeSubject chains RemoveBracketGroups,
 * RemoveNumberTag and StripPrefix to build the threading key. Nothing keeps state besides the two
 * constant prefix tables.
 */
#include "mime/Subjects.h"

#include <algorithm>

namespace velmor {

const std::string_view SubjectPrefixes[7] = {"re", "aw", "fwd", "fw", "s3", "sv", "antw"};
// Lacks "fwd" and "fw", so a forwarded subject is not treated as a reply.
const std::string_view ReplyPrefixes[5] = {"re", "aw", "s3", "sv", "antw"};

namespace {

// The characters that may end a keyword item; "[" and "]" count, so a match directly before a
// bracket is accepted.
bool IsKeywordSeparator(char c) { return c == '\t' || c == ' ' || c == ',' || c == ';' || c == '[' || c == ']'; }
bool IsItemEnd(char c) { return c == ',' || c == ';'; }

void AddItem(std::string_view item, TStringList& list) {
  std::string_view t = TrimView(item);
  if (!t.empty()) list.push_back(LowerAscii(t));
}

// Start and length of the first number tag, or npos.
std::string_view::size_type FindNumberTag(std::string_view s, size_t& length) {
  // Tries each "{" in turn; "{}" counts, since zero digits are allowed. For "a{12}b", i=1, j stops
  // at the "}" at index 4, length=4. When no "}" follows the digits, the next "{" is tried.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '{') continue;
    size_t j = i + 1;
    while (j < s.size() && IsAsciiDigit(s[j])) ++j;
    if (j < s.size() && s[j] == '}') {
      length = j - i + 1;
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

long HasKeyword(std::string_view keyword, std::string_view subject) {
  const long n = static_cast<long>(subject.size());
  const long m = static_cast<long>(keyword.size());
  if (m == 0) return 0;
  long i = 0;
  // Signed arithmetic: a keyword longer than the subject simply finds nothing.
  while (i < n - m) {
    // Only a "[" opens a group to search; text outside groups is skipped.
    if (subject[static_cast<size_t>(i)] != '[') {
      ++i;
      continue;
    }
    long j = i + 1;
    for (;;) {
      while (j < n && IsBlankOrTab(subject[static_cast<size_t>(j)])) ++j;
      // j + m < n guarantees a separator character after the keyword. For "[a,work] x" and "work",
      // the item at index 3 is followed by "]" at 7, so 4 is returned.
      if (j + m < n && EqualsNoCase(subject.substr(static_cast<size_t>(j), static_cast<size_t>(m)), keyword) &&
          IsKeywordSeparator(subject[static_cast<size_t>(j + m)]))
        return j + 1;
      while (j < n && !IsKeywordSeparator(subject[static_cast<size_t>(j)])) ++j;
      // An unclosed group ends the search with no match.
      if (j >= n) return 0;
      // A "]" closes this group; scanning resumes after it for the next "[".
      if (subject[static_cast<size_t>(j)] == ']') break;
      ++j;
    }
    i = j + 1;
  }
  return 0;
}

std::string AddKeyword(std::string_view subject, std::string_view keyword) {
  if (HasKeyword(keyword, subject) > 0) return std::string(subject);
  // Prepended with no blank between the group and the subject.
  std::string r = "[";
  r.append(keyword);
  r.push_back(']');
  r.append(subject);
  return r;
}

std::string RemoveKeyword(std::string_view subject, std::string_view keyword) {
  long pos = HasKeyword(keyword, subject);
  if (pos == 0) return std::string(subject);
  const long n = static_cast<long>(subject.size());
  auto at = [&](long k) { return subject[static_cast<size_t>(k)]; };
  // s and e start as the 0-based bounds of the keyword, end exclusive, then widen over the blanks
  // around it.
  long s = pos - 1, e = s + static_cast<long>(keyword.size());
  while (s > 0 && IsBlankOrTab(at(s - 1))) --s;
  while (e < n && IsBlankOrTab(at(e))) ++e;
  // HasKeyword found the item inside a group, so s > 0.
  const char before = at(s - 1);
  const char after = e < n ? at(e) : '\0';
  std::string r(subject);
  auto erase = [&](long from, long to) {  // [from, to)
    r.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  };
  if (before == '[') {
    if (after == ']') {
      // The group is left empty: remove it whole.
      long gs = s - 1, ge = e + 1;
      long trailing = ge;
      while (trailing < n && IsBlankOrTab(at(trailing))) ++trailing;
      // With text after the group, the group and its following blanks go: "[a] Plan" gives "Plan".
      // At the end, the blanks before it go instead.
      if (trailing < n) {
        erase(gs, trailing);
      } else {
        while (gs > 0 && IsBlankOrTab(at(gs - 1))) --gs;
        erase(gs, n);
      }
    } else if (IsItemEnd(after)) {
      // "[a,b] x" without "a": s=1, e=2, and erase(1, 3) gives "[b] x".
      erase(s, e + 1);  // first item: the separator after it goes
    } else {
      erase(s, e);  // separated by blanks only
    }
  } else if (IsItemEnd(before)) {
    // The separator before the item goes: "[a,b]" without "b" erases indices 2 and 3, giving
    // "[a]".
    erase(s - 1, e);
  } else {
    erase(s, e);  // the blanks before it were the separator
  }
  return r;
}

void ParseSubjectKeywords(std::string_view subject, TStringList& list) {
  size_t i = 0;
  while (i < subject.size()) {
    size_t open = subject.find('[', i);
    if (open == std::string_view::npos) return;
    size_t close = subject.find(']', open + 1);
    std::string_view group = subject.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                       : close - open - 1);
    size_t start = 0;
    // k == group.size() flushes the last item; AddItem drops empty ones such as those from ",,".
    for (size_t k = 0; k <= group.size(); ++k) {
      if (k == group.size() || IsItemEnd(group[k])) {
        AddItem(group.substr(start, k - start), list);
        start = k + 1;
      }
    }
    if (close == std::string_view::npos) return;
    i = close + 1;
  }
}

void SplitKeywordList(std::string_view text, TStringList& list) {
  size_t start = 0;
  for (size_t k = 0; k <= text.size(); ++k) {
    // Brackets split items too, so "[a]b" yields "a" and "b".
    if (k == text.size() || IsItemEnd(text[k]) || text[k] == '[' || text[k] == ']') {
      AddItem(text.substr(start, k - start), list);
      start = k + 1;
    }
  }
}

std::string NormalizeKeywordList(std::string_view text) {
  TStringList items;
  SplitKeywordList(text, items);
  if (items.empty()) return {};
  std::string r = "[";
  for (size_t k = 0; k < items.size(); ++k) {
    // Items are joined by "," alone, already lower-cased and trimmed by AddItem.
    if (k > 0) r.push_back(',');
    r += items[k];
  }
  r.push_back(']');
  return r;
}

std::string RemoveBracketGroups(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  bool inGroup = false;
  // Groups do not nest: the first "]" after a "[" closes it, and a stray "]" outside a group is
  // kept.
  for (char c : text) {
    if (inGroup) {
      if (c == ']') inGroup = false;
    } else if (c == '[') {
      inGroup = true;
    } else {
      r.push_back(c);
    }
  }
  return Trim(r);
}

bool HasNumberTag(std::string_view text) {
  size_t len = 0;
  return FindNumberTag(text, len) != std::string_view::npos;
}

std::string RemoveNumberTag(std::string_view text) {
  size_t len = 0;
  size_t at = FindNumberTag(text, len);
  std::string r(text);
  if (at != std::string_view::npos) r.erase(at, len);
  return r;
}

std::optional<std::string> StripPrefix(std::string_view text, std::span<const std::string_view> prefixes) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Compared exactly after lower-casing, so "Re " matches "re" but "Re2" does not.
  const std::string prefix = LowerAscii(TrimView(text.substr(0, colon)));
  if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) return std::nullopt;
  return Trim(text.substr(colon + 1));
}

std::string NormalizeSubject(std::string_view subject) {
  std::string t = RemoveBracketGroups(TrimView(subject));
  // No trim after removing the number tag: "{3} Plan" keeps its blank. The
  // stored subject checksums and so the matching of threads rest on exactly
  // this form; the prefix loop below trims what it strips.
  t = RemoveNumberTag(TrimView(t));
  // Each round removes a prefix and a colon, so the loop ends.
  while (auto stripped = StripPrefix(t, SubjectPrefixes)) t = std::move(*stripped);
  return t;
}

bool IsReplySubject(std::string_view subject) {
  const std::string t = RemoveBracketGroups(subject);
  size_t colon = t.find(':');
  // colon >= 1 rejects a subject whose first non-group character is the colon.
  if (colon != std::string::npos && colon >= 1) {
    const std::string prefix = LowerAscii(TrimView(std::string_view(t).substr(0, colon)));
    if (std::find(std::begin(ReplyPrefixes), std::end(ReplyPrefixes), prefix) != std::end(ReplyPrefixes))
      return true;
  }
  // A number tag anywhere in the remaining text marks a reply.
  return HasNumberTag(t);
}

std::string MakeReplySubject(std::string_view subject, bool reply) {
  // Forward prefixes are not checked, so "Fwd: x" gives "Fwd:Fwd: x".
  if (!reply) return "Fwd:" + Trim(subject);
  auto stripped = StripPrefix(subject, ReplyPrefixes);
  // A leading "AW:" is replaced, so "AW: Plan" gives "Re:Plan".
  return "Re:" + (stripped ? Trim(*stripped) : Trim(subject));
}

}  // namespace velmor
