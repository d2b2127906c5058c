#include "body/EnrichedExporter.h"

#include <cstdio>

#include "text/TextUtils.h"
#include "text/Utf8.h"

namespace velmor::body {

namespace {

constexpr size_t kMaxLine = 78;

struct NamedColour {
  const char* name;
  Colour colour;
};
constexpr NamedColour kNames[] = {
    {"black", {0, 0, 0}},       {"red", {255, 0, 0}},     {"green", {0, 128, 0}},
    {"yellow", {255, 255, 0}},  {"blue", {0, 0, 255}},    {"magenta", {255, 0, 255}},
    {"cyan", {0, 255, 255}},    {"white", {255, 255, 255}},
};

struct Font {
  std::string name;
  int size = 12;
  Colour colour;
  bool bold = false, italic = false, underline = false;

  static Font Of(const TextStyle& s) {
    return {s.fontName, s.size, s.colour, s.bold, s.italic, s.underline};
  }
  friend bool operator==(const Font&, const Font&) = default;
};

const char* AlignmentTag(Alignment a) {
  switch (a) {
    case Alignment::Left: return "FlushLeft";
    case Alignment::Right: return "FlushRight";
    case Alignment::Center: return "Center";
    case Alignment::Justify: return nullptr;
  }
  return nullptr;
}

class EnrichedWriter {
 public:
  EnrichedWriter(const TRvTextEnrichedExporter& p, const Document& doc) : p_(p), doc_(doc) {
    if (!doc.textStyles.empty()) base_ = Font::Of(doc.textStyles[0]);
    if (!doc.paraStyles.empty()) baseAlign_ = doc.paraStyles[0].alignment;
    open_ = base_;
    openAlign_ = pendingAlign_ = baseAlign_;
  }

  std::string Run() {
    bool first = true;
    for (const Item& item : doc_.items) {
      // A picture has no text here, but a line it starts is still a line; a
      // list marker is text.
      const std::string_view itemText = item.kind == ItemKind::Picture ? std::string_view() : item.text;
      const bool validStyle = item.style >= 0 && static_cast<size_t>(item.style) < doc_.textStyles.size();
      const Font f = validStyle ? Font::Of(doc_.textStyles[item.style]) : base_;
      const bool link = validStyle && doc_.textStyles[item.style].hyperlink;
      const Alignment a = item.paraStyle >= 0 && static_cast<size_t>(item.paraStyle) < doc_.paraStyles.size()
                              ? doc_.paraStyles[item.paraStyle].alignment
                              : baseAlign_;
      if (!(f == open_)) {
        CloseFont();
        open_ = f;
        pendingFont_ = !(f == base_);
      }
      if (a != openAlign_) {
        CloseAlignment();
        openAlign_ = pendingAlign_ = a;
        textSinceBreak_ = false;
      }
      if (item.StartsLine() && !first) {
        Emit(textSinceBreak_ ? "\r\n\r\n" : "\r\n", true);
        textSinceBreak_ = false;
      }
      first = false;
      if (itemText.empty()) continue;
      if (pendingFont_ && !link) {
        OpenFont();
        pendingFont_ = false;
      }
      if (pendingAlign_ != baseAlign_) {
        if (const char* tag = AlignmentTag(pendingAlign_)) Emit(std::string("<") + tag + ">");
        pendingAlign_ = baseAlign_;
      }
      std::string text;
      for (char c : itemText) {
        text += c;
        if (c == '<') text += '<';
      }
      Emit(text);
      textSinceBreak_ = true;
    }
    CloseFont();
    CloseAlignment();
    out_ += line_;
    return out_;
  }

 private:
  // Steps of SizeIncrement from the base size to `size` (negative: smaller).
  int SizeSteps(int size) const { return p_.SizeIncrement > 0 ? (size - base_.size) / p_.SizeIncrement : 0; }
  // Font names compare in any case, as the importers compare them.
  bool IsFixed(const Font& f) const { return EqualsNoCase(f.name, p_.FixedFontName); }

