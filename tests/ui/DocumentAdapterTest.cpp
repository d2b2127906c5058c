// The adapters between the document model and QTextDocument, and the gate
// that is the only way such a document obtains a picture. Runs offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <atomic>
#include <string>

#include "../body/HtmlCorpus.h"
#include "body/HtmlImporter.h"
#include "body/ResourceGate.h"
#include "ui/DocumentAdapter.h"
#include "ui/GatedTextDocument.h"

using namespace velmor;
using namespace velmor::body;
using velmor::ui::TGatedTextDocument;

// Fontconfig keeps its caches until the process ends, and D-Bus (reached on
// a real display, as when screenshots are taken) a connection buffer; neither
// is a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

// argc and argv are static because QApplication keeps references to them for its whole life, so
// they must outlive this function.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  // One application for the whole test program, able to show windows too
  // (the window tests of the same program reuse it).
  static QCoreApplication* app = [] {
    // The lambda runs once, when the static is first initialised; if another test of the program
    // already made an application, that one is reused and the environment variable below is never
    // set.
    if (QCoreApplication::instance()) return QCoreApplication::instance();
    // The platform has to be chosen before the application object is constructed, because the
    // platform plugin is loaded by the constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QApplication rather than a plain QCoreApplication is made so that widgets can be created
    // as well.
    return static_cast<QCoreApplication*>(new QApplication(argc, argv));
  }();
  (void)app;
}

// Encodes a 4×3 red picture as PNG bytes in memory; the picture test checks this 4×3 size on the
// image the document ends up showing.
std::string PngBytes() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// The importer writes into doc through the RichView pointer; imp is declared after doc, so it is
// destroyed first and its pointer never outlives the document it names.
Document FromHtml(std::string_view html) {
  Document doc;
  TRvHtmlImporter imp;
  imp.RichView = &doc;
  imp.LoadHtml(html);
  return doc;
}

// Lays the document out, which makes it ask for its pictures.
void Layout(QTextDocument& doc) {
  // A fixed width gives the layout something to wrap against; asking for documentSize forces the
  // layout to run now rather than lazily.
  doc.setTextWidth(600);
  (void)doc.documentLayout()->documentSize();
}

}  // namespace

TEST(DocumentAdapter, ToQTextDocumentAndBackKeepsLooksLinksAndQuotes) {
  EnsureApp();
  const Document doc = FromHtml(
      "<p align=center><b>bold</b> <font color=#123456 size=5>big</font></p>"
      "<p>see <a href=\"http://x.org/\">the <i>page</i></a>,<br>next line<br><br></p>"
      "<blockquote type=cite><p>q1</p><blockquote><p style='text-align:right'>q2</p></blockquote></blockquote>"
      "<p><br></p><pre>fix  ed</pre><p>pic <img src=\"cid:a\" width=20 height=10></p>"
      "<p><a name=\"end\">the end</a></p>");
  TGatedTextDocument qdoc;
  ui::DocumentToQText(doc, qdoc);
  // The HTML holds eight paragraph-level elements, so the count of 8 also shows that the <br>s
  // inside the second paragraph stay inside its block instead of starting new ones.
  EXPECT_EQ(qdoc.blockCount(), 8);
  // Passing the original's style 0 as the base look is what lets unstyled text come back as style
  // 0, which the loop at the end checks.
  const Document back = ui::QTextToDocument(qdoc, doc.textStyles[0]);
  ASSERT_EQ(back.ParagraphTexts(), doc.ParagraphTexts());
  // Item by item: the same text, look, link target and paragraph (the run
  // boundaries may differ only where the texts say so).
  ASSERT_EQ(back.items.size(), doc.items.size());
  for (size_t i = 0; i < doc.items.size(); ++i) {
    SCOPED_TRACE(i);
    const Item& a = doc.items[i];
    const Item& b = back.items[i];
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.target, a.target);
    EXPECT_EQ(b.anchor, a.anchor);
    EXPECT_EQ(b.newParagraph, a.newParagraph);
    // A negative paraStyle on the way back stands for the default ParaStyle, so it is compared
    // against a default-constructed one instead of being used as an index.
    EXPECT_EQ(b.paraStyle >= 0 ? back.paraStyles[b.paraStyle] : ParaStyle{}, doc.paraStyles[a.paraStyle]);
    // Pictures carry no text style, so only the size from the img attributes (20 by 10) is
    // compared.
    if (a.kind == ItemKind::Picture) {
      EXPECT_EQ(b.width, 20);
      EXPECT_EQ(b.height, 10);
      continue;
    }
    const TextStyle& sa = doc.textStyles[a.style];
    const TextStyle& sb = back.textStyles[b.style];
    // Style indices can differ between the two documents, so looks are compared through SameLook
    // and not by index.
    EXPECT_TRUE(sa.SameLook(sb)) << a.text;
  }
  // Text in the base look comes back in style 0, so the quote pass treats it as normal text.
  for (const Item& item : back.items)
    if (item.text == "see ") {
      EXPECT_EQ(item.style, 0);
    }
}

