// text/enriched reading and writing, the limits of the reader, and round trips.
#include <gtest/gtest.h>

#include "body/EnrichedExporter.h"
#include "body/EnrichedImporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"

using namespace velmor::body;

namespace {

using Paras = std::vector<std::string>;

struct Reader {
  Document doc;
  TRvTextEnrichedImporter imp;
  Reader() { imp.RichView = &doc; }
  Paras Load(std::string_view text) {
    imp.LoadEnriched(text);
    return doc.ParagraphTexts();
  }
  const TextStyle& StyleOf(size_t item) const { return doc.textStyles[doc.items.at(item).style]; }
};

}  // namespace

// RFC 1896: k line breaks in a row stand for k - 1.
TEST(EnrichedImporter, LineBreaks) {
  struct Case {
    const char* text;
    Paras paras;
  } cases[] = {
      {"one\r\ntwo", {"one two"}},
      {"one\r\n\r\ntwo", {"one", "two"}},
      {"one\r\n\r\n\r\ntwo", {"one", "", "two"}},
      {"a <<b>", {"a <b>"}},
      {"a<center>\r\nmid</center>", {"a", "mid"}},  // no blank after an alignment tag
      // Breaks before any text end empty lines.
      {"\r\n\r\ntop", {"", "top"}},
      {"\r\n\r\n\r\ntop", {"", "", "top"}},
  };
  for (const Case& c : cases) {
    Reader r;
    EXPECT_EQ(r.Load(c.text), c.paras) << c.text;
  }
}

TEST(EnrichedImporter, FontTagsShareStyles) {
  Reader r;
  r.Load("<bold>b</bold> <ITALIC>i</Italic> <fixed>f</fixed> <bigger>g</bigger> <bold>b2</bold>");
  EXPECT_TRUE(r.StyleOf(0).bold);
  EXPECT_TRUE(r.StyleOf(2).italic);
  EXPECT_EQ(r.StyleOf(4).fontName, "Courier New");
  EXPECT_TRUE(r.StyleOf(4).fixedPitch);
  EXPECT_EQ(r.StyleOf(6).size, 14);
  EXPECT_EQ(r.doc.items[8].style, r.doc.items[0].style);  // the same look, the same style
  EXPECT_EQ(r.doc.items[1].style, r.doc.items[3].style);

  r.Load(std::string(20 * 0 + 0, ' ') + "<smaller><smaller><smaller><smaller>tiny");
  EXPECT_EQ(r.StyleOf(0).size, 6);  // never below 6 points
}

TEST(EnrichedImporter, ColoursAndAlignment) {
  Reader r;
  r.Load("<color>skipped<param>0000,8000,0000</param>g</color>"
         "<color><param>blue</param>b<color><param>FF00,xyz,1234</param>x</color>y</color>z"
         "<flushright>right</flushright>");
  EXPECT_EQ(r.doc.ParagraphTexts(), (Paras{"gbxyz", "right"}));
  EXPECT_EQ(r.StyleOf(0).colour, (Colour{0, 128, 0}));
  EXPECT_EQ(r.StyleOf(1).colour, kLinkBlue);
  EXPECT_EQ(r.StyleOf(2).colour, (Colour{255, 0, 18}));
  EXPECT_EQ(r.StyleOf(3).colour, kLinkBlue);
  EXPECT_EQ(r.StyleOf(4).colour, kBlack);
  EXPECT_EQ(r.doc.paraStyles[r.doc.items[5].paraStyle].alignment, Alignment::Right);
  EXPECT_EQ(r.doc.paraStyles[0].alignment, Alignment::Left);

  // A Param without its end leaves the colour and shows the rest as text.
  EXPECT_EQ(r.Load("<color><param>red and more"), (Paras{"red and more"}));
  EXPECT_EQ(r.StyleOf(0).colour, kBlack);
  EXPECT_EQ(r.Load("<unknown>kept <param>too</param>"), (Paras{"kept too"}));
}

