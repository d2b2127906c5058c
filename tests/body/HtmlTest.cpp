// The HTML reader (sanitising, structure, looks, caps, the quote pass after
// it) and the HTML writer with round trips through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/TextImporter.h"

using namespace velmor::body;

namespace {

using Paras = std::vector<std::string>;

// Reads HTML into a fresh document; the importer is taken by value, so a caller's limits such as
// MaxRuns apply while the caller's own object stays untouched and never points at the returned
// document.
Document Read(std::string_view html, TRvHtmlImporter imp = {}) {
  Document doc;
  imp.RichView = &doc;
  imp.LoadHtml(html);
  return doc;
}

// Uses at() on both lookups, so an item or style index out of range fails with an exception
// instead of reading past a vector.
const TextStyle& StyleAt(const Document& doc, size_t item) { return doc.textStyles.at(doc.items.at(item).style); }

// Every link target and picture source of a document.
std::vector<std::string> Targets(const Document& doc) {
  // Collects non-empty targets in item order; a link whose target was refused adds nothing, so the
  // list shows only the references that survived.
  std::vector<std::string> out;
  for (const Item& item : doc.items)
    if (!item.target.empty()) out.push_back(item.target);
  return out;
}

// One table-driven case: a label for the failure message, the input, the expected paragraph texts
// and the expected targets.
struct Case {
  const char* name;
  const char* html;
  Paras paras;
  std::vector<std::string> targets;
};

}  // namespace

// Scripts, style sheets, forms, frames, objects, event attributes, head content and comments must
// leave only their plain text. Only the cid: and https: picture sources remain, and no
// javascript:, file: or data: link does, including a scheme split by a tab reference or led by a
// blank.
TEST(HtmlReader, ActiveContentNeverReachesTheDocument) {
  const Case cases[] = {
      {"script", "<p>a<script>alert(1)</script>b</p><script src='http://x/s.js'></script>", {"ab"}, {}},
      {"style sheet that fetches",
       "<style>@import url(http://x/a.css); p{background:url(http://x/b.png)}</style><p>t</p>", {"t"}, {}},
      {"style attribute that fetches",
       "<p style=\"background-image:url(http://x/c.png);color:red\">t</p>", {"t"}, {}},
      {"form and its controls", "<form action=http://x><input value=x><button>go</button>"
                                "<select><option>o</option></select><textarea>ta</textarea>text</form>",
       {"text"}, {}},
      {"frames and objects", "<iframe src=http://x>f</iframe><object data=http://x>o</object><embed src=http://x>"
                             "<applet code=x>a</applet><p>k</p>",
       {"k"}, {}},
      {"event attributes", "<p onclick=\"x()\" onmouseover=\"y()\">c</p><body onload=z()>", {"c"}, {}},
      {"unsafe link targets", "<a href=\"javascript:alert(1)\">j</a> <a href=\" file:///etc/passwd\">f</a> "
                              "<a href=\"data:text/html,x\">d</a> <a href=\"jav&#x09;ascript:x\">t</a>",
       {"j f d t"}, {}},
      {"picture sources", "<img src=\"file:///etc/passwd\"><img src=\"data:image/png;base64,AAAA\">"
                          "<img src=\"relative.png\"><img src=\"cid:logo\"><img src=\"https://h/p.png\">",
       {""}, {"cid:logo", "https://h/p.png"}},
      {"svg and mathml", "<svg><script>x</script><text>s</text></svg><math><mi>m</mi></math><p>v</p>", {"v"}, {}},
      {"head and title", "<html><head><title>T</title><meta http-equiv=refresh content='0;url=http://x'>"
                         "<link rel=stylesheet href=http://x/s.css></head><body>b</body></html>",
       {"b"}, {}},
      {"comments", "a<!-- <img src=http://x/t.gif> -->b", {"ab"}, {}},
  };
  // Texts and targets are checked separately, so a dropped reference whose words are kept still
  // passes the text check.
  for (const Case& c : cases) {
    const Document doc = Read(c.html);
    EXPECT_EQ(doc.ParagraphTexts(), c.paras) << c.name;
    EXPECT_EQ(Targets(doc), c.targets) << c.name;
  }
}

