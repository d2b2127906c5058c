// The examples of the flowed (RFC 3676) and enriched (RFC 1896) conventions,
// read from tests/body/data and written back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "body/EnrichedExporter.h"
#include "body/EnrichedImporter.h"
#include "body/TextExporter.h"
#include "body/TextImporter.h"

using namespace velmor::body;

namespace {

// Reads a file of tests/body/data in binary mode, so its CR LF line ends reach the importers
// unchanged; a missing file records a failure and yields an empty string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/tests/body/data/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using Paras = std::vector<std::string>;

}  // namespace

// Joined flowed lines keep their trailing space in the paragraph text. The stuffing blank is
// removed on reading and written again before From. The final line end gives an empty last
// paragraph that the export does not turn into an extra line.
TEST(BodyFixtures, FlowedQuotesJoinAndStuffingGoes) {
  Document doc;
  TRvTextImporter imp;
  imp.RichView = &doc;
  imp.LoadFlowed(Fixture("flowed-quotes.txt"));
  EXPECT_EQ(doc.ParagraphTexts(),
            (Paras{"On Tuesday, the team wrote: ",
                   ">Flowed lines end in a space and are joined when they are read. ",
                   ">>Deeper quotes stay apart.", "From the space-stuffed line.", ""}));
  EXPECT_EQ(TRvTextExporter{}.Export(doc),
            "On Tuesday, the team wrote:\r\n"
            ">Flowed lines end in a space and are joined when they are read.\r\n"
            ">>Deeper quotes stay apart.\r\n"
            " From the space-stuffed line.\r\n");
}

TEST(BodyFixtures, EnrichedSample) {
  Document doc;
  TRvTextEnrichedImporter imp;
  imp.RichView = &doc;
  imp.LoadEnriched(Fixture("enriched-sample.txt"));
  EXPECT_EQ(doc.ParagraphTexts(),
            (Paras{"Now is the time for all good men  (and <women>) to come", "to the aid of their", "",
                   "beloved country."}));
  EXPECT_TRUE(doc.textStyles[doc.items[0].style].bold);
  EXPECT_EQ(doc.textStyles[doc.items[5].style].size, 10);  // "(and <women>)"

  // The round trip is compared by paragraph texts rather than by the sample's bytes, so only the
  // text and its breaks have to survive.
  const std::string out = TRvTextEnrichedExporter{}.Export(doc);
  Document again;
  imp.RichView = &again;
  imp.LoadEnriched(out);
  EXPECT_EQ(again.ParagraphTexts(), doc.ParagraphTexts()) << out;
}
