#include "mime/BodyLines.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmor {

namespace {

constexpr std::string_view kEol = "\r\n";

// Calls f(start, size) for every line of text, last line first: lines end at
// LF, a CR before the LF is not part of the line, and a final LF makes no
// empty line.
template <class F>
void ForEachLineBackwards(std::string_view text, F f) {
  for (size_t end = text.size(); end > 0;) {
    const bool lf = text[end - 1] == '\n';
    size_t stop = lf ? end - 1 : end;
    const size_t before = stop == 0 ? std::string_view::npos : text.rfind('\n', stop - 1);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    if (lf && stop > start && text[stop - 1] == '\r') --stop;
    f(start, stop - start);
    end = start;
  }
}

// The sizes of the pieces a line is cut into: at most maxBytes each, a cut
// moved back (by up to three bytes) to the start of a UTF-8 character. An
// empty line is one empty piece.
void CutLine(std::string_view line, size_t maxBytes, std::vector<size_t>& pieces) {
  pieces.clear();
  do {
    size_t cut = line.size();
    if (cut > maxBytes) {
      cut = maxBytes;
      for (int i = 0; i < 3 && cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++i) --cut;
    }
    pieces.push_back(cut);
    line.remove_prefix(cut);
  } while (!line.empty());
}

}  // namespace

TBodyLines::TBodyLines(const TStringList& lines) {
  size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  Reserve(bytes, lines.size());
  for (const std::string& line : lines) Append(line);
}

std::string TBodyLines::TakeText() {
  count_ = 0;
  std::string text = std::move(text_);
  text_.clear();
  return text;
}

TStringList TBodyLines::Lines() const {
  TStringList lines;
  lines.reserve(count_);
  for (std::string_view line : *this) lines.emplace_back(line);
  return lines;
}

char* TBodyLines::Append(std::string_view line) {
  line = line.substr(0, line.find('\n'));
  const size_t at = text_.size();
  text_.append(line);
  text_.append(kEol);
  ++count_;
  return text_.data() + at;
}

void TBodyLines::AppendText(std::string&& text, size_t maxLineBytes) {
  maxLineBytes = std::max<size_t>(maxLineBytes, 1);
  if (!empty()) {
    // Lines already here: the text's lines are made apart, then put after them.
    TBodyLines more;
    more.AppendText(std::move(text), maxLineBytes);
    Reserve(more.text_.size(), 0);
    text_.append(more.text_);
    count_ += more.count_;
    return;
  }
  std::vector<size_t> pieces;
  size_t outBytes = 0, lines = 0;
  ForEachLineBackwards(text, [&](size_t start, size_t size) {
    CutLine(std::string_view(text).substr(start, size), maxLineBytes, pieces);
    outBytes += size + pieces.size() * kEol.size();
    lines += pieces.size();
  });
  // Rewritten in place from the back: every line's result is at least as long
  // as what it takes of the text, so it never overwrites a line not yet moved.
  const size_t inBytes = text.size();
  text.resize(outBytes);
  char* d = text.data();
  size_t write = outBytes;
  ForEachLineBackwards(std::string_view(d, inBytes), [&](size_t start, size_t size) {
    CutLine(std::string_view(d + start, size), maxLineBytes, pieces);
    size_t end = start + size;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      end -= *piece;
      write -= kEol.size();
      std::memmove(d + write - *piece, d + end, *piece);
      std::memcpy(d + write, kEol.data(), kEol.size());
      write -= *piece;
    }
  });
  text_ = std::move(text);
  count_ = lines;
}

void TBodyLines::clear() {
  text_.clear();
  count_ = 0;
}

void TBodyLines::Reserve(size_t bytes, size_t lines) {
  // At least geometric growth, so that many small reservations stay linear.
  const size_t need = text_.size() + bytes + lines * kEol.size();
  if (need > text_.capacity()) text_.reserve(std::max(need, text_.capacity() * 2));
}

void TBodyLines::Erase(TMark from, TMark to) {
  if (from.bytes >= to.bytes) return;
  text_.erase(from.bytes, to.bytes - from.bytes);
  count_ -= to.lines - from.lines;
}

std::string_view TBodyLines::operator[](size_t i) const {
  const_iterator it = begin();
  std::advance(it, static_cast<std::ptrdiff_t>(i));
  return *it;
}

bool TBodyLines::operator==(const TStringList& lines) const {
  if (lines.size() != count_) return false;
  return std::equal(lines.begin(), lines.end(), begin(), [](const std::string& a, std::string_view b) { return a == b; });
}

void TBodyLines::const_iterator::Find() {
  // Lines hold no LF, so the first LF ends this line, after its CR.
  const size_t lf = text_.find('\n', at_);
  if (at_ >= text_.size() || lf == std::string_view::npos) {
    at_ = end_ = text_.size();
    return;
  }
  end_ = lf - 1;
}

}  // namespace velmor