// Breaks inside a paragraph appear as \n in its text, and a break that ends a paragraph adds no
// line. Blank runs collapse except in pre, and list items get a bullet or a running number as a
// prefix.
TEST(HtmlReader, ParagraphsLinesAndWhiteSpace) {
  const Case cases[] = {
      {"paragraphs", "<p>one</p><p>two</p>", {"one", "two"}, {}},
      {"line break", "a<br>b", {"a\nb"}, {}},
      {"empty line", "<p>a<br><br>b</p>", {"a\n\nb"}, {}},
      {"break at the end of a paragraph is no line", "<p>a<br></p><p>b</p>", {"a", "b"}, {}},
      {"empty paragraph with a break", "<p>a</p><p><br></p><p>b</p>", {"a", "", "b"}, {}},
      {"empty blocks vanish", "<div></div><p> </p>x", {"x"}, {}},
      {"blanks collapse", "  lots \t of\r\n  space  ", {"lots of space"}, {}},
      {"blanks between runs", "<b>bold</b> <i>it</i>", {"bold it"}, {}},
      {"preformatted", "<pre>x  y\nz</pre>", {"x  y\nz"}, {}},
      {"table cells in reading order", "<table><tr><td>a</td> <td>b</td></tr><tr><td>c</td></tr></table>", {"a", "b", "c"}, {}},
      {"bullets", "<ul><li>x</li><li>y</li></ul>", {"\u2022 x", "\u2022 y"}, {}},
      {"numbers", "<ol><li>x<li>y</ol>", {"1. x", "2. y"}, {}},
      {"nested blocks", "<div>a<div>b</div>c</div>", {"a", "b", "c"}, {}},
      {"character references", "&lt;&amp;&gt;&quot;&eacute;&#8364;", {"<&>\"\u00e9\u20ac"}, {}},
      {"broken markup", "<p>a<b>b<p>c</i>d", {"ab", "cd"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.html).ParagraphTexts(), c.paras) << c.name;
}

// The first paragraph holds seven runs (b, i, u, font, span, tt, span), then r and the heading
// follow, nine items in all. Font size 5 and 18pt both give 18 points, tt and a Courier New family
// give fixed-pitch runs, and h1 gives bold text at 24 points.
TEST(HtmlReader, LooksOfTextAndParagraphs) {
  const Document doc = Read(
      "<p align=center><b>b</b><i>i</i><u>u</u><font color=\"#ff0000\" size=5 face=\"Arial, sans\">f</font>"
      "<span style=\"color:rgb(0,128,0); font-weight:700; font-size:18pt; font-style:italic\">s</span>"
      "<tt>t</tt><span style=\"font-family:'Courier New', monospace\">c</span></p>"
      "<p style=\"text-align:right\">r</p><h1>H</h1>");
  ASSERT_EQ(doc.items.size(), 9u);
  const TextStyle& base = doc.textStyles[0];
  EXPECT_EQ(base.fontName, "Times New Roman");
  EXPECT_EQ(base.size, 12);
  EXPECT_TRUE(StyleAt(doc, 0).bold);
  EXPECT_TRUE(StyleAt(doc, 1).italic);
  EXPECT_TRUE(StyleAt(doc, 2).underline);
  EXPECT_EQ(StyleAt(doc, 3).colour, (Colour{255, 0, 0}));
  EXPECT_EQ(StyleAt(doc, 3).size, 18);
  // Only the first name of the face list is kept.
  EXPECT_EQ(StyleAt(doc, 3).fontName, "Arial");
  EXPECT_EQ(StyleAt(doc, 4).colour, (Colour{0, 128, 0}));
  EXPECT_TRUE(StyleAt(doc, 4).bold && StyleAt(doc, 4).italic);
  EXPECT_EQ(StyleAt(doc, 4).size, 18);
  EXPECT_EQ(StyleAt(doc, 5).fontName, "Courier New");
  // Teletype text is set two points below the base size of 12.
  EXPECT_EQ(StyleAt(doc, 5).size, 10);
  EXPECT_TRUE(StyleAt(doc, 5).fixedPitch && StyleAt(doc, 6).fixedPitch);
  EXPECT_EQ(doc.paraStyles[doc.items[0].paraStyle].alignment, Alignment::Center);
  EXPECT_EQ(doc.paraStyles[doc.items[7].paraStyle].alignment, Alignment::Right);
  EXPECT_TRUE(StyleAt(doc, 8).bold);
  EXPECT_EQ(StyleAt(doc, 8).size, 24);
  // Runs of the same look share one style.
  EXPECT_EQ(Read("<b>a</b><b>b</b><p><b>c</b>").textStyles.size(), 2u);
}

// The escaped & in the href is decoded in the target and the onclick is dropped. quoteLevel
// follows the blockquote depth and falls back to 0 for the text after the outer one closes.
TEST(HtmlReader, LinksAndQuoteLevels) {
  const Document doc = Read(
      "see <a href=\"http://x.org/a?b=1&amp;c=2\" onclick=\"evil()\">the page</a>, then"
      "<blockquote type=cite><p>q1</p><blockquote>q2</blockquote></blockquote>back");
  ASSERT_EQ(doc.ParagraphTexts(), (Paras{"see the page, then", "q1", "q2", "back"}));
  ASSERT_GE(doc.items.size(), 3u);
  EXPECT_EQ(doc.items[0].text, "see ");
  EXPECT_EQ(doc.items[1].target, "http://x.org/a?b=1&c=2");
  EXPECT_TRUE(StyleAt(doc, 1).hyperlink && StyleAt(doc, 1).underline);
  EXPECT_EQ(StyleAt(doc, 1).colour, kLinkBlue);
  // The text after the anchor is a run of its own without a target.
  EXPECT_TRUE(doc.items[2].target.empty());
  std::vector<int> levels;
  for (const Item& item : doc.items)
    if (item.newParagraph) levels.push_back(doc.paraStyles[item.paraStyle].quoteLevel);
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 0}));
}

