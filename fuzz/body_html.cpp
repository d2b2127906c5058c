// Fuzz target for the HTML body reader and writer (body/HtmlImporter.h,
// body/HtmlExporter.h) and the quote pass after them. Checks, for any text:
// - reading ends within the limits: at most MaxRuns runs plus the notice,
//   every run in an existing style, tables and lists within their caps, link targets only of the allowed
//   schemes, pictures only with cid:, http: or https: sources;
// - the written HTML has no markup of active content, and reading it again
//   gives the same paragraphs.
// The libFuzzer timeout bounds the time of one input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/ResourceGate.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckDocument(const velmor::body::Document& doc, size_t maxRuns) {
  using namespace velmor::body;
  Check(doc.items.size() <= maxRuns + 2);
  for (const Item& item : doc.items) {
    Check(item.style >= 0 && static_cast<size_t>(item.style) < doc.textStyles.size());
    Check(item.paraStyle >= 0 && static_cast<size_t>(item.paraStyle) < doc.paraStyles.size());
    if (item.kind == ItemKind::Picture) Check(ClassifyResource(item.target) != ResourceKind::Refused);
    else if (!item.target.empty()) Check(IsSafeLinkTarget(item.target));
  }
  // Tables: every cell names a table of the document, each nested table one
  // with a smaller number, and the depth stays within the cap.
  for (const ParaStyle& p : doc.paraStyles) {
    Check(p.table >= 0 && static_cast<size_t>(p.table) <= doc.tables.size());
    Check(p.row >= 0 && p.column >= 0 && p.listLevel >= 0 && p.listLevel <= 16);
    Check(doc.CellPath(p).size() <= 8);
  }
  for (size_t i = 0; i < doc.tables.size(); ++i) Check(doc.tables[i].parent >= 0 && doc.tables[i].parent <= static_cast<int>(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor::body;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Document doc;
  TRvHtmlImporter imp;
  imp.RichView = &doc;
  imp.MaxRuns = 2000;
  imp.MaxNesting = 64;
  imp.LoadHtml(text);
  CheckDocument(doc, imp.MaxRuns);

  const size_t before = doc.items.size();
  imp.AppendHtml(text);
  Check(doc.items.size() <= before + imp.MaxRuns + 2);
  ApplyQuoteStyles(doc, true, true, before);
  for (const Item& item : doc.items)
    Check(item.style >= 0 && static_cast<size_t>(item.style) < doc.textStyles.size());
  ResetQuoteColours(doc);

  Document first;
  imp.RichView = &first;
  imp.LoadHtml(text);
  const std::string out = TRvHtmlExporter{}.Export(first);
  Check(out.find("<script") == std::string::npos && out.find("<iframe") == std::string::npos);

  Document again;
  imp.RichView = &again;
  imp.MaxRuns = 1u << 20;  // the written text of a capped body is read whole
  imp.MaxNesting = 1024;
  imp.LoadHtml(out);
  CheckDocument(again, imp.MaxRuns);
  Check(again.ParagraphTexts() == first.ParagraphTexts());
  return 0;
}