TEST(EnrichedImporter, LinksAreDetected) {
  Reader r;
  r.Load("go <bold>https://example.org</bold> or javascript:void(0) now");
  ASSERT_EQ(r.doc.items.size(), 3u);
  EXPECT_EQ(r.doc.items[1].target, "https://example.org");
  EXPECT_TRUE(r.StyleOf(1).hyperlink);
  EXPECT_TRUE(r.doc.items[2].target.empty());
}

// Large or deeply nested bodies are cut, and the cut is shown.
TEST(EnrichedImporter, CapsAreShownAsANotice) {
  Reader r;
  r.imp.MaxTextBytes = 100;
  Paras paras = r.Load(std::string(300, 'x'));
  EXPECT_EQ(paras, (Paras{std::string(100, 'x'), std::string(kEnrichedCapNotice)}));

  r.imp = TRvTextEnrichedImporter{};
  r.imp.RichView = &r.doc;
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<bigger>a";
  paras = r.Load(deep);
  EXPECT_EQ(paras.back(), kEnrichedCapNotice);
  EXPECT_LE(r.doc.textStyles.size(), 70u);

  std::string many;
  for (int i = 0; i < 30000; ++i) many += "<bold>a</bold>b";
  paras = r.Load(many);
  EXPECT_EQ(paras.back(), kEnrichedCapNotice);
  EXPECT_LE(r.doc.items.size(), r.imp.MaxRuns + 2);

  paras = r.Load("<color><param>red</param>fine</color>");
  EXPECT_EQ(paras, (Paras{"fine"}));
}

TEST(EnrichedImporter, AppendKeepsTheDocument) {
  Reader r;
  r.Load("first");
  r.imp.AppendEnriched("<bold>second</bold>\r\n\r\nthird");
  EXPECT_EQ(r.doc.ParagraphTexts(), (Paras{"first", "second", "third"}));
  EXPECT_FALSE(r.doc.formatted);
  ApplyQuoteStyles(r.doc, true, true, 1);
  EXPECT_EQ(r.doc.ParagraphTexts(), (Paras{"first", ">second", ">third"}));
  EXPECT_TRUE(r.StyleOf(1).bold);  // formatted text keeps its style
  EXPECT_EQ(r.StyleOf(2).colour, kQuoteColours[0]);
}

TEST(EnrichedExporter, Tags) {
  Document doc;
  TextStyle base;
  doc.AddTextStyle(base);
  TextStyle bold = base;
  bold.bold = true;
  doc.AddTextStyle(bold);
  TextStyle coloured = base;
  coloured.colour = {18, 52, 86};
  doc.AddTextStyle(coloured);
  TextStyle red = base;
  red.colour = {255, 0, 0};
  doc.AddTextStyle(red);
  doc.AddParaStyle(ParaStyle{});
  doc.AddText("word", 1, 0, true);
  doc.AddText(" a<b", 0, 0, false);
  doc.AddText("c", 2, 0, true);
  doc.AddText("r", 3, 0, true);
  EXPECT_EQ(TRvTextEnrichedExporter{}.Export(doc),
            "<Bold>word</Bold> a<<b\r\n\r\n<Color><Param>1200,3400,5600</Param>c</Color>"
            "\r\n\r\n<Color><Param>red</Param>r</Color>");

  Document plain;
  plain.AddTextStyle(base);
  plain.AddParaStyle(ParaStyle{});
  for (const char* t : {"one", "", "two"}) plain.AddText(t, 0, 0, true);
  EXPECT_EQ(TRvTextEnrichedExporter{}.Export(plain), "one\r\n\r\n\r\ntwo");
}