TEST(HtmlReader, PictureSizesAndNoImportWithoutDocument) {
  // The pixel width is kept, while a percentage height gives 0.
  const Document doc = Read("<img src=\"cid:a\" width=\"40\" height=\"30%\">");
  ASSERT_EQ(doc.items.size(), 1u);
  EXPECT_EQ(doc.items[0].kind, ItemKind::Picture);
  EXPECT_EQ(doc.items[0].width, 40);
  EXPECT_EQ(doc.items[0].height, 0);
  // An importer whose RichView was never set has no document to fill; the call must simply return.
  TRvHtmlImporter none;
  none.LoadHtml("<p>x</p>");  // nothing to fill: nothing happens
}

// Each cap must end the document with the notice as a new paragraph and keep the item count within
// two of MaxRuns.
TEST(HtmlReader, CapsShowANotice) {
  struct Cap {
    const char* name;
    std::string html;
    TRvHtmlImporter imp;
  };
  // 100000 open divs must hit the nesting cap.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  deep += "x";
  std::string misnested;  // end tags the parser ignores must not hide the depth
  for (int i = 0; i < 2000; ++i) misnested += "<div><title></div></title>";
  // 500 repetitions give 1000 runs against a cap of 100.
  std::string runs;
  for (int i = 0; i < 500; ++i) runs += "<b>b</b><i>i</i>";
  TRvHtmlImporter small;
  // With 20 bytes allowed, the 100-letter paragraph is cut.
  small.MaxTextBytes = 20;
  TRvHtmlImporter fewRuns;
  fewRuns.MaxRuns = 100;
  // The last case shows that 500 line breaks in a single pre reach the cap of 100 runs.
  const Cap caps[] = {{"size", "<p>" + std::string(100, 'a') + "</p>", small},
                      {"nesting", deep, {}},
                      {"nesting behind ignored end tags", misnested, {}},
                      {"runs", runs, fewRuns},
                      {"lines of one preformatted text", "<pre>" + std::string(500, '\n') + "x</pre>", fewRuns}};
  for (const Cap& cap : caps) {
    const Document doc = Read(cap.html, cap.imp);
    ASSERT_FALSE(doc.items.empty()) << cap.name;
    EXPECT_EQ(doc.items.back().text, kHtmlCapNotice) << cap.name;
    EXPECT_TRUE(doc.items.back().newParagraph) << cap.name;
    EXPECT_LE(doc.items.size(), cap.imp.MaxRuns + 2) << cap.name;
  }
  // Ordinary markup, however long, is not cut.
  std::string wide;
  // Unclosed p, li and td tags repeated 5000 times must not count as deep nesting: no notice
  // appears, and HtmlNestingCut finds no cut point at a limit of 256.
  for (int i = 0; i < 5000; ++i) wide += "<p>x<li>y<td>z</td><div>w</div><font>f</font>";
  const Document doc = Read(wide);
  EXPECT_NE(doc.items.back().text, kHtmlCapNotice);
  EXPECT_EQ(HtmlNestingCut(wide, 256), std::string_view::npos);
}

