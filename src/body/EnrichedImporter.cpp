/*
 * Reads a text/enriched body into the Document set in RichView. TRvTextEnrichedImporter makes one
 * EnrichedReader per import. Its Run caps the input, then Scan walks it character by character,
 * gathering plain text in collected_ and flushing it as a run at each line break or tag. Tags only
 * change the reader's state (font_, the colour and alignment stacks, sizeSteps_); that state
 * becomes a shared text or paragraph style when the gathered text is flushed. Limits are checked
 * after every step, and a notice paragraph marks where reading stopped.
 */
#include "body/EnrichedImporter.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "body/LinkDetect.h"
#include "text/TextUtils.h"
#include "text/Utf8.h"

namespace velmor::body {

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// A tag's name is taken from at most this many characters after '<'; the rest up to '>' is skipped
// with it.
constexpr size_t kMaxTagName = 62;
constexpr int kMinFontSize = 6;

struct NamedColour {
  std::string_view name;
  Colour colour;
};
// The names ParseEnrichedColour accepts, matched without case; any other Param is read as
// hexadecimal numbers.
constexpr NamedColour kColourNames[] = {
    {"red", {255, 0, 0}},     {"blue", {0, 0, 255}},      {"green", {0, 128, 0}},
    {"yellow", {255, 255, 0}}, {"cyan", {0, 255, 255}},   {"magenta", {255, 0, 255}},
    {"black", {0, 0, 0}},      {"white", {255, 255, 255}},
};

// Position of `needle` in `text` from `from`, letters compared without case.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i)
    if (StartsWithNoCase(text.substr(i), needle)) return i;
  return std::string_view::npos;
}

using StyleKey = std::tuple<std::string, int, uint8_t, uint8_t, uint8_t, bool, bool, bool>;

// Equal keys count as one look, so the reader's map finds an existing style instead of adding a
// duplicate. fixedPitch is left out because CurrentStyle derives it from the font name.
StyleKey KeyOf(const TextStyle& s) {
  return {s.fontName, s.size, s.colour.r, s.colour.g, s.colour.b, s.bold, s.italic, s.underline};
}

// One import: the reading position, the current look and the stacks.
class EnrichedReader {
 public:
  // When appending, existing plain styles are indexed so runs reuse them. Hyperlink styles stay
  // out of the map so plain text never takes a link style.
  EnrichedReader(const TRvTextEnrichedImporter& props, Document& doc, bool append)
      : p_(props), doc_(doc) {
    if (!append) doc_.ClearAll();
    font_.fontName = p_.PropFontName;
    font_.size = p_.DefaultFontSize;
    font_.colour = p_.DefaultColor;
    for (size_t i = 0; i < doc_.textStyles.size(); ++i)
      if (!doc_.textStyles[i].hyperlink) styles_.emplace(KeyOf(doc_.textStyles[i]), static_cast<int>(i));
    normalStyle_ = CurrentStyle();
    TextStyle link;
    link.fontName = p_.PropFontName;
    link.size = p_.DefaultFontSize;
    link.colour = kLinkBlue;
    link.bold = link.underline = link.hyperlink = true;
    linkStyle_ = -1;
    for (size_t i = 0; i < doc_.textStyles.size() && linkStyle_ < 0; ++i)
      if (doc_.textStyles[i].SameLook(link)) linkStyle_ = static_cast<int>(i);
    // The link style is searched by look among all styles, hyperlink ones included, and added only
    // when none matches.
    if (linkStyle_ < 0) linkStyle_ = doc_.AddTextStyle(link);
    paraStyle_ = ParaStyleOf(Alignment::Left);
    firstItem_ = doc_.items.size();
  }

  // The cut falls on a UTF-8 boundary so no character is split: with the default limit, a 5 MB
  // body keeps at most its first 4,194,304 bytes and gets the notice.
  void Run(std::string_view text) {
    bool capped = false;
    if (text.size() > p_.MaxTextBytes) {
      text = text.substr(0, Utf8Boundary(text, p_.MaxTextBytes));
      capped = true;
    }
    text_ = text;
    if (!Scan()) capped = true;
    else AddCollected();
    // TooManyRuns is asked again because the final flush can add runs after Scan's last check.
    if (capped || TooManyRuns()) AddNotice();
  }

