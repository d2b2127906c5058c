// Fuzz target for the search pattern compiler and matcher, and for the folded
// text search. Input: a pattern, optionally followed by a NUL byte and the
// text to search (else a fixed sample text). Each match call has a step
// budget, which bounds the time spent on any input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/FoldedText.h"
#include "search/SGrep.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos
                                    ? std::string_view("Re: [work] M\xC3\xBCller 12kB, 3 files\r\n")
                                    : input.substr(split + 1);

  velmor::TSGrep grep;
  size_t events = 0;
  grep.OnError = [&](velmor::TSGrep&, const std::string&) { ++events; };
  grep.OnOutput = [&](velmor::TSGrep&, const std::string&) { ++events; };
  grep.SetStepBudget(200000);
  grep.SetPattern(pattern);
  int32_t start = grep.MatchFirst(text);
  for (int next = 0; start >= 0 && next < 8; ++next) {
    Check(grep.Matched() && start == grep.MatchStart());
    Check(start <= grep.MatchPos() && static_cast<size_t>(grep.MatchPos()) <= text.size());
    Check(grep.MatchedText() == text.substr(static_cast<size_t>(start),
                                            static_cast<size_t>(grep.MatchPos() - start)));
    start = grep.MatchNext();
  }
  std::vector<std::string> lines;
  grep.Dump_OpList(lines);
  Check(lines.size() == grep.OpList().size());

  const size_t at = velmor::TFoldedText(pattern).FindIn(text);
  Check(at == velmor::TFoldedText::npos || at + pattern.size() <= text.size());
  return 0;
}