// The header paragraph comes from the text importer and the HTML is appended after it. The quote
// pass is given the index of the first appended item, so the > prefix and the quote colours are
// applied from there on.
TEST(HtmlReader, ReplyQuotePassAfterAppending) {
  Document doc;
  TRvTextImporter header;
  header.RichView = &doc;
  header.LoadFlowed("At noon, you wrote:\r\n");
  const size_t first = doc.items.size();
  TRvHtmlImporter imp;
  imp.RichView = &doc;
  imp.AppendHtml("<p>plain <b>bold</b></p><p>second</p>");
  ApplyQuoteStyles(doc, true, true, first);
  std::vector<std::string> texts = doc.ParagraphTexts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], ">plain bold");
  EXPECT_EQ(texts[3], ">second");
  EXPECT_EQ(StyleAt(doc, first).colour, kQuoteColours[0]);  // base look takes the colour of level 1
  EXPECT_TRUE(StyleAt(doc, first + 1).bold);                // its own look stays
  // The bold run keeps a colour of its own rather than the level 1 quote colour.
  EXPECT_NE(StyleAt(doc, first + 1).colour, kQuoteColours[0]);
}

// The writer must escape every text and attribute value and drop the javascript: link and the
// file: picture. The quote inside the http target and the cid source is written as &quot;.
TEST(HtmlWriter, EscapesEveryTextAndWritesOnlySafeReferences) {
  Document doc;
  doc.AddTextStyle(TextStyle{});
  doc.AddParaStyle(ParaStyle{});
  doc.AddText("<script>alert('x')</script> & \"q\"", 0, 0, true);
  Item link;
  link.text = "bad";
  link.target = "javascript:alert(1)";
  // Link items are pushed directly, so the writer is tested on targets the reader would not have
  // let through.
  doc.items.push_back(link);
  link.text = "good";
  link.target = "http://x/\"><script>";
  doc.items.push_back(link);
  doc.AddPicture("file:///etc/passwd", 1, 1, 0, false);
  doc.AddPicture("cid:a\"b", 5, 6, 0, false);
  const std::string html = TRvHtmlExporter{}.Export(doc);
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_EQ(html.find("javascript"), std::string::npos) << html;
  EXPECT_EQ(html.find("file:"), std::string::npos) << html;
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;"), std::string::npos);
  EXPECT_NE(html.find("<a href=\"http://x/&quot;&gt;&lt;script&gt;\">"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"cid:a&quot;b\" width=\"5\" height=\"6\">"), std::string::npos) << html;
}

