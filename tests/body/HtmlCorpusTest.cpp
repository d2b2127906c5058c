// Real bodies: the flowed, enriched and HTML bodies of the corpus messages
// convert to documents and back without a fault (the sanitizer build checks
// the memory), and no HTML body gives a document with a reference that a
// display could load from anywhere but the mail or a web server.
#include <gtest/gtest.h>

#include "HtmlCorpus.h"
#include "body/EnrichedExporter.h"
#include "body/EnrichedImporter.h"
#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/ResourceGate.h"
#include "body/TextExporter.h"
#include "body/TextImporter.h"

using namespace velmor::body;

TEST(BodyCorpus, RealBodiesConvertBothWays) {
  if (!velmor::testing::CorpusPresent()) GTEST_SKIP() << "the shared corpora (../shared/corpora) are absent";
  const auto bodies = velmor::testing::CorpusBodies();
  ASSERT_FALSE(bodies.empty());
  size_t html = 0, other = 0;
  for (const auto& body : bodies) {
    SCOPED_TRACE(body.path);
    Document doc;
    switch (body.format) {
      case velmor::FormatHtml: {
        ++html;
        TRvHtmlImporter imp;
        imp.RichView = &doc;
        imp.LoadHtml(body.text);
        ApplyQuoteStyles(doc, false, true, 0);
        for (const Item& item : doc.items) {
          if (item.kind == ItemKind::Picture) {
            EXPECT_NE(ClassifyResource(item.target), ResourceKind::Refused);
          } else if (!item.target.empty()) {
            EXPECT_TRUE(IsSafeLinkTarget(item.target)) << item.target;
          }
        }
        ResetQuoteColours(doc);
        Document again;
        imp.RichView = &again;
        imp.LoadHtml(TRvHtmlExporter{}.Export(doc));
        EXPECT_EQ(again.ParagraphTexts(), doc.ParagraphTexts());
        break;
      }
      case velmor::FormatEnriched: {
        ++other;
        TRvTextEnrichedImporter imp;
        imp.RichView = &doc;
        imp.LoadEnriched(body.text);
        (void)TRvTextEnrichedExporter{}.Export(doc);
        break;
      }
      case velmor::FormatFlowed: {
        ++other;
        TRvTextImporter imp;
        imp.RichView = &doc;
        imp.ColorizeQuotes = true;
        imp.LoadFlowed(body.text);
        (void)TRvTextExporter{}.Export(doc);
        break;
      }
      default:
        break;
    }
  }
  EXPECT_GT(html, 0u);
  std::printf("converted %zu HTML and %zu flowed or enriched bodies of %zu messages\n", html, other, bodies.size());
}
