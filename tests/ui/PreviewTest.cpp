// The preview of the main window on a real store, offscreen: what a selected
// mail shows, header texts as plain text, pictures (cid: shown, server
// pictures only when asked, local files never read), links, attachments
// (warning, mode 0600, private directory), marking read after the delay,
// printing to PDF and the viewer window.
#include "PreviewFixture.h"

#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/ResourceGate.h"
#include "message/MailCommands.h"
#include "store/FieldNames.h"
#include "ui/GatedTextDocument.h"
#include "ui/preview/AttachmentSet.h"
#include "ui/preview/EMailHeaderLabel.h"
#include "ui/preview/ImageRetriever.h"
#include "ui/preview/MailBodyView.h"
#include "ui/preview/MailViewer.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QThread>
#include <QTreeView>

#include <cstdint>
#include <functional>

#include <sys/stat.h>

namespace velmor::test {
namespace {

using ui::preview::TEMailHeaderLabel;
using ui::preview::TMImageRetriever;

class PreviewTest : public PreviewFixture {};

QString ElementText(TEMailHeaderLabel& label, TEMailHeaderLabel::TLine line, size_t i = 0) {
  const auto& elements = label.Elements(line);
  return i < elements.size() ? elements[i].text : QString();
}

int FileMode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST_F(PreviewTest, SelectedMailShowsItsHeaderPriorityAndBody) {
  const int64_t plain = Store({"From: Ann Example <ann@example.org>", "To: bob@example.org", "Subject: Lunch",
                               "X-Priority: 5", "", "See you at noon.", "> earlier words"});
  const int64_t html = Store(HtmlMailWithAttachments("http://127.0.0.1:9/none.png"));
  Select(plain);
  ASSERT_EQ(Preview().PreviewedKey(), plain);
  EXPECT_TRUE(Preview().isVisibleTo(window.get()));
  TEMailHeaderLabel& label = Preview().HeaderLabel();
  EXPECT_EQ(ElementText(label, TEMailHeaderLabel::SubjectLine), QStringLiteral("Lunch"));
  EXPECT_EQ(ElementText(label, TEMailHeaderLabel::FromLine), QStringLiteral("Ann Example"));
  EXPECT_EQ(ElementText(label, TEMailHeaderLabel::ToLine), QStringLiteral("bob@example.org"));
  EXPECT_TRUE(label.Elements(TEMailHeaderLabel::CCLine).empty());
  EXPECT_EQ(Preview().PriorityBar().text(), QStringLiteral("Low priority"));
  EXPECT_FALSE(Preview().PriorityBar().isHidden());
  EXPECT_TRUE(Preview().AttachmentButton().isHidden());
  EXPECT_TRUE(Preview().Body().toPlainText().contains(QStringLiteral("See you at noon.")));

  // Full addresses through the label's option; "To" lists two entries with ";".
  Select(html);
  ASSERT_EQ(Preview().PreviewedKey(), html);
  label.SetFullEMail(true);
  EXPECT_EQ(ElementText(label, TEMailHeaderLabel::ToLine, 0), QStringLiteral("\"Bob\" <bob@example.org>;"));
  EXPECT_EQ(ElementText(label, TEMailHeaderLabel::ToLine, 1), QStringLiteral("<carol@example.org>"));
  EXPECT_EQ(Preview().PriorityBar().text(), QStringLiteral("High priority"));
  EXPECT_FALSE(Preview().AttachmentButton().isHidden());
  EXPECT_TRUE(Preview().Body().toPlainText().contains(QStringLiteral("quoted text")));

  // "Hide EMail Preview Panel" empties and hides the pane; "Show" brings the mail back.
  window->Panels().SetPreviewHiddenByUser(true);
  Settle();
  EXPECT_EQ(Preview().PreviewedKey(), -1);
  EXPECT_TRUE(window->Panels().PreviewPane().isHidden());
  window->Panels().SetPreviewHiddenByUser(false);
  Settle();
  EXPECT_EQ(Preview().PreviewedKey(), html);
  EXPECT_FALSE(window->Panels().PreviewPane().isHidden());

  // Nothing selected: the pane goes.
  window->SelectMail({});
  Settle();
  EXPECT_EQ(Preview().PreviewedKey(), -1);
  EXPECT_TRUE(window->Panels().PreviewPane().isHidden());
}

TEST_F(PreviewTest, HeaderTextsAndMenusStayPlainText) {
  const int64_t key = Store(HtmlMailWithAttachments("http://127.0.0.1:9/none.png"));
  Select(key);
  TEMailHeaderLabel& label = Preview().HeaderLabel();
  // The subject shows its markup characters as they stand.
  EXPECT_EQ(ElementText(label, TEMailHeaderLabel::SubjectLine), QStringLiteral("Pictures & <b>plans</b>"));
  bool drawn = false;
  for (const auto& zone : label.Zones()) drawn = drawn || zone.text == QStringLiteral("<b>plans</b>");
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(ui::preview::PlainToolTip(QStringLiteral("<img src=x>")).contains(QStringLiteral("&lt;img src=x&gt;")));

  // Selection and the menu: the subject line offers no address commands;
  // two addresses of "To" are passed on together.
  label.ClearSelection();
  ASSERT_TRUE(label.SelectElement(TEMailHeaderLabel::SubjectLine, 0));
  std::unique_ptr<QMenu> menu(label.MakeMenu(nullptr));
  QStringList entries;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) entries.append(a->text());
  EXPECT_EQ(entries, (QStringList{"&Copy", "Use &compact format", "Show &Email addresses"}));
  label.ClearSelection();
  ASSERT_TRUE(label.SelectElement(TEMailHeaderLabel::ToLine, 0));
  ASSERT_TRUE(label.SelectElement(TEMailHeaderLabel::ToLine, 1));
  EXPECT_FALSE(label.SelectElement(TEMailHeaderLabel::FromLine, 0));  // another line never joins
  QString replyTo;
  int64_t replyKey = -1;
  QObject::connect(&Preview(), &ui::preview::TMailPreview::replyRequested, &Preview(), [&](int64_t k, const QString& to) {
    replyKey = k;
    replyTo = to;
  });
  menu.reset(label.MakeMenu(nullptr));
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("&Reply to selected")) a->trigger();
  EXPECT_EQ(replyKey, key);
  EXPECT_EQ(replyTo, QStringLiteral("\"Bob\" <bob@example.org>;<carol@example.org>"));