namespace {

// Items with their looks spelled out, to compare documents whose style
// tables differ in order.
struct Flat {
  ItemKind kind;
  std::string text, target, anchor;
  bool newParagraph, lineBreak;
  std::string font;
  int size;
  Colour colour;
  bool bold, italic, underline, fixed, hyperlink;
  ParaStyle para;
  int width, height;
  // The defaulted comparison checks every field in order, Colour and ParaStyle included.
  bool operator==(const Flat&) const = default;
};

// Turns each item's style and paragraph indexes into values. A line break on a paragraph's first
// item is recorded as false, and pictures get no font or size, so documents that differ only there
// compare equal.
std::vector<Flat> Flatten(const Document& doc) {
  std::vector<Flat> out;
  for (const Item& i : doc.items) {
    const TextStyle& s = doc.textStyles.at(i.style);
    out.push_back({i.kind, i.text, i.target, i.anchor, i.newParagraph, i.lineBreak && !i.newParagraph,
                   i.kind == ItemKind::Picture ? "" : s.fontName, i.kind == ItemKind::Picture ? 0 : s.size,
                   s.colour, s.bold, s.italic, s.underline, s.fixedPitch, s.hyperlink,
                   doc.paraStyles.at(i.paraStyle), i.width, i.height});
  }
  return out;
}

}  // namespace

// Each input is read, written and read again, and the second document is compared with the first
// rather than with the input markup, since the written markup differs from it.
TEST(HtmlWriter, RoundTrips) {
  const char* cases[] = {
      "<p>plain text</p>",
      "<p><b>bold</b> and <i>italic</i> and <u>under</u> <font color=#123456 size=6>big</font></p>",
      "<p>see <a href=\"http://x.org/?a=1&amp;b=2\">the <b>page</b></a> now</p>",
      "<blockquote type=cite><p>one</p><blockquote><p>two</p></blockquote></blockquote><p>zero</p>",
      "<pre>  two  blanks\n\tand a tab</pre>",
      "<p>a<br>b<br><br>c<br><br></p><p><br></p><p>d</p>",
      "<p align=center>mid</p><p style='text-align:right'>right</p><p align=justify>just</p>",
      "<p>&lt;script&gt; &amp; \"quotes\" 'apostrophes' \u00e9\u20ac</p>",
      "<p>pic <img src=\"cid:part1\" width=20 height=10> and <img src=\"https://h/x.png\"></p>",
      "<p><span style=\"font-family:Arial;font-size:9pt\">arial</span><code>code</code></p>",
      "<p><a href=\"#end\">down</a></p><p><a name=\"end\">the end</a> <a id=\"x&quot;y\"></a>here</p>",
      "<ul><li>x</li><li>y<ul><li>deep</li><li><b>deeper</b></li></ul></li><li>back</li></ul><ol><li>n<li>m</ol><p>after</p>",
      "<ol><li>one</li></ol><ul><li>bullet</li></ul><ul><ul><li>skips a level</li></ul></ul>",
      // Numbers that go on past other paragraphs, start elsewhere, or are an
      // item's own.
      "<ol><li>one<p>between</p><li>two</ol><ol start=\"7\"><li>seven<li value=\"3\">three<li>four</ol>",
      "<table><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td></tr><tr><td></td><td>f</td></tr></table><p>after</p>",
      "<p>before</p><table><tr><td>out<table><tr><td>in1</td><td>in2</td></tr><tr><td>in3</td></tr></table>"
      "tail</td><td>x</td></tr></table><table><tr><td>second</td></tr></table>",
      "<table><tr><th>head</th><td><ul><li>i</li><li>j</li></ul><p>k</p></td></tr></table>",
      "<blockquote type=cite><p>q</p><table><tr><td>quoted cell</td></tr></table></blockquote><p>z</p>",
  };
  for (const char* html : cases) {
    const Document doc = Read(html);
    const std::string written = TRvHtmlExporter{}.Export(doc);
    const Document again = Read(written);
    EXPECT_EQ(again.ParagraphTexts(), doc.ParagraphTexts()) << html << "\n" << written;
    // Flattened items are compared instead of the documents, because the style tables may list the
    // same looks in another order.
    EXPECT_TRUE(Flatten(again) == Flatten(doc)) << html << "\n" << written;
    // The table list must come back unchanged, including nested and later tables.
    EXPECT_EQ(again.tables, doc.tables) << html;
  }
}