// The paragraphs of a document as text with their list and cell places.
std::vector<std::string> Places(const Document& doc) {
  std::vector<std::string> out;
  const std::vector<std::string> texts = doc.ParagraphTexts();
  // n walks ParagraphTexts in step with the items that start a paragraph; at() throws if the two
  // counts ever disagree.
  size_t n = 0;
  for (const Item& item : doc.items) {
    if (!item.newParagraph) continue;
    const ParaStyle& p = doc.paraStyles.at(item.paraStyle);
    std::string path;
    for (const CellPlace& c : doc.CellPath(p))
      path += "/" + std::to_string(c.table) + ":" + std::to_string(c.row) + "," + std::to_string(c.column);
    out.push_back(texts.at(n++) + " L" + std::to_string(static_cast<int>(p.list)) + "." + std::to_string(p.listLevel) +
                  " i" + std::to_string(p.leftIndent) + " q" + std::to_string(p.quoteLevel) + " " + path);
  }
  return out;
}

TEST(DocumentAdapter, ListsAndTablesBecomeQtListsAndTablesAndComeBack) {
  EnsureApp();
  const char* cases[] = {
      "<ul><li>x</li><li>y<ul><li>deep</li></ul></li><li>back</li></ul><ol><li>n<li>m</ol><p>after</p>",
      "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td></td></tr></table>",
      "<p>before</p><table><tr><td>out<table><tr><td>in1</td><td>in2</td></tr></table>tail</td><td>x</td></tr></table>"
      "<table><tr><td><table><tr><td>nested first</td></tr></table></td></tr></table><p>end</p>",
      "<table><tr><td><ul><li>i</li><li>j</li></ul></td><td><ol><li>k</li></ol></td></tr></table>",
      "<blockquote type=cite><p>q</p><table><tr><td>quoted</td></tr></table></blockquote>",
  };
  for (const char* html : cases) {
    SCOPED_TRACE(html);
    const Document doc = FromHtml(html);
    TGatedTextDocument qdoc;
    ui::DocumentToQText(doc, qdoc);
    const Document back = ui::QTextToDocument(qdoc, doc.textStyles[0]);
    // Comparing Places checks every paragraph's list, indent, quote and cell place, and comparing
    // tables checks the table descriptions themselves.
    EXPECT_EQ(Places(back), Places(doc));
    EXPECT_EQ(back.tables, doc.tables);
  }
  // In the Qt document they are real tables and lists.
  TGatedTextDocument qdoc;
  ui::DocumentToQText(FromHtml("<ol><li>one<li>two</ol><table><tr><td>a<td>b<tr><td>c</table>"), qdoc);
  // The first block is "one", so the next block is the second list item.
  const QTextBlock second = qdoc.begin().next();
  ASSERT_NE(second.textList(), nullptr);
  EXPECT_EQ(second.textList()->count(), 2);
  // itemText gives the marker the list draws, which is why the block text below holds no number.
  EXPECT_EQ(second.textList()->itemText(second), "2.");
  EXPECT_EQ(second.text(), "two");  // the list draws the number
  // "c" first occurs in the table's third cell, because none of "one", "two", "a" and "b" contains
  // it, so the cursor lands inside the table.
  QTextCursor c(qdoc.findBlock(qdoc.toPlainText().indexOf("c")));
  ASSERT_NE(c.currentTable(), nullptr);
  EXPECT_EQ(c.currentTable()->rows(), 2);
  EXPECT_EQ(c.currentTable()->columns(), 2);
  // An irregular table gets empty cells where rows are short; they are no
  // paragraphs when read back, unless something was typed into them.
  ui::DocumentToQText(FromHtml("<table><tr><td>a<td>b<td>c<tr><td>d</table>"), qdoc);
  EXPECT_EQ(ui::QTextToDocument(qdoc).ParagraphTexts(), (std::vector<std::string>{"a", "b", "c", "d"}));
  QTextCursor padded(qdoc.findBlock(qdoc.toPlainText().indexOf("d")));
  // The first row sets three columns and the second row has only "d", so cells (1,1) and (1,2) are
  // padding; typing into (1,2) turns it into a real paragraph.
  padded.currentTable()->cellAt(1, 2).firstCursorPosition().insertText("typed");
  EXPECT_EQ(ui::QTextToDocument(qdoc).ParagraphTexts(), (std::vector<std::string>{"a", "b", "c", "d", "typed"}));
}