 private:
  // Returns false when a limit stopped the reading.
  bool Scan() {
    const std::string_view t = text_;
    size_t i = 0;
    while (i < t.size()) {
      const char c = t[i];
      if (IsBreak(c)) {
        AddCollected();
        ++i;
        if (i < t.size() && IsBreak(t[i])) ++i;  // the second half of CR LF
        // LineBreak reads breaks_ before this increment, so it sees 0 for the first break of a
        // run.
        LineBreak(i);
        ++breaks_;
      } else if (c == '<') {
        AddCollected();
        // "<<" is a literal '<' and counts as text, so it ends a run of breaks and the
        // after-alignment state.
        if (i + 1 < t.size() && t[i + 1] == '<') {
          collected_ += '<';
          breaks_ = 0;
          afterAlignment_ = false;
          i += 2;
        } else {
          size_t end = t.find('>', i + 1);
          // An unclosed tag takes the rest of the input, so reading ends after it.
          if (end == std::string_view::npos) end = t.size();
          std::string name = Trim(t.substr(i + 1, std::min(end - i - 1, kMaxTagName)));
          // i is already past the '>' when Tag runs, because PushColour reads onward from here.
          i = std::min(end + 1, t.size());
          Tag(name, i);
        }
      } else {
        collected_ += c;
        breaks_ = 0;
        afterAlignment_ = false;
        ++i;
      }
      if (TooManyRuns() || Nesting() > p_.MaxNesting) return false;
    }
    return true;
  }

  // Trace: "a\r\nb" gives one call with breaks_ 0 and text next, so a space joins a and b.
  // "a\r\n\r\nb" ends the paragraph at the first pair and ignores the second. A third pair
  // (breaks_ 2), and each one after it, adds an empty paragraph.
  void LineBreak(size_t next) {
    const std::string_view t = text_;
    if (breaks_ == 0) {
      if (next >= t.size() || IsBreak(t[next])) {
        // A line break before any text ends an empty first line (after
        // text it ends that text's line).
        if (doc_.items.empty()) doc_.AddText("", CurrentStyle(), paraStyle_, true);
        newParagraph_ = true;
      }
      else if (!afterAlignment_) collected_ += ' ';
    } else if (breaks_ >= 2) {
      doc_.AddText("", CurrentStyle(), paraStyle_, true);
      newParagraph_ = true;
    }
  }

  // A closing tag needs no opening one, and unknown names are ignored, including a Param that does
  // not follow <color>.
  void Tag(std::string_view name, size_t& i) {
    const bool closing = !name.empty() && name[0] == '/';
    if (closing) name.remove_prefix(1);
    const auto is = [&](std::string_view n) { return EqualsNoCase(name, n); };
    afterAlignment_ = false;
    // These are switches, not counts: one closing tag ends them however many openings came before.
    if (is("bold")) font_.bold = !closing;
    else if (is("italic")) font_.italic = !closing;
    else if (is("underline")) font_.underline = !closing;
    else if (is("fixed")) font_.fontName = closing ? p_.PropFontName : p_.FixedFontName;
    else if (is("bigger")) Resize(closing ? -1 : 1);
    else if (is("smaller")) Resize(closing ? 1 : -1);
    else if (is("color")) closing ? PopColour() : PushColour(i);
    else if (is("center")) Align(closing, Alignment::Center);
    else if (is("flushleft")) Align(closing, Alignment::Left);
    else if (is("flushright")) Align(closing, Alignment::Right);
    else if (is("flushboth")) Align(closing, Alignment::Left);
  }

  // sizeSteps_ keeps the net count for Nesting. With increment 2 from 12, <bigger><bigger> gives
  // 16.
  void Resize(int steps) {
    sizeSteps_ += steps;
    font_.size += steps * p_.SizeIncrement;
  }

  // The colour is the content of a "Param" that follows; the text before it
  // is skipped.
  void PushColour(size_t& i) {
    // When a Param with a closing "</param>" follows, the old colour is pushed and the Param's
    // content becomes the colour. Otherwise i rests at the next '<', so Scan reads that tag
    // normally and the colour is unchanged.
    const std::string_view t = text_;
    const size_t open = t.find('<', i);
    if (open == std::string_view::npos) {
      i = t.size();
      return;
    }
    i = open;
    const size_t end = t.find('>', open + 1);
    // With no '>', i stays at the '<' and Scan then reads it as an unclosed tag.
    if (end == std::string_view::npos) return;
    if (!EqualsNoCase(Trim(t.substr(open + 1, std::min(end - open - 1, kMaxTagName))), "param")) return;
    // Once no "</Param>" follows, none follows any later one either.
    const size_t close = noParamClose_ ? std::string_view::npos : FindNoCase(t, "</param>", end + 1);
    i = end + 1;
    if (close == std::string_view::npos) {  // the rest stays text
      noParamClose_ = true;
      return;
    }
    colours_.push_back(font_.colour);
    font_.colour = ParseEnrichedColour(t.substr(end + 1, close - end - 1));
    // 8 is the length of "</param>".
    i = close + 8;
  }

  // An unmatched </color> returns to DefaultColor.
  void PopColour() {
    if (colours_.empty()) {
      font_.colour = p_.DefaultColor;
    } else {
      font_.colour = colours_.back();
      colours_.pop_back();
    }
  }