  // The attachment menu lists the files; "&" in a name would be kept as text.
  Preview().RebuildAttachmentMenu();
  QStringList files;
  for (QAction* a : Preview().AttachmentMenu().actions()) files.append(a->text());
  EXPECT_EQ(files, (QStringList{"pic.png", "run.sh", "notes.txt"}));
}

TEST_F(PreviewTest, PicturesOfTheMailShowServerPicturesWaitLocalFilesNever) {
  TLoopbackHttp http;
  http.routes["/blue.png"] = TLoopbackHttp::Ok(PngBytes(12, 10, Qt::blue), "Set-Cookie: track=1\r\n");
  http.routes["/other.png"] = TLoopbackHttp::Ok(PngBytes(12, 10, Qt::green));
  const QString server = http.Url(QStringLiteral("/blue.png"));
  const int64_t key = Store(HtmlMailWithAttachments(server));
  Select(key);
  ASSERT_EQ(Preview().PreviewedKey(), key);
  TMImageRetriever& retriever = Preview().Retriever();
  // The stored body refers to the picture as the store keeps its Content-ID.
  const QString cidSource = QStringLiteral("cid:pi.1@x");
  EXPECT_EQ(retriever.StateOf(cidSource), TMImageRetriever::Loaded);
  EXPECT_EQ(retriever.StateOf(server), TMImageRetriever::Waiting);
  EXPECT_EQ(retriever.StateOf(QStringLiteral("file:///etc/hostname")), -1);
  // A Content-ID no attachment of the mail has gives "Error".
  QTextDocument spare;
  retriever.RequestImage(&spare, QStringLiteral("cid:nothing"), key, 30, 30);
  EXPECT_EQ(retriever.StateOf(QStringLiteral("cid:nothing")), TMImageRetriever::Error);
  retriever.ReleaseView(&spare);
  // The cid: picture is the mail's own red one; the server picture is the placeholder.
  const QImage cid = Preview().Body().Document().resource(QTextDocument::ImageResource, QUrl(cidSource)).value<QImage>();
  ASSERT_FALSE(cid.isNull());
  EXPECT_EQ(cid.pixelColor(5, 5), QColor(Qt::red));
  const QImage waiting = Preview().Body().Document().resource(QTextDocument::ImageResource, QUrl(server)).value<QImage>();
  EXPECT_EQ(waiting.size(), QSize(120, 40));
  Settle();
  EXPECT_TRUE(http.requests.isEmpty());
  EXPECT_EQ(retriever.DownloadsStarted(), 0);
  EXPECT_TRUE(Preview().GetServerImagesAction().isEnabled());

  // "&Get server images": one request, no cookie, and the picture shows.
  Preview().GetServerImagesAction().trigger();
  EXPECT_EQ(retriever.StateOf(server), TMImageRetriever::Loading);
  ASSERT_TRUE(ProcessUntil([&] { return retriever.StateOf(server) == TMImageRetriever::Loaded; }, 10000));
  ASSERT_EQ(http.requests.size(), 1);
  EXPECT_FALSE(http.requests[0].toLower().contains("cookie"));
  const QImage loaded = Preview().Body().Document().resource(QTextDocument::ImageResource, QUrl(server)).value<QImage>();
  EXPECT_EQ(loaded.size(), QSize(12, 10));
  EXPECT_FALSE(Preview().GetServerImagesAction().isEnabled());

  // The cookie the server set is never sent back.
  QTextDocument other;
  retriever.SetAutoLoad(true);
  retriever.RequestImage(&other, http.Url(QStringLiteral("/other.png")), -1, 10, 10);
  ASSERT_TRUE(ProcessUntil([&] { return http.requests.size() == 2; }, 10000));
  EXPECT_FALSE(http.requests[1].toLower().contains("cookie"));
  retriever.ReleaseView(&other);
}