TEST(DocumentAdapter, PartsAreBeginningsOfTheWholeAndACancelStopsTheBuild) {
  EnsureApp();
  std::string html;
  // 2000 paragraphs, each with bold text and a link, give enough items for partial builds to be
  // cut at several points.
  for (int i = 0; i < 2000; ++i)
    html += "<p>line " + std::to_string(i) + " <b>bold</b> <a href=\"https://x.org/" + std::to_string(i) + "\">link</a></p>";
  const Document doc = FromHtml(html);
  TGatedTextDocument whole;
  ASSERT_TRUE(ui::DocumentToQText(doc, whole, doc.items.size(), nullptr));
  QTextDocument same;
  ui::DocumentToQText(doc, same);
  EXPECT_EQ(same.toHtml(), whole.toHtml());
  // Builds of 1 item, 7 items and half the items must each be a strict prefix of the whole text.
  for (size_t count : {size_t{1}, size_t{7}, doc.items.size() / 2}) {
    TGatedTextDocument part;
    ASSERT_TRUE(ui::DocumentToQText(doc, part, count, nullptr));
    EXPECT_TRUE(whole.toPlainText().startsWith(part.toPlainText())) << count;
    EXPECT_LT(part.characterCount(), whole.characterCount());
  }
  // The flag is already set before the call, so the build reports failure and leaves the document
  // empty.
  const std::atomic<bool> cancel{true};
  TGatedTextDocument stopped;
  EXPECT_FALSE(ui::DocumentToQText(doc, stopped, doc.items.size(), &cancel));
  EXPECT_TRUE(stopped.isEmpty());
}

