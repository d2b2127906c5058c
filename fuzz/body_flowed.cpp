// Fuzz target for the plain and flowed body reader and the flowed writer
// (body/TextImporter.h, body/TextExporter.h). The first byte picks the options
// and the width. Checks, for any text:
// - reading always ends (no re-wrapping without progress) and every run
//   refers to an existing style;
// - a link run's target is one of the allowed schemes and equals its text;
// - the written text is a sequence of CR LF ended lines that reads back into
//   a valid document and can be written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "body/TextExporter.h"
#include "body/TextImporter.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckDocument(const velmor::body::Document& doc) {
  using namespace velmor::body;
  for (const Item& item : doc.items) {
    Check(item.style >= 0 && static_cast<size_t>(item.style) < doc.textStyles.size());
    Check(item.paraStyle >= 0 && static_cast<size_t>(item.paraStyle) < doc.paraStyles.size());
    if (!item.target.empty()) {
      Check(IsSafeLinkTarget(item.target) && item.target == item.text);
      Check(doc.textStyles[item.style].hyperlink);
    }
  }
  if (!doc.items.empty()) Check(doc.items[0].newParagraph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmor::body;
  if (size == 0) return 0;
  const uint8_t options = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  Document doc;
  TRvTextImporter imp;
  imp.RichView = &doc;
  imp.ColorizeQuotes = options & 1;
  imp.StrictFlowed = options & 2;
  imp.MaxQuoteLength = (options >> 2) * 2;  // 0 to 126, small widths included
  switch ((options >> 1) % 3) {
    case 0: imp.LoadFlowed(text); break;
    case 1: imp.LoadText(text); break;
    default:
      imp.LoadFlowed("head");
      imp.AppendQuotedFlowed(text);
      imp.AppendQuotedText(text);
  }
  CheckDocument(doc);

  TRvTextExporter exp;
  exp.MaxLength = 20 + options % 60;
  const std::string out = exp.Export(doc);
  Check(out.empty() || out.ends_with("\r\n"));

  // The writer's own output reads back (with enough width not to re-wrap).
  Document again;
  TRvTextImporter reader;
  reader.RichView = &again;
  reader.MaxQuoteLength = 1 << 30;
  reader.StrictFlowed = true;
  reader.LoadFlowed(out);
  CheckDocument(again);
  (void)exp.Export(again);
  return 0;
}