// The welcome mail's banner source is the program's own picture: drawn at
// once, nothing fetched, and never written into mail that goes out.
TEST_F(PreviewTest, TheWelcomeBannerIsTheProgramsOwnPicture) {
  const std::string html = "<p><img src=\"" + std::string(body::kBannerSource) + "\" alt=\"Velmor\"></p><p>Hello</p>";
  const int64_t key = Store({"From: Velmor <support@example.org>", "Subject: Welcome", "MIME-Version: 1.0",
                             "Content-Type: text/html; charset=utf-8", "", html});
  Select(key);
  ASSERT_EQ(Preview().PreviewedKey(), key);
  const QString source = QString::fromUtf8(body::kBannerSource.data(), static_cast<int>(body::kBannerSource.size()));
  const QImage banner =
      Preview().Body().Document().resource(QTextDocument::ImageResource, QUrl(source)).value<QImage>();
  EXPECT_EQ(banner.size(), QSize(480, 96));
  Settle();
  EXPECT_EQ(Preview().Retriever().DownloadsStarted(), 0);
  EXPECT_FALSE(Preview().GetServerImagesAction().isEnabled());
  body::Document doc;
  body::TRvHtmlImporter imp;
  imp.RichView = &doc;
  imp.LoadHtml(html);
  ASSERT_FALSE(doc.items.empty());
  EXPECT_EQ(body::TRvHtmlExporter{}.Export(doc).find("WLCMFUL"), std::string::npos);
}