// Each paragraph start records the list kind, list level, left indent (24 per level), table number
// (0 outside any table, 2 for the nested one), row and column. The empty cell still yields an
// empty paragraph at row 1, column 0.
TEST(HtmlReader, ListsAndTablesInTheParagraphStyles) {
  const Document doc = Read(
      "<ul><li>x<ol><li>n</li></ol></li></ul>"
      "<table><tr><td>a</td><td>b<table><tr><td>in</td></tr></table></td></tr><tr><td></td></tr></table>");
  EXPECT_EQ(doc.ParagraphTexts(), (Paras{"\u2022 x", "1. n", "a", "b", "in", ""}));
  std::vector<std::tuple<ListKind, int, int, int, int, int>> got;
  for (const Item& item : doc.items)
    if (item.newParagraph) {
      const ParaStyle& p = doc.paraStyles.at(item.paraStyle);
      got.emplace_back(p.list, p.listLevel, p.leftIndent, p.table, p.row, p.column);
    }
  using T = std::tuple<ListKind, int, int, int, int, int>;
  EXPECT_EQ(got, (std::vector<T>{T{ListKind::Bullet, 1, 24, 0, 0, 0}, T{ListKind::Number, 2, 48, 0, 0, 0},
                                 T{ListKind::None, 0, 0, 1, 0, 0}, T{ListKind::None, 0, 0, 1, 0, 1},
                                 T{ListKind::None, 0, 0, 2, 0, 0}, T{ListKind::None, 0, 0, 1, 1, 0}}));
  // The outer table and the nested one are both listed, the outer one first.
  EXPECT_EQ(doc.tables, (std::vector<Table>{Table{0, 0, 0}, Table{1, 0, 1}}));
}

// Of twelve nested tables only eight are kept as tables. A 300 by 100 grid of 30000 cells is held
// to at most 20000 cells, yet every x survives in some paragraph.
TEST(HtmlReader, TablesBeyondTheCapsAreFlattened) {
  // Deeper than eight tables: the inner ones join their cell's text.
  std::string deep;
  // Each step opens a table, a row and a cell without closing them, so each new table nests in the
  // previous cell.
  for (int i = 0; i < 12; ++i) deep += "<table><tr><td>c" + std::to_string(i);
  const Document nested = Read(deep);
  EXPECT_EQ(nested.tables.size(), 8u);
  for (const ParaStyle& p : nested.paraStyles) EXPECT_LE(p.table, 8);
  // A grid larger than the cap: the cells beyond it join the last kept cell's paragraph.
  std::string wide = "<table>";
  for (int r = 0; r < 300; ++r) {
    wide += "<tr>";
    for (int c = 0; c < 100; ++c) wide += "<td>x</td>";
  }
  const Document big = Read(wide);
  size_t rows = 0, columns = 0;
  for (const ParaStyle& p : big.paraStyles) {
    rows = std::max<size_t>(rows, p.row + 1);
    columns = std::max<size_t>(columns, p.column + 1);
  }
  EXPECT_LE(rows * columns, 20000u);
  std::string all;
  for (const std::string& t : big.ParagraphTexts()) all += t;
  // 300 rows of 100 cells give 30000 letters.
  EXPECT_EQ(std::count(all.begin(), all.end(), 'x'), 30000);  // no text lost
}

// Quote colours set while reading plain text must be cleared by ResetQuoteColours, so the written
// HTML carries no color style.
TEST(HtmlWriter, QuoteColoursDoNotReachTheWrittenHtml) {
  Document doc;
  TRvTextImporter imp;
  imp.RichView = &doc;
  imp.ColorizeQuotes = true;
  imp.LoadText(">quoted\r\nplain");
  ResetQuoteColours(doc);
  const std::string html = TRvHtmlExporter{}.Export(doc);
  EXPECT_EQ(html.find("color:"), std::string::npos) << html;
}