TEST(DocumentAdapter, PicturesComeOnlyThroughTheGate) {
  EnsureApp();
  const std::string png = PngBytes();
  size_t partAsked = 0, retrieverAsked = 0;
  TMailResourceGate gate;
  gate.MailPart = [&](std::string_view id) -> std::optional<std::string> {
    ++partAsked;
    if (id == "logo") return png;
    return std::nullopt;
  };
  gate.Retriever = [&](std::string_view) -> std::optional<std::string> {
    ++retrieverAsked;
    return png;
  };
  const Document doc = FromHtml("<img src=\"cid:logo\"><img src=\"cid:none\"><img src=\"http://h/x.png\">");
  {
    TGatedTextDocument qdoc(&gate);
    ui::DocumentToQText(doc, qdoc);
    Layout(qdoc);
  }
  EXPECT_EQ(retrieverAsked, 0u);  // server pictures not allowed yet
  EXPECT_EQ(gate.RemoteFetches(), 0u);
  // Both cid pictures reach MailPart, but only "logo" gets bytes back, so one picture is served.
  EXPECT_EQ(partAsked, 2u);
  EXPECT_EQ(gate.Served(), 1u);

  // In the second pass "logo" is served again and the remote picture is served through the
  // retriever, while "cid:none" still gets nothing: 1 + 2 = 3 served in all.
  gate.AllowRemote = true;
  TGatedTextDocument qdoc(&gate);
  ui::DocumentToQText(doc, qdoc);
  Layout(qdoc);
  EXPECT_EQ(retrieverAsked, 1u);
  EXPECT_EQ(gate.Served(), 3u);
  // The served bytes are decoded into the document's resource, so the shown image has PngBytes'
  // 4×3 size.
  const QImage shown = qdoc.resource(QTextDocument::ImageResource, QUrl("http://h/x.png")).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(4, 3));
}

TEST(DocumentAdapter, QtsOwnHtmlReaderLoadsNothingFromDisk) {
  EnsureApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picture = dir.filePath("secret.png");
  // The files really exist, so a null image below proves the document refused them rather than
  // failing to find them.
  QImage(2, 2, QImage::Format_RGB32).save(picture, "PNG");
  const QString css = dir.filePath("s.css");
  {
    QFile f(css);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("p { color: red }");
  }
  const QUrl pictureUrl = QUrl::fromLocalFile(picture);
  TMailResourceGate gate;
  TGatedTextDocument qdoc(&gate);
  // Tries an absolute file URL, a relative path that only the base URL set next could resolve, and
  // a linked stylesheet.
  qdoc.setHtml("<html><head><link rel=stylesheet href=\"" + QUrl::fromLocalFile(css).toString() +
               "\"></head><body><p>x<img src=\"" + pictureUrl.toString() + "\"><img src=\"secret.png\"></p></body></html>");
  qdoc.setBaseUrl(QUrl::fromLocalFile(dir.path() + "/"));
  Layout(qdoc);
  EXPECT_EQ(gate.Served(), 0u);
  // Both the absolute and the relative form must stay without an image.
  EXPECT_TRUE(qdoc.resource(QTextDocument::ImageResource, pictureUrl).value<QImage>().isNull());
  EXPECT_TRUE(qdoc.resource(QTextDocument::ImageResource, QUrl("secret.png")).value<QImage>().isNull());
}

TEST(DocumentAdapter, CorpusHtmlBodiesRequestNothing) {
  // The test skips when the shared corpora are missing instead of failing.
  if (!velmor::testing::CorpusPresent()) GTEST_SKIP() << "the shared corpora (../shared/corpora) are absent";
  EnsureApp();
  size_t html = 0;
  for (const auto& body : velmor::testing::CorpusBodies()) {
    if (body.format != FormatHtml) continue;
    SCOPED_TRACE(body.path);
    ++html;
    size_t fetched = 0;
    // The retriever only counts calls; with no mail parts and remote pictures off, no body may
    // reach it or get anything served.
    TMailResourceGate gate;  // no mail parts given, server pictures not allowed
    gate.Retriever = [&](std::string_view) -> std::optional<std::string> {
      ++fetched;
      return std::nullopt;
    };
    const Document doc = FromHtml(body.text);
    TGatedTextDocument qdoc(&gate);
    ui::DocumentToQText(doc, qdoc);
    Layout(qdoc);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(gate.Served(), 0u);
    // Each corpus body must also survive the round trip with its paragraph texts unchanged.
    EXPECT_EQ(ui::QTextToDocument(qdoc, doc.textStyles[0]).ParagraphTexts(), doc.ParagraphTexts());
  }
  // At least one HTML body must have been checked, so the test cannot pass on a corpus without
  // any.
  EXPECT_GT(html, 0u);
}
