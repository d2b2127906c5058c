// Plain and flowed text into the document: quote levels and their styles,
// re-wrapping of quoted flowed paragraphs, link detection.
#include "body/TextImporter.h"

#include <gtest/gtest.h>

#include "body/LinkDetect.h"

using namespace velmor::body;

namespace {

using Paras = std::vector<std::string>;

struct Importer {
  Document doc;
  TRvTextImporter imp;
  // The importer writes into doc only through RichView, so it is wired up in the constructor.
  Importer() { imp.RichView = &doc; }
  // The style of the first run of each paragraph.
  std::vector<int> ParagraphStyles() const {
    std::vector<int> out;
    for (const Item& item : doc.items)
      if (item.newParagraph) out.push_back(item.style);
    return out;
  }
};

}  // namespace

// A plain load makes a default style 0 in Times New Roman at size 12 and a hyperlink style 1. With
// ColorizeQuotes on, the styles are rebuilt even when appending. Styles 1 to 5 then take the quote
// colours in the default font, and style 6 is the bold, underlined, blue link. This gives 7
// styles, all with nextStyle 0 and one paragraph style, and the earlier text "x" is kept.
TEST(TextImporter, CreatesTheStylesInOrder) {
  Importer t;
  t.imp.LoadText("x");
  ASSERT_EQ(t.doc.textStyles.size(), 2u);
  EXPECT_TRUE(t.doc.textStyles[1].hyperlink);
  EXPECT_EQ(t.doc.textStyles[0].fontName, "Times New Roman");
  EXPECT_EQ(t.doc.textStyles[0].size, 12);

  t.imp.ColorizeQuotes = true;
  t.imp.DefaultFontName = "Arial";
  t.imp.AppendText("y");  // styles are replaced also when appending
  ASSERT_EQ(t.doc.textStyles.size(), 7u);
  for (int level = 1; level <= 5; ++level) {
    EXPECT_EQ(t.doc.textStyles[level].colour, kQuoteColours[level - 1]);
    EXPECT_EQ(t.doc.textStyles[level].fontName, "Arial");
  }
  const TextStyle& link = t.doc.textStyles[6];
  EXPECT_TRUE(link.hyperlink && link.bold && link.underline);
  EXPECT_EQ(link.colour, kLinkBlue);
  for (const TextStyle& s : t.doc.textStyles) EXPECT_EQ(s.nextStyle, 0);
  EXPECT_EQ(t.doc.paraStyles.size(), 1u);
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{"x", "y"}));
  EXPECT_TRUE(t.doc.formatted);
}

TEST(TextImporter, PlainLinesKeepTheirMarksAndTakeTheLevelColour) {
  Importer t;
  t.imp.ColorizeQuotes = true;
  // In plain text the marks stay in the text. "> > a" takes style 1, the first quote level, and
  // seven marks are held at style 5, the deepest quote style. Unquoted lines use style 0.
  t.imp.LoadText("> > a  \r\n>>>>>>>b\r\n\r\nc\n\nd\r\n");
  // CR LF and LF LF are each one break; trailing blanks go; no empty paragraph at the end.
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{"> > a", ">>>>>>>b", "", "c", "d"}));
  EXPECT_EQ(t.ParagraphStyles(), (std::vector<int>{1, 5, 0, 0, 0}));
}

TEST(TextImporter, AppendQuotedTextPutsAMarkBeforeEachLine) {
  Importer t;
  t.imp.LoadText("head");
  // Each line of the appended text gets one ">" put in front.
  t.imp.AppendQuotedText("a\r\nb");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{"head", ">a", ">b"}));
}

TEST(TextImporter, FlowedQuotePrefixNonStrictAndStrict) {
  Importer t;
  t.imp.ColorizeQuotes = true;
  // The non-strict reader drops the blanks between marks, so "> > " counts as two levels and takes
  // style 2.
  t.imp.LoadFlowed("> > text");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{">>text"}));
  EXPECT_EQ(t.ParagraphStyles(), (std::vector<int>{2}));

  t.imp.StrictFlowed = true;
  // The strict reader keeps the text as written and colours it at level 1.
  t.imp.LoadFlowed("> > text");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{"> > text"}));
  EXPECT_EQ(t.ParagraphStyles(), (std::vector<int>{1}));
}

TEST(TextImporter, FlowedParagraphs) {
  struct Case {
    const char* text;
    Paras paras;
  } cases[] = {
      {"one \r\ntwo\r\nthree", {"one two", "three"}},
      {"one\r\n", {"one", ""}},  // a break at the end gives an empty paragraph
      {"> a \r\n> b", {">a b"}},
      {"> a \r\n>> b", {">a ", ">>b"}},
      {"> a \r\n>   \r\n> b", {">a ", ">", ">b"}},  // a line of blanks ends the paragraph
      {" From here", {"From here"}},             // the stuffing blank goes
      {" >not quoted", {">not quoted"}},
      {"a \r\n> b", {"a ", ">b"}},
  };
  for (const Case& c : cases) {
    Importer t;
    t.imp.LoadFlowed(c.text);
    EXPECT_EQ(t.doc.ParagraphTexts(), c.paras) << c.text;
  }
}