  // Each opening tag saves the alignment it replaces, and an unmatched closing one gives Left.
  // afterAlignment_ keeps the line break right after the tag from adding a space.
  void Align(bool closing, Alignment alignment) {
    if (closing) {
      alignment_ = alignments_.empty() ? Alignment::Left : alignments_.back();
      if (!alignments_.empty()) alignments_.pop_back();
    } else {
      alignments_.push_back(alignment_);
      alignment_ = alignment;
    }
    paraStyle_ = ParaStyleOf(alignment_);
    newParagraph_ = true;
    afterAlignment_ = true;
  }

  // Reuses the first equal paragraph style and adds one only when none exists.
  int ParaStyleOf(Alignment alignment) {
    for (size_t i = 0; i < doc_.paraStyles.size(); ++i)
      if (doc_.paraStyles[i] == ParaStyle{alignment}) return static_cast<int>(i);
    return doc_.AddParaStyle(ParaStyle{alignment});
  }

  int CurrentStyle() {
    TextStyle look = font_;
    look.size = std::max(look.size, kMinFontSize);
    look.fixedPitch = EqualsNoCase(look.fontName, p_.FixedFontName);  // any case, as everywhere
    // Emplacing 0 first and filling the index only for a new key makes one map lookup both find
    // and insert.
    const auto [it, added] = styles_.emplace(KeyOf(look), 0);
    if (added) it->second = doc_.AddTextStyle(look);
    return it->second;
  }

  // Called before every break and tag, so each run carries the look that was current while its
  // text was gathered.
  void AddCollected() {
    if (collected_.empty()) return;
    AddTextWithLinks(doc_, collected_, CurrentStyle(), linkStyle_, paraStyle_, newParagraph_);
    collected_.clear();
  }

  // Unmatched closing size tags count too, through the absolute value. With MaxNesting 64, for
  // example, 40 open colours and 25 open alignments stop the reading.
  size_t Nesting() const {
    return colours_.size() + alignments_.size() + static_cast<size_t>(std::abs(sizeSteps_));
  }
  // Only items this import added are counted, so appending to a long document does not reach the
  // limit at once.
  bool TooManyRuns() const { return doc_.items.size() - firstItem_ > p_.MaxRuns; }

  // The notice uses the style taken at construction and a left paragraph, whatever looks the
  // stopped body left open.
  void AddNotice() {
    doc_.AddText(std::string(kEnrichedCapNotice), normalStyle_, ParaStyleOf(Alignment::Left), true);
  }

  const TRvTextEnrichedImporter& p_;
  Document& doc_;
  // The input after capping; PushColour reads ahead in it.
  std::string_view text_;
  TextStyle font_;
  std::vector<Colour> colours_;
  std::vector<Alignment> alignments_;
  Alignment alignment_ = Alignment::Left;
  long sizeSteps_ = 0;
  std::map<StyleKey, int> styles_;
  int normalStyle_ = 0;
  int linkStyle_ = 0;
  int paraStyle_ = 0;
  size_t firstItem_ = 0;
  // Plain text gathered since the last flush.
  std::string collected_;
  // Break steps since the last text character; tags do not reset it.
  int breaks_ = 0;
  bool newParagraph_ = true;
  // True from an alignment tag until the next text or tag.
  bool afterAlignment_ = false;
  // Set once no "</param>" is found, so later colours skip the search.
  bool noParamClose_ = false;
};

}  // namespace

// Each comma-separated field keeps its first four hex digits, skips other characters, and only the
// high byte is kept. "FFFF,8000,0000" gives 255,128,0, a short field such as "FF" gives 0, and
// missing fields stay 0.
Colour ParseEnrichedColour(std::string_view value) {
  const std::string trimmed = Trim(value);
  for (const NamedColour& named : kColourNames)
    if (EqualsNoCase(trimmed, named.name)) return named.colour;
  uint8_t parts[3] = {0, 0, 0};
  size_t pos = 0;
  for (uint8_t& part : parts) {
    // After the last comma is used, pos is one past the end, so the remaining fields stay 0.
    if (pos > value.size()) break;
    size_t comma = value.find(',', pos);
    if (comma == std::string_view::npos) comma = value.size();
    unsigned number = 0;
    int digits = 0;
    for (char c : value.substr(pos, comma - pos)) {
      const int d = HexValue(c);
      if (d < 0 || digits == 4) continue;
      number = number * 16 + static_cast<unsigned>(d);
      ++digits;
    }
    part = static_cast<uint8_t>(number >> 8);
    pos = comma + 1;
  }
  return {parts[0], parts[1], parts[2]};
}

// Nothing happens without a document; only a full load formats it.
void TRvTextEnrichedImporter::LoadEnriched(std::string_view text) {
  if (!RichView) return;
  Import(text, false);
  RichView->Format();
}

// Formatting is left to the caller.
void TRvTextEnrichedImporter::AppendEnriched(std::string_view text) {
  if (!RichView) return;
  Import(text, true);
}

void TRvTextEnrichedImporter::Import(std::string_view text, bool append) {
  EnrichedReader reader(*this, *RichView, append);
  reader.Run(text);
}

}  // namespace velmor::body
