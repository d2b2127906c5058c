// Flowed writing: quote prefixes, soft breaks, space-stuffing, and round trips
// through the flowed importer.
#include "body/TextExporter.h"

#include <gtest/gtest.h>

#include "body/QuoteStyles.h"
#include "body/TextImporter.h"

using namespace velmor::body;

namespace {

// One default text style and one paragraph style are added, then each string becomes a run in
// style 0 and paragraph style 0.
Document Paragraphs(const std::vector<std::string>& texts) {
  Document doc;
  doc.AddTextStyle(TextStyle{});
  doc.AddParaStyle(ParaStyle{});
  for (const std::string& t : texts) doc.AddText(t, 0, 0, true);
  return doc;
}

// Exporter output always ends in CR LF, so splitting at each CR LF gives one entry per written
// line and no empty last entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace

// 150 characters cannot fit in lines of at most 70, so at least 3 lines result. Each line repeats
// the quote prefix and starts with a word, so no stuffing happens. Every line but the last ends in
// the blank that marks a soft break. The final "word " loses its trailing blank, so the last line
// ends in a letter.
TEST(TextExporter, LongParagraphsBreakSoftlyWithinTheWidth) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word ";  // 150 characters
  for (const std::string prefix : {"", ">>"}) {
    const std::string out = TRvTextExporter{}.Export(Paragraphs({prefix + text}));
    const auto lines = Lines(out);
    ASSERT_GE(lines.size(), 3u) << out;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].size(), 70u) << lines[i];
      EXPECT_TRUE(lines[i].starts_with(prefix + "word")) << lines[i];
      if (i + 1 < lines.size()) EXPECT_EQ(lines[i].back(), ' ') << lines[i];
      else EXPECT_NE(lines[i].back(), ' ') << lines[i];
    }
  }
}

// Every written line that starts with a blank, a quote mark or "From " is
// stuffed, not just the last piece of a paragraph.
TEST(TextExporter, StuffsEveryLineThatNeedsIt) {
  TRvTextExporter exp;
  // A width of 12 forces breaks inside short texts, so a "From " or ">" can land at the start of a
  // line.
  exp.MaxLength = 12;
  EXPECT_EQ(exp.Export(Paragraphs({"From me"})), " From me\r\n");
  EXPECT_EQ(exp.Export(Paragraphs({" indented"})), "  indented\r\n");
  // "aaaaaaaaaa " fills 11 of the 12 characters, so "From" opens the next line and is stuffed with
  // one leading blank.
  EXPECT_EQ(exp.Export(Paragraphs({"aaaaaaaaaa From here onward"})),
            "aaaaaaaaaa \r\n From here \r\nonward\r\n");
  // The ">" that opens the middle line is stuffed too, so a reader does not take it as a quote
  // mark.
  EXPECT_EQ(exp.Export(Paragraphs({"aaaaaaaaaa >not a quote at all"})),
            "aaaaaaaaaa \r\n >not a \r\nquote at all\r\n");
}

TEST(TextExporter, JoinsLinesOnlyAtTheSameDepth) {
  TRvTextExporter exp;
  // Two paragraphs at the same depth, the first ending in a blank, are written as one joined line.
  EXPECT_EQ(exp.Export(Paragraphs({">a ", ">b"})), ">a b\r\n");
  // When the depth changes, the paragraphs stay apart and the first one's trailing blank is
  // dropped.
  EXPECT_EQ(exp.Export(Paragraphs({">a ", ">>b"})), ">a\r\n>>b\r\n");
  // An empty paragraph gives an empty line, and a paragraph of just ">" stays as it is.
  EXPECT_EQ(exp.Export(Paragraphs({"a", "", ">"})), "a\r\n\r\n>\r\n");
  Document doc = Paragraphs({"x"});
  doc.AddPicture("cid:1", 10, 10, 0, true);  // pictures are passed over
  EXPECT_EQ(exp.Export(doc), "x\r\n");
}

// Flowed text read and written again gives the same text; the tables list
// texts that are already in the writer's canonical form.
TEST(TextExporter, FlowedRoundTrips) {
  const char* cases[] = {
      "Hello\r\n",
      "one two three\r\n\r\nnext\r\n",
      ">quoted text\r\n>>deeper\r\nback\r\n",
      " From the top\r\n",
      "see http://example.org/x, ok\r\n",
      "a very long line that the writer must break somewhere because it is "
      "\r\nfar longer than seventy characters\r\n",
      ">a long quoted paragraph that goes on and on and on until it needs a \r\n"
      ">second line\r\n",
  };
  for (const char* text : cases) {
    Document doc;
    TRvTextImporter imp;
    imp.RichView = &doc;
    // With a width of 1000 the reader does not re-wrap the long quoted paragraph, so the writer's
    // own soft break comes back unchanged.
    imp.MaxQuoteLength = 1000;
    imp.LoadFlowed(text);
    EXPECT_EQ(TRvTextExporter{}.Export(doc), text);
  }
}

TEST(TextExporter, PlainTextRoundTripsThroughTheFlowedWriter) {
  struct Case {
    const char* plain;
    const char* flowed;
  } cases[] = {
      {"a\r\nb", "a\r\nb\r\n"},
      {">x\r\n>>y", ">x\r\n>>y\r\n"},
      {"a \r\nb", "a\r\nb\r\n"},  // plain lines never join: the reader trims the blank
  };
  for (const Case& c : cases) {
    Document doc;
    TRvTextImporter imp;
    imp.RichView = &doc;
    imp.LoadText(c.plain);
    EXPECT_EQ(TRvTextExporter{}.Export(doc), c.flowed) << c.plain;
  }
}

// Style 2 equals style 0 and is handled as unformatted, while the bold style 1 run keeps its
// style. "b" carries false and stays in the paragraph of "a". With these arguments "head" gains no
// mark and each later paragraph gains one ">".
TEST(QuoteStyles, MarksAndColoursOnlyUnformattedText) {
  Document doc;
  doc.AddTextStyle(TextStyle{});
  TextStyle bold;
  bold.bold = true;
  doc.AddTextStyle(bold);
  doc.AddTextStyle(TextStyle{});  // looks like style 0
  doc.AddParaStyle(ParaStyle{});
  doc.AddText("head", 0, 0, true);
  doc.AddText("a", 2, 0, true);
  doc.AddText("b", 1, 0, false);
  doc.AddText(">>>>>>>c", 0, 0, true);
  ApplyQuoteStyles(doc, true, true, 1);
  EXPECT_EQ(doc.ParagraphTexts(), (std::vector<std::string>{"head", ">ab", ">>>>>>>>c"}));
  // The 3 styles given plus 5 quote colour styles make 8.
  ASSERT_EQ(doc.textStyles.size(), 8u);
  EXPECT_EQ(doc.items[0].style, 0);
  EXPECT_EQ(doc.textStyles[doc.items[1].style].colour, kQuoteColours[0]);
  EXPECT_EQ(doc.items[2].style, 1);  // formatting of its own survives
  // Eight marks still take the fifth colour, the deepest one in kQuoteColours used here.
  EXPECT_EQ(doc.textStyles[doc.items[3].style].colour, kQuoteColours[4]);

  ResetQuoteColours(doc);
  // Resetting turns every style black, including the quote styles added above.
  for (const TextStyle& s : doc.textStyles) EXPECT_EQ(s.colour, kBlack);
}
