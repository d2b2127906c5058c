// velmorctl render KEY [--format text|html|json] [--colorize]: a stored
// mail's body as the document model sees it, read by the body reader of its
// format as the preview reads it. text: the paragraphs, one a line (a line
// break within one as "\n" escaped); html: the document written as HTML;
// json: an array of paragraphs, each with its quoteLevel, alignment, styled
// runs and links.
#include "CmdMailFolders.h"
#include "LiveSession.h"

#include <cstdio>

#include "body/EnrichedImporter.h"
#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/TextImporter.h"
#include "mime/ITMsg.h"
#include "store/FieldNames.h"

namespace velmorctl {
namespace {

using namespace velmor::body;

// The body of `format` read into `doc` as the preview does.
void ReadBody(Document& doc, int64_t format, const std::string& text, bool colorize) {
  // Chooses the importer by the stored Format code. Enriched and HTML have their own readers;
  // every other code, unknown ones included, goes to the plain-text importer, which reads
  // format=flowed only when the code is FormatFlowed.
  switch (format) {
    case velmor::FormatEnriched: {
      TRvTextEnrichedImporter imp;
      imp.RichView = &doc;
      imp.LoadEnriched(text);
      // Here quote colouring is a separate pass over the finished document. The plain-text
      // importer instead colours while it reads, through ColorizeQuotes.
      if (colorize) ApplyQuoteStyles(doc, false, true, 0);
      break;
    }
    case velmor::FormatHtml: {
      TRvHtmlImporter imp;
      imp.RichView = &doc;
      imp.LoadHtml(text);
      if (colorize) ApplyQuoteStyles(doc, false, true, 0);
      break;
    }
    default: {
      TRvTextImporter imp;
      imp.RichView = &doc;
      // Set before the Load call, because the importer reads the flag while it builds the
      // paragraphs.
      imp.ColorizeQuotes = colorize;
      if (format == velmor::FormatFlowed) imp.LoadFlowed(text);
      else imp.LoadText(text);
      break;
    }
  }
}

// Writes the colour as a quoted JSON string of two lowercase hex digits per channel. For example,
// r=255, g=0, b=16 gives "#ff0010" with its quotes. That is 9 characters plus the terminator,
// within the 16-byte buffer.
std::string ColourJson(Colour c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\"#%02x%02x%02x\"", c.r, c.g, c.b);
  return buf;
}

// Left, and any value not listed in the switch, map to "left".
const char* AlignmentName(Alignment a) {
  switch (a) {
    case Alignment::Center: return "center";
    case Alignment::Right: return "right";
    case Alignment::Justify: return "justify";
    case Alignment::Left: break;
  }
  return "left";
}

// One run as a JSON object. Pictures carry only their target and size. Text runs look up their
// style by index in textStyles, where at() throws when the index lies outside the table.
std::string RunJson(const Document& doc, const Item& item) {
  TJsonObject run;
  if (item.kind == ItemKind::Picture) {
    run.Str("picture", item.target).Int("width", item.width).Int("height", item.height);
    return run.Text();
  }
  const TextStyle& s = doc.textStyles.at(static_cast<size_t>(item.style));
  // A break that starts a new paragraph already shows as the paragraph split, so lineBreak is
  // reported only for a break inside a paragraph.
  run.Str("text", item.text).Bool("lineBreak", item.lineBreak && !item.newParagraph);
  if (item.kind == ItemKind::ListMarker) run.Bool("listMarker", true);
  run.Str("font", s.fontName).Int("size", s.size).Raw("colour", ColourJson(s.colour));
  run.Bool("bold", s.bold).Bool("italic", s.italic).Bool("underline", s.underline).Bool("fixedPitch", s.fixedPitch);
  // The link key is present only when the item has a target.
  if (!item.target.empty()) run.Str("link", item.target);
  return run.Text();
}

// A paragraph runs from item i up to, but not including, the next item with newParagraph set. For
// example, flags [T,F,F,T,F] give paragraphs of items 0–2 and 3–4. Item 0 opens the first
// paragraph even without its flag.
std::string DocumentJson(const Document& doc) {
  std::string out = "[";
  for (size_t i = 0; i < doc.items.size();) {
    size_t end = i + 1;
    while (end < doc.items.size() && !doc.items[end].newParagraph) ++end;
    // The whole paragraph takes the paragraph style of its first item.
    const ParaStyle para = doc.paraStyles.at(static_cast<size_t>(doc.items[i].paraStyle));
    // Text bodies carry their quote level in the leading ">" of the text.
    int level = para.quoteLevel;
    // Counts the leading '>' characters of the first item. ">>hi" gives 2 and "hi" gives 0. For
    // ">>>", find_first_not_of returns npos, so min clamps it to the length, 3.
    if (level == 0 && doc.items[i].kind == ItemKind::Text)
      level = static_cast<int>(std::min(doc.items[i].text.find_first_not_of('>'), doc.items[i].text.size()));
    std::string runs = "[", links = "[";
    for (size_t k = i; k < end; ++k) {
      runs += (k > i ? ", " : "") + RunJson(doc, doc.items[k]);
      // Links of the paragraph in order, duplicates kept. Picture targets appear only in their
      // run, not here.
      if (doc.items[k].kind != ItemKind::Picture && !doc.items[k].target.empty())
        links += (links.size() > 1 ? ", " : "") + JsonString(doc.items[k].target);
    }
    TJsonObject p;
    p.Int("quoteLevel", level).Str("alignment", AlignmentName(para.alignment)).Int("leftIndent", para.leftIndent);
    p.Raw("runs", runs + "]").Raw("links", links + "]");
    // Paragraphs are separated by ",\n " so that each one starts its own output line.
    out += (i > 0 ? ",\n " : "") + p.Text();
    i = end;
  }
  return out + "]\n";
}

// Both options and the single KEY are checked before the session opens, so a usage error never
// touches the store.
int RunRender(TArgs& args) {
  const std::string format = args.Option("--format").value_or("text");
  const bool colorize = args.Flag("--colorize");
  if (format != "text" && format != "html" && format != "json") throw EUsage("render: --format is text, html or json");
  const std::vector<std::string> pos = args.Positionals();
  if (pos.size() != 1) throw EUsage("render needs KEY");
  const int64_t key = ParseKeys({pos[0]}).front();
  TLiveSession live(args);
  // Locate positions the mail table on the key, and the FieldByName reads below take that current
  // row. An unknown key is reported on standard error with status 1, not as a usage error.
  if (!live.Dbi().TblEMail.Locate(key)) {
    std::fprintf(stderr, "velmorctl: there is no mail %lld\n", static_cast<long long>(key));
    return 1;
  }
  velmor::TMTable& mail = live.Dbi().TblEMail.Table();
  Document doc;
  ReadBody(doc, mail.FieldByName(velmor::fld::Format).AsInteger(), mail.FieldByName(velmor::fld::Text).AsString(),
           colorize);
  std::string out;
  if (format == "html") {
    out = TRvHtmlExporter{}.Export(doc);
  } else if (format == "json") {
    out = DocumentJson(doc);
  } else {
    // Each paragraph becomes one output line. A newline inside a paragraph is written as the two
    // characters backslash and n, so it cannot split the line.
    for (const std::string& para : doc.ParagraphTexts()) {
      for (char c : para) out += c == '\n' ? std::string("\\n") : std::string(1, c);
      out += '\n';
    }
  }
  // fwrite with the explicit size writes the whole buffer, even if the body text holds a zero
  // byte.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

TCommandRegistration reg("render", "render KEY [--format text|html|json] [--colorize]",
                         "show a stored mail's body as the document model reads it", RunRender);

}  // namespace
}  // namespace velmorctl
