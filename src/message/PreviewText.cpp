/*
 * Builds preview text in one pass over the body that drops control characters, markup and entities
 * and wraps lines by byte count, then cuts to the limit and drops a cut UTF-8 tail. The retriever
 * hands out pointers and references into its map.
 */
#include "message/PreviewText.h"

namespace velmor {

namespace {

constexpr size_t kLineLength = 60;

// Drops a UTF-8 sequence that the cut left incomplete at the end of text.
void DropCutSequence(std::string& text) {
  size_t start = text.size();
  size_t continuation = 0;
  // Counts back over at most three trailing continuation bytes (10xxxxxx) to reach the byte before
  // them.
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && continuation < 3) {
    --start;
    ++continuation;
  }
  if (start == 0) return;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  const size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // A lead byte with fewer continuations than it needs is removed together with them: a tail E2 82
  // has one of the two it needs, so both bytes go.
  if (lead >= 0xC0 && continuation < need) text.resize(start - 1);
}

}  // namespace

std::string MakePreviewText(std::string_view body) {
  std::string out;
  out.reserve(kPreviewTextMax + 1);
  size_t lineStart = 0;  // where the current line begins in out
  size_t lineCount = 0;
  char skipUntil = 0;  // '>' inside markup, ';' inside an entity
  for (char c : body) {
    if (out.size() >= kPreviewTextMax) break;
    if (skipUntil) {
      if (c == skipUntil) skipUntil = 0;
      continue;
    }
    if (c == '\t' || c == '\r' || c == '\n') continue;
    // A "<" or "&" that is never closed skips the rest of the body.
    if (c == '<' || c == '&') {
      skipUntil = c == '<' ? '>' : ';';
      continue;
    }
    out.push_back(c);
    if (++lineCount <= kLineLength) continue;
    const size_t blank = out.rfind(' ');
    if (blank != std::string::npos && blank >= lineStart) {
      out[blank] = '\n';
      lineStart = blank + 1;
      // With a blank at 50 and 61 bytes out, the new line counts 11.
      lineCount = out.size() - blank;  // the characters after the blank and the break itself
    } else if (out.size() < kPreviewTextMax) {
      out.push_back('\n');
      lineStart = out.size();
      lineCount = 1;
    }
  }
  if (out.size() > kPreviewTextMax) out.resize(kPreviewTextMax);
  DropCutSequence(out);
  return out;
}

const std::string& TEMailPreviewRetriever::Lookup(int64_t key) const {
  // A static empty string keeps the returned reference valid; references into texts_ end when
  // their key is erased or cleared.
  static const std::string kNone;
  const std::string* text = Find(key);
  return text ? *text : kNone;
}

const std::string* TEMailPreviewRetriever::Find(int64_t key) const {
  const auto found = texts_.find(key);
  return found == texts_.end() ? nullptr : &found->second;
}

}  // namespace velmor