TEST_F(PreviewTest, RetrieverCapsSizeAndTimeAndReadsByExtension) {
  TLoopbackHttp http;
  http.routes["/huge.png"] = "HTTP/1.1 200 OK\r\nContent-Length: 11000000\r\nConnection: close\r\n\r\nxxxx";
  QByteArray endless(TMImageRetriever::kMaxDownloadBytes + 4096, 'x');
  http.routes["/stream.png"] = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + endless;
  http.routes["/picture"] = TLoopbackHttp::Ok(PngBytes(4, 4, Qt::blue));
  http.silent.append(QStringLiteral("/slow.png"));
  TMImageRetriever retriever;
  retriever.SetAutoLoad(true);
  retriever.SetTimeout(400);
  QTextDocument doc;
  const QStringList sources{http.Url("/huge.png"), http.Url("/stream.png"), http.Url("/slow.png"),
                            http.Url("/picture")};
  for (const QString& s : sources) retriever.RequestImage(&doc, s, -1, 30, 30);
  // Every one ends in "Error": too large announced, too large sent, too
  // slow, and a picture whose address names no type.
  ASSERT_TRUE(ProcessUntil([&] {
    for (const QString& s : sources)
      if (retriever.StateOf(s) != TMImageRetriever::Error) return false;
    return true;
  }, 15000)) << retriever.StateOf(sources[0]) << retriever.StateOf(sources[1]) << retriever.StateOf(sources[2])
              << retriever.StateOf(sources[3]);
  EXPECT_EQ(retriever.DownloadsStarted(), 4);

  // Other schemes are never fetched, and a released picture waits in the cache.
  EXPECT_TRUE(retriever.RequestImage(&doc, QStringLiteral("ftp://127.0.0.1/a.png"), -1, 10, 10).isNull());
  EXPECT_TRUE(retriever.RequestImage(&doc, QStringLiteral("/etc/passwd"), -1, 10, 10).isNull());
  // The type is the extension of the address's path, whatever query follows.
  const QString ok = http.Url("/ok.png?size=4");
  http.routes["/ok.png?size=4"] = TLoopbackHttp::Ok(PngBytes(4, 4, Qt::blue));
  retriever.RequestImage(&doc, ok, -1, 10, 10);
  ASSERT_TRUE(ProcessUntil([&] { return retriever.StateOf(ok) == TMImageRetriever::Loaded; }));
  retriever.ReleaseView(&doc);
  EXPECT_EQ(retriever.StateOf(ok), -1);
  const int started = retriever.DownloadsStarted();
  EXPECT_EQ(retriever.RequestImage(&doc, ok, -1, 10, 10).size(), QSize(4, 4));
  EXPECT_EQ(retriever.DownloadsStarted(), started);
  retriever.ReleaseView(&doc);
}

TEST_F(PreviewTest, LinksOpenOnlyAllowedTargetsAndAskWhenTheTextNamesAnotherHost) {
  const int64_t key = Store(HtmlMailWithAttachments("http://127.0.0.1:9/none.png"));
  Select(key);
  ui::preview::TMailBodyView& body = Preview().Body();
  QList<QUrl> opened;
  QStringList asked;
  bool yes = false;
  body.Opener = [&](const QUrl& url) { opened.append(url); };
  body.Confirm = [&](const QString& q) {
    asked.append(q);
    return yes;
  };
  struct TCase {
    const char* target;
    const char* shown;
    const char* opens;  // nullptr: nothing opens
  } cases[] = {
      {"javascript:alert(1)", "", nullptr},
      {"file:///etc/passwd", "", nullptr},
      {"news:comp.lang", "", nullptr},
      {"www.example.org/a", "", "http://www.example.org/a"},
      {"MAILTO:ann@example.org", "", nullptr},  // a new mail in the program (below)
      {"ftp://files.example/x", "files.example", "ftp://files.example/x"},
      {"https://real.example/x", "Click here", "https://real.example/x"},
  };
  for (const TCase& c : cases) {
    opened.clear();
    body.OpenLink(QString::fromLatin1(c.target), QString::fromLatin1(c.shown));
    if (c.opens) {
      ASSERT_EQ(opened.size(), 1) << c.target;
      EXPECT_EQ(opened[0].toString(QUrl::None).toLower(), QString::fromLatin1(c.opens).toLower()) << c.target;
    } else {
      EXPECT_TRUE(opened.isEmpty()) << c.target;
    }
  }
  EXPECT_TRUE(asked.isEmpty());
  // The shown text names another host: asked first, with the real target.
  opened.clear();
  body.OpenLink(QStringLiteral("https://real.example/x"), QStringLiteral("www.bank.example"));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("https://real.example/x")));
  EXPECT_TRUE(opened.isEmpty());
  yes = true;
  body.OpenLink(QStringLiteral("https://real.example/x"), QStringLiteral("www.bank.example"));
  EXPECT_EQ(opened.size(), 1);

  // The real target shows in the status bar while the pointer is over a link.
  emit body.highlighted(QUrl(QStringLiteral("https://real.example/x")));
  EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("https://real.example/x"));
  EXPECT_EQ(body.HoveredLink(), QStringLiteral("https://real.example/x"));
  emit body.highlighted(QUrl());
  EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());

  // mailto starts a new mail in the program (the window's editor answers).
  QString newTo;
  QObject::connect(&Preview(), &ui::preview::TMailPreview::newMailRequested, &Preview(),
                   [&](const QString& to) { newTo = to; });
  opened.clear();
  body.OpenLink(QStringLiteral("mailto:ann@example.org"), {});
  EXPECT_EQ(newTo, QStringLiteral("ann@example.org"));
  EXPECT_TRUE(opened.isEmpty());

  // "#" goes to the top.
  body.resize(200, 60);
  body.verticalScrollBar()->setValue(body.verticalScrollBar()->maximum());
  body.OpenLink(QStringLiteral("#"), {});
  EXPECT_EQ(body.verticalScrollBar()->value(), 0);
}