TEST(TextImporter, QuotedFlowedParagraphsAreRewrappedToTheWidth) {
  Importer t;
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";  // 100 characters
  // Ninety-nine characters exceed the re-wrap width of 72. The break falls after the last blank at
  // or before it, so the first piece is 14 words, 70 characters. The rest is 29 characters, the
  // last "word" without its blank.
  t.imp.LoadFlowed("> " + words.substr(0, 99));
  const Paras paras = t.doc.ParagraphTexts();
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(paras[0], ">" + words.substr(0, 70));  // after the last blank within 72
  EXPECT_EQ(paras[1], ">" + words.substr(70, 29));

  const std::string longWord(100, 'x');
  // A word longer than the width cannot be cut, so the break falls at the first blank after it.
  t.imp.LoadFlowed("> " + longWord + " tail");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{">" + longWord + " ", ">tail"}));
}

// A line with more quote marks than the width used to re-wrap forever; and a
// piece cut at the very end of the text left a stray paragraph of marks.
TEST(TextImporter, FlowedRewrapAlwaysMakesProgress) {
  Importer t;
  t.imp.MaxQuoteLength = 20;
  const std::string marks(30, '>');
  // Thirty marks already exceed the width of 20, so the line is left whole instead of being
  // re-wrapped.
  t.imp.LoadFlowed(marks + "a b c d e f g h i j k l m n");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{marks + "a b c d e f g h i j k l m n"}));

  // A blank-free run longer than the width stays one paragraph, with no empty paragraph of marks
  // after it.
  t.imp.LoadFlowed("> " + std::string(30, 'y'));
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{">" + std::string(30, 'y')}));
  t.imp.MaxQuoteLength = 0;
  // With a width of 0, the short quoted paragraph also stays whole.
  t.imp.LoadFlowed("> a b c");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{">a b c"}));
}

TEST(TextImporter, AppendQuotedFlowedQuotesEveryLine) {
  Importer t;
  t.imp.ColorizeQuotes = true;
  t.imp.LoadFlowed("Header");
  // Each appended paragraph gains one level. "a b" is joined and becomes ">a b", the empty line
  // becomes ">", and "> c" becomes ">>c", so the styles follow levels 1, 1 and 2.
  t.imp.AppendQuotedFlowed("a \r\nb\r\n\r\n> c");
  EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{"Header", ">a b", ">", ">>c"}));
  EXPECT_EQ(t.ParagraphStyles(), (std::vector<int>{0, 1, 1, 2}));
}

TEST(TextImporter, DetectsOnlySafeLinks) {
  Importer t;
  // Detection splits the paragraph into runs; the link run takes style 1, and its target keeps the
  // trailing comma.
  t.imp.LoadText("see http://example.org/a, then mailto:me@example.org");
  ASSERT_EQ(t.doc.items.size(), 4u);
  EXPECT_EQ(t.doc.items[0].text, "see ");
  EXPECT_EQ(t.doc.items[1].text, "http://example.org/a,");
  EXPECT_EQ(t.doc.items[1].target, "http://example.org/a,");
  EXPECT_EQ(t.doc.items[1].style, 1);
  EXPECT_EQ(t.doc.items[2].text, " then ");
  EXPECT_EQ(t.doc.items[2].style, 0);
  EXPECT_EQ(t.doc.items[3].target, "mailto:me@example.org");

  for (const char* text : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,<b>",
                           "HTTP://EXAMPLE.ORG", "ftp://x", "xx https://", "the news: today, mailto: you"}) {
    t.imp.LoadText(text);
    for (const Item& item : t.doc.items) EXPECT_TRUE(item.target.empty()) << text;
    EXPECT_EQ(t.doc.ParagraphTexts(), (Paras{text}));
  }
  EXPECT_TRUE(IsSafeLinkTarget("news:comp.mail"));
  EXPECT_FALSE(IsSafeLinkTarget("javascript:http://x"));
  EXPECT_FALSE(IsSafeLinkTarget("http://"));
}

TEST(TextImporter, WithoutADocumentNothingHappens) {
  TRvTextImporter imp;
  // With no document set, both loads return without touching anything.
  imp.LoadFlowed("a");
  imp.LoadText("a");
  // With 12 and 96, 12*96/130 is 8 in integer arithmetic, so 800 gives 100.
  EXPECT_EQ(CharactersPerLine(800, 12, 96), 800 / (12 * 96 / 130));
  // For 100 the result is 20 rather than 100/8, which would be 12.
  EXPECT_EQ(CharactersPerLine(100, 12, 96), 20);
  // Here 1*10/130 is 0, and the first argument comes back whole.
  EXPECT_EQ(CharactersPerLine(100, 1, 10), 100);
}