  void OpenFont() {
    const Font& f = open_;
    if (f.colour != base_.colour) Emit("<Color><Param>" + EnrichedColourText(f.colour) + "</Param>");
    const int steps = SizeSteps(f.size);
    for (int k = 0; k < steps; ++k) Emit("<Bigger>");
    for (int k = 0; k < -steps; ++k) Emit("<Smaller>");
    if (f.italic && !base_.italic) Emit("<Italic>");
    if (f.underline && !base_.underline) Emit("<Underline>");
    if (f.bold && !base_.bold) Emit("<Bold>");
    if (IsFixed(f) && !IsFixed(base_)) Emit("<Fixed>");
    tagsOpen_ = true;
  }

  // Closes only the tags that were written: a link, and a font whose text was
  // empty, opened none.
  void CloseFont() {
    if (tagsOpen_) {
      const Font& f = open_;
      if (IsFixed(f) && !IsFixed(base_)) Emit("</Fixed>");
      if (f.bold && !base_.bold) Emit("</Bold>");
      if (f.underline && !base_.underline) Emit("</Underline>");
      if (f.italic && !base_.italic) Emit("</Italic>");
      const int steps = SizeSteps(f.size);
      for (int k = 0; k < steps; ++k) Emit("</Bigger>");
      for (int k = 0; k < -steps; ++k) Emit("</Smaller>");
      if (f.colour != base_.colour) Emit("</Color>");
    }
    tagsOpen_ = false;
    pendingFont_ = false;
    open_ = base_;
  }

  void CloseAlignment() {
    if (openAlign_ != baseAlign_ && pendingAlign_ == baseAlign_)
      if (const char* tag = AlignmentTag(openAlign_)) Emit(std::string("</") + tag + ">");
    openAlign_ = pendingAlign_ = baseAlign_;
  }

  void Emit(std::string_view text, bool lineEnd = false) {
    if (lineEnd) {
      out_ += line_;
      out_ += text;
      line_.clear();
      return;
    }
    AppendEnrichedLine(out_, line_, text);
  }

  const TRvTextEnrichedExporter& p_;
  const Document& doc_;
  Font base_{"Times New Roman", 12, kBlack};
  Alignment baseAlign_ = Alignment::Left;
  Font open_;
  bool pendingFont_ = false;
  bool tagsOpen_ = false;
  Alignment openAlign_ = Alignment::Left;
  Alignment pendingAlign_ = Alignment::Left;
  // The start of the text counts as text before a break: a first empty
  // line then needs a blank line as after text (n line ends make n-1 breaks).
  bool textSinceBreak_ = true;
  std::string out_;
  std::string line_;
};

}  // namespace

std::string EnrichedColourText(Colour c) {
  for (const NamedColour& n : kNames)
    if (n.colour == c) return n.name;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4X,%.4X,%.4X", c.r * 256u, c.g * 256u, c.b * 256u);
  return buf;
}

void AppendEnrichedLine(std::string& out, std::string& line, std::string_view text) {
  line += text;
  while (line.size() > kMaxLine) {
    // At the last blank among the first 78 characters: the line ends before
    // that run of blanks and one blank of it goes.
    const size_t blank = line.rfind(' ', kMaxLine - 1);
    if (blank != std::string::npos) {
      size_t start = blank;
      while (start > 0 && line[start - 1] == ' ') --start;
      out.append(line, 0, start);
      out += "\r\n";
      line.erase(0, start + 1);
      continue;
    }
    // Before the last tag start among the first 77; never at the very start,
    // which would leave the line as it was.
    size_t cut = 0;
    for (size_t i = kMaxLine - 2; i > 0; --i) {
      if (line[i] == '<' && line[i - 1] != '<') {
        cut = i;
        break;
      }
    }
    if (cut == 0) {
      cut = Utf8Boundary(line, kMaxLine - 1);
      if (cut == 0) cut = kMaxLine - 1;
      // Never between the two halves of an escaped "<<": the "<" before the
      // cut closes a pair when an even number of them precedes it.
      size_t run = 0;
      while (run < cut && line[cut - 1 - run] == '<') ++run;
      if (run % 2 == 1 && line[cut] == '<') cut = cut > 1 ? cut - 1 : cut + 1;
    }
    out.append(line, 0, cut);
    out += "\r\n";
    line.erase(0, cut);
  }
}

std::string TRvTextEnrichedExporter::Export(const Document& doc) const {
  return EnrichedWriter(*this, doc).Run();
}

}  // namespace velmor::body