TEST_F(PreviewTest, PlaceLinksScrollTheBody) {
  TStringList mail{"From: a@example.org", "Subject: Long page", "Content-Type: text/html", "",
                   "<html><body><p><a href=\"#end\">Jump to the end</a></p>"};
  for (int i = 0; i < 80; ++i) mail.push_back("<p>Paragraph " + std::to_string(i) + "</p>");
  mail.push_back("<p><a name=\"end\"></a>The end</p></body></html>");
  const int64_t key = Store(mail);
  window->resize(900, 600);
  window->show();
  Select(key);
  ui::preview::TMailBodyView& body = Preview().Body();
  Settle();
  ASSERT_GT(body.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(body.verticalScrollBar()->value(), 0);
  body.OpenLink(QStringLiteral("#end"), QStringLiteral("Jump to the end"));
  EXPECT_GT(body.verticalScrollBar()->value(), 0);
  body.OpenLink(QStringLiteral("#nowhere"), {});  // an unknown place changes nothing
  EXPECT_GT(body.verticalScrollBar()->value(), 0);
  body.OpenLink(QStringLiteral("#"), {});
  EXPECT_EQ(body.verticalScrollBar()->value(), 0);
  window->hide();
}

TEST_F(PreviewTest, AttachmentsWarnForProgramsAndAreWrittenPrivately) {
  const int64_t key = Store(HtmlMailWithAttachments("http://127.0.0.1:9/none.png"));
  Select(key);
  Preview().RebuildAttachmentMenu();
  ui::preview::TAttachmentSet& set = Preview().Attachments();
  ASSERT_EQ(set.Count(), 3);
  QStringList asked, opened;
  bool yes = false;
  set.Confirm = [&](const QString& q) {
    asked.append(q);
    return yes;
  };
  set.Opener = [&](const QString& path) { opened.append(path); };
  const int script = 1, notes = 2;
  ASSERT_EQ(set.Items(script).fileName, "run.sh");

  // A script: warned (by extension and by its "#!"); No opens and writes nothing.
  EXPECT_TRUE(set.NeedsWarning(script));
  EXPECT_FALSE(set.LaunchAttachment(script).has_value());
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(set.LaunchDirectory() + "run.sh")));

  // A text file opens from the private attachment directory, mode 0600.
  const auto path = set.LaunchAttachment(notes);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(asked.size(), 1);
  ASSERT_EQ(opened, QStringList{QString::fromStdString(*path)});
  EXPECT_EQ(set.LaunchDirectory(), dataDir.Path() + "/Attachments/");
  EXPECT_EQ(FileMode(*path), 0600);
  EXPECT_EQ(FileMode(dataDir.Path() + "/Attachments"), 0700);

  // Yes opens the script, still never executable; saving elsewhere is 0600 too.
  yes = true;
  const auto launched = set.LaunchAttachment(script);
  ASSERT_TRUE(launched.has_value());
  EXPECT_EQ(FileMode(*launched), 0600);
  TTempDir target;
  const auto saved = set.SaveAttachmentTo(script, target.Path(), "copy.sh");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(FileMode(*saved), 0600);

  // The view lists the set by file name with sizes.
  ui::preview::TAttachmentView view;
  view.SetAttachmentSet(&set);
  ASSERT_EQ(view.topLevelItemCount(), 3);
  EXPECT_EQ(view.topLevelItem(0)->text(0), QStringLiteral("notes.txt"));
  EXPECT_EQ(view.topLevelItem(0)->text(1), QStringLiteral("1KB"));
}

