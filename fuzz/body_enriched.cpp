// Fuzz target for the text/enriched reader and writer (body/EnrichedImporter.h,
// body/EnrichedExporter.h) and the quote pass. Checks, for any text:
// - reading always ends within the limits: at most MaxRuns runs (plus the
//   notice and a last piece), every run in an existing style of at least 6
//   points, link targets only of the allowed schemes;
// - the quote pass keeps the style indices valid;
// - the written text has no line longer than 78 characters, and reading it
//   again also stays within the limits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "body/EnrichedExporter.h"
#include "body/EnrichedImporter.h"
#include "body/QuoteStyles.h"
#include "body/TextExporter.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckDocument(const velmor::body::Document& doc, size_t maxRuns) {
  using namespace velmor::body;
  Check(doc.items.size() <= maxRuns + 3);
  for (const Item& item : doc.items) {
    Check(item.style >= 0 && static_cast<size_t>(item.style) < doc.textStyles.size());
    Check(item.paraStyle >= 0 && static_cast<size_t>(item.paraStyle) < doc.paraStyles.size());
    Check(doc.textStyles[item.style].size >= 6);
    if (!item.target.empty()) Check(IsSafeLinkTarget(item.target));
  }
}

void CheckLines(const std::string& out) {
  size_t start = 0;
  for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2)
    Check(end - start <= 78);
  Check(out.size() - start <= 78);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor::body;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Document doc;
  TRvTextEnrichedImporter imp;
  imp.RichView = &doc;
  imp.MaxRuns = 2000;
  imp.MaxNesting = 40;
  imp.LoadEnriched(text);
  CheckDocument(doc, imp.MaxRuns);

  const size_t before = doc.items.size();
  imp.AppendEnriched(text);
  Check(doc.items.size() <= before + imp.MaxRuns + 3);
  ApplyQuoteStyles(doc, true, true, before);
  for (const Item& item : doc.items)
    Check(item.style >= 0 && static_cast<size_t>(item.style) < doc.textStyles.size());
  ResetQuoteColours(doc);

  const std::string out = TRvTextEnrichedExporter{}.Export(doc);
  CheckLines(out);
  (void)TRvTextExporter{}.Export(doc);

  Document again;
  imp.RichView = &again;
  imp.LoadEnriched(out);
  CheckDocument(again, imp.MaxRuns);
  return 0;
}
