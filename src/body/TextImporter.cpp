/*
 * Reads plain or flowed mail text into a Document. Begin rebuilds the style list (normal, optional
 * quote colours, link), whose order StyleOfLevel and LinkStyle rely on. ImportPlain makes each
 * line one paragraph; ImportFlowed joins soft-broken lines and re-wraps quoted paragraphs to
 * MaxQuoteLength. Each import ends with Format.
 */
#include "body/TextImporter.h"

#include <algorithm>

#include "body/LinkDetect.h"
#include "text/TextUtils.h"

namespace velmor::body {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The next line of `text` from `pos` (without its break); `pos` moves behind
// the break, which is one CR or LF plus one more directly following.
std::string_view NextLine(std::string_view text, size_t& pos, bool& hadBreak) {
  size_t end = pos;
  while (end < text.size() && !IsBreak(text[end])) ++end;
  const std::string_view line = text.substr(pos, end - pos);
  // False only for a last line with no break after it.
  hadBreak = end < text.size();
  pos = end;
  if (pos < text.size()) ++pos;
  if (pos < text.size() && IsBreak(text[pos])) ++pos;
  return line;
}

bool OnlyBlanks(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

}  // namespace

int CharactersPerLine(int widthPixels, int fontSize, int pixelsPerInch) {
  // Example: size 12 at 96 pixels per inch gives 8 pixels per character, so 600 pixels hold 75
  // characters.
  const int perChar = std::max(1, fontSize * pixelsPerInch / 130);
  return std::max(20, widthPixels / perChar);
}

int TRvTextImporter::StyleOfLevel(int level) const {
  // Levels above kMaxQuoteColourLevel share the top quote style; these indexes follow the order in
  // which Begin adds styles.
  return ColorizeQuotes && level > 0 ? std::min(level, kMaxQuoteColourLevel) : 0;
}

void TRvTextImporter::Begin(bool append) {
  Document& doc = *RichView;
  // The style lists are rebuilt even when appending, so items already present keep indexes into
  // the rebuilt list.
  doc.textStyles.clear();
  doc.paraStyles.clear();
  if (!append) doc.Clear();
  TextStyle normal;
  normal.fontName = DefaultFontName;
  normal.size = DefaultFontSize;
  normal.colour = DefaultColor;
  doc.AddTextStyle(normal);
  if (ColorizeQuotes) {
    for (const Colour& c : kQuoteColours) {
      TextStyle quote = normal;
      quote.colour = c;
      doc.AddTextStyle(quote);
    }
  }
  TextStyle link = normal;
  link.colour = kLinkBlue;
  link.bold = link.underline = link.hyperlink = true;
  doc.AddTextStyle(link);
  doc.AddParaStyle(ParaStyle{});
}

void TRvTextImporter::AddParagraph(std::string_view text, int level) {
  bool newParagraph = true;
  AddTextWithLinks(*RichView, text, StyleOfLevel(level), LinkStyle(), 0, newParagraph);
}

void TRvTextImporter::ImportPlain(std::string_view text, bool append, int extraLevel) {
  if (!RichView) return;
  Begin(append);
  size_t pos = 0;
  bool hadBreak = false;
  while (pos < text.size()) {
    const std::string_view line = NextLine(text, pos, hadBreak);
    size_t marks = 0;
    while (marks < line.size() && line[marks] == '>') ++marks;
    // A quoted import shows one more '>' and counts one more level: ">> hi" becomes ">>> hi" at
    // level 3.
    std::string shown = extraLevel == 1 ? ">" : "";
    shown += TrimRight(line);
    AddParagraph(shown, static_cast<int>(marks) + extraLevel);
  }
  RichView->Format();
}

void TRvTextImporter::ImportFlowed(std::string_view text, bool append, int extraLevel) {
  if (!RichView) return;
  Begin(append);
  std::string pending;
  int pendingLevel = extraLevel;

  const auto flush = [&] {
    if (pending.empty()) return;
    AddParagraph(pending, pendingLevel);
    pending.clear();
  };

  const auto endLine = [&](std::string_view raw) {
    if (raw.empty()) {
      flush();
      if (extraLevel == 1) AddParagraph(">", 1);
      else AddParagraph("", 0);
      pendingLevel = extraLevel;
      return;
    }
    // The quote prefix.
    int level = extraLevel;
    size_t i = 0;
    // Not strict, a leading blank counts as stuffing only before a '>', and the loop skips blanks
    // between marks, so "> > x" is level 2 with content "x".
    if (raw[0] == ' ' && (StrictFlowed || (raw.size() > 1 && raw[1] == '>'))) {
      i = 1;  // space-stuffing; the line has no quote prefix
    } else {
      for (; i < raw.size(); ++i) {
        if (raw[i] == '>') ++level;
        else if (raw[i] == ' ' && !StrictFlowed) continue;
        else break;
      }
    }
    const std::string_view content = raw.substr(i);

    // Only an unquoted import reaches level 0; a line ending with a blank is a soft break and
    // joins the next.
    if (level == 0) {
      if (pendingLevel != 0) flush();
      pendingLevel = 0;
      pending += content;
      if (raw.back() != ' ') flush();  // a hard line break
      return;
    }
    // A quoted paragraph carries its '>' marks in its text and goes on only at the same level
    // after a soft break; a blank-only content starts a new one.
    const bool continues = level == pendingLevel && !pending.empty() && pending.back() == ' ';
    if (!continues || OnlyBlanks(content)) {
      flush();
      pending.assign(static_cast<size_t>(level), '>');
    }
    pendingLevel = level;
    pending += content;
    // Re-wrap to MaxQuoteLength, every piece starting with the quote marks.
    // A prefix that alone fills the width leaves the paragraph as it is.
    const size_t width = MaxQuoteLength > 0 ? static_cast<size_t>(MaxQuoteLength) : 0;
    const size_t prefix = static_cast<size_t>(level);
    // A MaxQuoteLength of 0 or less gives width 0 and so no re-wrapping. Example: width 72, level
    // 2, last blank within the width at 65: a 66-character piece goes out and ">>" plus the rest
    // stays pending.
    while (pending.size() > width && prefix < width) {
      size_t cut = pending.rfind(' ', width - 1);
      if (cut == std::string::npos || cut < prefix) cut = pending.find(' ', width);
      cut = cut == std::string::npos ? pending.size() : cut + 1;
      std::string rest = pending.substr(cut);
      pending.resize(cut);
      flush();
      if (rest.empty()) break;  // the whole paragraph went out
      pending.assign(prefix, '>');
      pending += rest;
    }
  };

  size_t pos = 0;
  // Starting true makes an empty text give one empty paragraph.
  bool hadBreak = true;
  while (pos < text.size()) endLine(NextLine(text, pos, hadBreak));
  if (hadBreak) endLine({});  // a text ending with a break ends with an empty line
  flush();
  RichView->Format();
}

}  // namespace velmor::body