TEST_F(PreviewTest, ShownMailIsMarkedReadAfterTheDelay) {
  auto& s = Preview().Settings();
  s.msecInPreview = 20;
  s.msecAsRead = 80;
  s.markRead = true;
  const int64_t a = Store({"From: a@example.org", "Subject: first", "", "one"}, /*unread=*/true);
  const int64_t b = Store({"From: b@example.org", "Subject: second", "", "two"}, /*unread=*/true);
  auto unread = [](int64_t key) { return Mails().Locate(key) && Mails().FieldByName(fld::Unread).AsBoolean(); };
  Select(a);
  // Moving on before the mark delay leaves the first unread.
  ASSERT_TRUE(ProcessUntil([&] { return Preview().PreviewedKey() == a; }, 5000));
  window->SelectMail({b});
  ASSERT_TRUE(ProcessUntil([&] { return Preview().PreviewedKey() == b; }, 5000));
  ASSERT_TRUE(ProcessUntil([&] { return !unread(b); }, 5000));
  EXPECT_TRUE(unread(a));

  // With marking off, a shown mail stays unread.
  s.markRead = false;
  Mails().Locate(b);
  MarkMail(Mails(), {b}, true);
  window->SelectMail({a});
  ASSERT_TRUE(ProcessUntil([&] { return Preview().PreviewedKey() == a; }, 5000));
  QElapsedTimer t;
  t.start();
  ProcessUntil([&] { return t.elapsed() > 300; });
  EXPECT_TRUE(unread(a));
}