TEST(EnrichedExporter, FixedFontIsKnownInAnyCase) {
  // An HTML body names its fonts in any case ("courier new" from a style).
  Document doc;
  doc.AddTextStyle(TextStyle{});
  for (const char* name : {"Courier New", "courier new", "COURIER NEW"}) {
    TextStyle fixed;
    fixed.fontName = name;
    doc.AddTextStyle(fixed);
  }
  doc.AddParaStyle(ParaStyle{});
  for (int style : {1, 2, 3}) doc.AddText("x", style, 0, true);
  EXPECT_EQ(TRvTextEnrichedExporter{}.Export(doc),
            "<Fixed>x</Fixed>\r\n\r\n<Fixed>x</Fixed>\r\n\r\n<Fixed>x</Fixed>");
}

TEST(EnrichedExporter, QuoteColoursBecomeBlack) {
  Document doc;
  doc.AddTextStyle(TextStyle{});
  TextStyle quote;
  quote.colour = kQuoteColours[2];
  doc.AddTextStyle(quote);
  doc.AddParaStyle(ParaStyle{});
  doc.AddText(">q", 1, 0, true);
  ResetQuoteColours(doc);
  EXPECT_EQ(TRvTextEnrichedExporter{}.Export(doc), ">q");
}

// A tag followed by a word longer than a line used to stall the line breaker.
TEST(EnrichedExporter, LinesNeverExceed78) {
  const std::string word(200, 'w');
  for (const std::string& text : {"<Bold>" + word, word, "a " + word + " b", "x<Italic>" + word}) {
    std::string out, line;
    AppendEnrichedLine(out, line, text);
    out += line;
    size_t start = 0, end;
    while ((end = out.find("\r\n", start)) != std::string::npos) {
      EXPECT_LE(end - start, 78u) << text;
      start = end + 2;
    }
    EXPECT_LE(out.size() - start, 78u) << text;
  }
  // An escaped "<<" is never split, or the reader would see a tag.
  std::string escaped, rest;
  AppendEnrichedLine(escaped, rest, std::string(90, '<'));
  EXPECT_EQ(escaped, std::string(76, '<') + "\r\n");
  EXPECT_EQ(rest, std::string(14, '<'));

  std::string out, line;
  AppendEnrichedLine(out, line, "xx<Bold>" + word);
  EXPECT_TRUE(out.starts_with("xx\r\n<Bold>" + word.substr(0, 71) + "\r\n")) << out;
}

// Enriched text read and written again gives the same text.
TEST(EnrichedExporter, RoundTrips) {
  const char* cases[] = {
      "plain text",
      "<Bold>bold</Bold> then <Italic>italic</Italic>",
      "one\r\n\r\ntwo",
      "one\r\n\r\n\r\ntwo",
      "a <<tag>",
      "<Color><Param>1200,3400,5600</Param>odd</Color> even",
      "<Color><Param>red</Param>red</Color>",
      "<Bigger><Bold>big</Bold></Bigger><Smaller>small</Smaller>",
      "<Underline><Fixed>code</Fixed></Underline>",
      "see http://example.org/ now",
      "\r\n\r\n\r\nbelow two empty lines",
  };
  for (const char* text : cases) {
    Document doc;
    TRvTextEnrichedImporter imp;
    imp.RichView = &doc;
    imp.LoadEnriched(text);
    EXPECT_EQ(TRvTextEnrichedExporter{}.Export(doc), text);
  }
}

// Lists and tables of an HTML body written as enriched text: every list item
// and every cell stays a paragraph of its own, the items with their markers.
TEST(EnrichedExporter, ListItemsAndCellsKeepTheirParagraphs) {
  Document html;
  TRvHtmlImporter imp;
  imp.RichView = &html;
  imp.LoadHtml("<p>Intro</p><ul><li>first</li><li>second</li></ul><table><tr><td>a<td>b</tr></table>");
  Document back;
  TRvTextEnrichedImporter reader;
  reader.RichView = &back;
  reader.LoadEnriched(TRvTextEnrichedExporter{}.Export(html));
  EXPECT_EQ(back.ParagraphTexts(), (std::vector<std::string>{"Intro", "\u2022 first", "\u2022 second", "a", "b"}));
}