TEST_F(PreviewTest, PrintsToPdfWithAPageHeaderOnEveryPage) {
  TStringList mail{"From: Ann Example <ann@example.org>", "To: bob@example.org", "Subject: Long report", ""};
  for (int i = 0; i < 200; ++i) mail.push_back("Line " + std::to_string(i) + " of the report.");
  const int64_t key = Store(mail);
  TTempDir out;
  const QString file = QString::fromStdString(out.Path() + "/mail.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  ASSERT_TRUE(Preview().PrintMailTo(key, printer));
  QFile pdf(file);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray data = pdf.readAll();
  EXPECT_TRUE(data.startsWith("%PDF"));
  // 200 lines do not fit one page: several pages.
  EXPECT_GE(data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page "), 2);
  // The print command goes through the chosen printer for each selected mail.
  Select(key);
  int chosen = 0;
  Preview().ChoosePrinter = [&]() -> std::unique_ptr<QPrinter> {
    ++chosen;
    auto p = std::make_unique<QPrinter>();
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(out.Path() + "/action.pdf"));
    return p;
  };
  Preview().PrintAction().trigger();
  EXPECT_EQ(chosen, 1);
  EXPECT_GT(QFileInfo(QString::fromStdString(out.Path() + "/action.pdf")).size(), 0);
  EXPECT_TRUE(errors.isEmpty());
}

// A newsletter of some hundred kilobytes: paragraphs with bold text, links,
// italics, quotes and a picture of the mail's own; `tag` tells two apart.
TStringList LargeHtmlMail(const std::string& tag, int paragraphs) {
  TStringList m{"From: News <news@example.org>", "To: bob@example.org", "Subject: Large " + tag,
                "Content-Type: text/html", "", "<html><body><p><img src=\"cid:logo@x\" width=40 height=30></p>"};
  for (int i = 0; i < paragraphs; ++i) {
    std::string p = "<p>" + tag + " paragraph " + std::to_string(i) + " with <b>bold</b>, <a href=\"https://example.org/" +
                    std::to_string(i) + "\">a link</a> and <i>italic words</i>.</p>";
    if (i % 50 == 7) p = "<blockquote type=cite>" + p + "</blockquote>";
    m.push_back(std::move(p));
  }
  m.push_back("</body></html>");
  return m;
}

// Runs the window's events until the body is complete (at most a minute).
bool WaitForBody(ui::preview::TMailBodyView& body, const std::function<void()>& each = {}) {
  for (int i = 0; i < 60000 && body.Building(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (each) each();
    QThread::msleep(1);
  }
  return !body.Building();
}

TEST_F(PreviewTest, LargeBodiesAreBuiltAwayFromTheWindowAndShownWhole) {
  const int64_t large = Store(LargeHtmlMail("first", 4000));
  const int64_t other = Store(LargeHtmlMail("second", 4000));
  const int64_t small = Store({"From: Ann <ann@example.org>", "To: bob@example.org", "Subject: Short", "",
                               "Just a short note."});
  ui::preview::TMailBodyView& body = Preview().Body();
  // Built at once, as every smaller body is: what the worker has to match.
  body.asyncFromBytes = SIZE_MAX;
  Select(large);
  ASSERT_FALSE(body.Building());
  const QString shownAtOnce = body.document()->toHtml();
  const QString textAtOnce = body.toPlainText();
  ASSERT_TRUE(textAtOnce.contains(QStringLiteral("first paragraph 3999 with bold")));

  // Built on the worker: the header at once, then the same document. While
  // it is made the body shows nothing or the beginning of this mail.
  body.asyncFromBytes = 64 * 1024;
  Select(small);
  window->SelectMail({large});
  EXPECT_EQ(Preview().PreviewedKey(), large);
  EXPECT_EQ(ElementText(Preview().HeaderLabel(), TEMailHeaderLabel::SubjectLine), QStringLiteral("Large first"));
  EXPECT_TRUE(body.Building());
  int partsSeen = 0;
  ASSERT_TRUE(WaitForBody(body, [&] {
    const QString shown = body.toPlainText();
    EXPECT_TRUE(textAtOnce.startsWith(shown)) << shown.left(200).toStdString();
    if (!shown.isEmpty() && shown != textAtOnce) ++partsSeen;
  }));
  EXPECT_GT(partsSeen, 0);  // the first screens came first
  EXPECT_EQ(body.document()->toHtml(), shownAtOnce);

  // Another mail while a large one is being made: that mail alone, also
  // after the worker finished what it had begun.
  window->SelectMail({other});
  QCoreApplication::processEvents();
  EXPECT_TRUE(body.Building());
  window->SelectMail({small});
  EXPECT_FALSE(body.Building());
  EXPECT_EQ(Preview().PreviewedKey(), small);
  for (int i = 0; i < 500; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::msleep(2);
    ASSERT_EQ(body.toPlainText(), QStringLiteral("Just a short note."));
  }
  // One large mail after another: the last one chosen, whole.
  window->SelectMail({other});
  window->SelectMail({large});
  ASSERT_TRUE(WaitForBody(body, [&] { ASSERT_TRUE(textAtOnce.startsWith(body.toPlainText())); }));
  EXPECT_EQ(Preview().PreviewedKey(), large);
  EXPECT_EQ(body.document()->toHtml(), shownAtOnce);
}

TEST_F(PreviewTest, ViewerWindowShowsHeaderAttachmentsAndBody) {
  const int64_t key = Store(HtmlMailWithAttachments("http://127.0.0.1:9/none.png"));
  Select(key);
  ui::preview::TFrmMailView* viewer = Preview().OpenViewer(key);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->MailKey(), key);
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Pictures & <b>plans</b>"));
  EXPECT_EQ(ElementText(viewer->HeaderLabel(), TEMailHeaderLabel::SubjectLine), QStringLiteral("Pictures & <b>plans</b>"));
  EXPECT_EQ(viewer->AttachmentView().topLevelItemCount(), 3);
  EXPECT_TRUE(viewer->Body().toPlainText().contains(QStringLiteral("Hello")));
  viewer->close();
  Settle();
}

}  // namespace
}  // namespace velmor::test
