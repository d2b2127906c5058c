// Body conversion speed: the bodies of 10 000 generated mails (plain, flowed
// with quotes, enriched, HTML) read into the document model and written back
// in their format, in mails per second; then one 5 MB HTML body read by the
// HTML reader against QTextDocument::setHtml of the same text in the same
// run.
//
// bench_body_convert [MAILS]   (default 10000)
#include <QGuiApplication>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "body/EnrichedExporter.h"
#include "body/EnrichedImporter.h"
#include "body/HtmlExporter.h"
#include "body/HtmlImporter.h"
#include "body/QuoteStyles.h"
#include "body/TextExporter.h"
#include "body/TextImporter.h"

using namespace velmor::body;
using Clock = std::chrono::steady_clock;

namespace {

// KindCount must stay last: it sizes the per-kind arrays in main and drives the rotation i %
// KindCount. kKindNames has to list the names in this same order.
enum Kind { Plain, Flowed, Enriched, Html, KindCount };
const char* const kKindNames[] = {"plain", "flowed", "enriched", "html"};

// Every body comes from one mt19937 engine, drawn in call order. A fixed seed therefore yields the
// same bodies in the same order on every run, so timings stay comparable.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Joins n words with single spaces. After about one word in 40 (rng() % 40 == 0) it appends a
  // link, so equal n can give different lengths.
  std::string Words(int n) {
    static const char* const kWords[] = {"the", "meeting", "is", "moved", "to", "Thursday", "please", "send",
                                         "report", "before", "noon", "thanks", "and", "regards", "project",
                                         "budget", "review", "with", "a", "new", "draft", "attached"};
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += kWords[rng_() % std::size(kWords)];
      if (rng_() % 40 == 0) out += " http://example.org/p/" + std::to_string(rng_() % 1000);
    }
    return out;
  }

  // Returns 0..n-1 by modulo, so n must be positive.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string Mail(Kind kind) {
    std::string out;
    // Pick(8) gives 0..7, so a body has 3 to 10 paragraphs.
    const int paragraphs = 3 + Pick(8);
    switch (kind) {
      case Plain:
        for (int p = 0; p < paragraphs; ++p) {
          // The quote depth is 0 to 2 '>' characters with no following space. Each paragraph is
          // three lines of ten words plus a blank line.
          const std::string prefix(Pick(3), '>');
          for (int l = 0; l < 3; ++l) out += prefix + Words(10) + "\r\n";
          out += "\r\n";
        }
        break;
      case Flowed:
        for (int p = 0; p < paragraphs; ++p) {
          const std::string prefix(Pick(4), '>');
          const std::string sep = prefix.empty() ? "" : " ";
          // The first three lines end in a space, the format=flowed soft break, so the four lines
          // read as one paragraph. A quoted prefix gets a space before the text.
          for (int l = 0; l < 4; ++l) out += prefix + sep + Words(10) + (l < 3 ? " \r\n" : "\r\n");
          out += prefix + "\r\n";
        }
        break;
      case Enriched:
        for (int p = 0; p < paragraphs; ++p) {
          out += "<bold>" + Words(3) + "</bold> " + Words(12) + " <italic>" + Words(4) + "</italic>\r\n";
          // In text/enriched, "<<" stands for a literal "<", so "<<not a tag>" exercises the
          // escape rather than a tag.
          out += "<color><param>red</param>" + Words(6) + "</color> <<not a tag> " + Words(8) + "\r\n\r\n";
        }
        break;
      case Html:
        out += "<html><head><style>p{margin:0}</style></head><body><table width=600><tr><td>";
        for (int p = 0; p < paragraphs; ++p) {
          out += "<p style=\"font-family:Arial;font-size:10pt\">" + Words(15) + " <b>" + Words(3) + "</b> <a href=\"https://example.org/" +
                 std::to_string(p) + "\">" + Words(2) + "</a> <font color=\"#336699\">" + Words(5) + "</font></p>";
          // A cited blockquote follows paragraphs 0, 3, 6, 9, and a cid image follows paragraphs
          // 0, 4, 8.
          if (p % 3 == 0) out += "<blockquote type=cite><div>" + Words(20) + "<br>" + Words(10) + "</div></blockquote>";
          if (p % 4 == 0) out += "<img src=\"cid:part" + std::to_string(p) + "\" width=100 height=50>";
        }
        out += "</td></tr></table></body></html>";
        break;
      default:
        break;
    }
    return out;
  }

  // An HTML body of at least `bytes` bytes, in the shape of a long newsletter.
  std::string LargeHtml(size_t bytes) {
    std::string out = "<html><head><style>p{color:red}</style></head><body>";
    // The loop stops only once the size reaches bytes. The result can therefore exceed bytes by
    // one block plus the closing tags.
    for (int i = 0; out.size() < bytes; ++i) {
      out += "<div><p style=\"font-family:Arial\">" + Words(30) + " <b>bold " + std::to_string(i) +
             "</b> <i>it</i> <a href=\"http://example.com/" + std::to_string(i) + "\">link</a> <font color=\"#123456\">c</font></p>";
      if (i % 10 == 0) out += "<table><tr><td>cell</td><td>x</td></tr></table><blockquote>quoted " + Words(20) + "</blockquote>";
      out += "</div>";
    }
    return out + "</body></html>";
  }

 private:
  std::mt19937 rng_;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Reads a body into a document as the preview does and writes it back as the
// editor saves it; returns the written size (so nothing is optimised away).
size_t RoundTrip(Kind kind, const std::string& text) {
  Document doc;
  switch (kind) {
    case Plain:
    case Flowed: {
      TRvTextImporter imp;
      imp.RichView = &doc;
      imp.ColorizeQuotes = true;
      if (kind == Flowed) imp.LoadFlowed(text);
      else imp.LoadText(text);
      return TRvTextExporter{}.Export(doc).size();
    }
    case Enriched: {
      TRvTextEnrichedImporter imp;
      imp.RichView = &doc;
      imp.LoadEnriched(text);
      ApplyQuoteStyles(doc, false, true, 0);
      ResetQuoteColours(doc);
      return TRvTextEnrichedExporter{}.Export(doc).size();
    }
    default: {
      TRvHtmlImporter imp;
      imp.RichView = &doc;
      imp.LoadHtml(text);
      ApplyQuoteStyles(doc, false, true, 0);
      ResetQuoteColours(doc);
      return TRvHtmlExporter{}.Export(doc).size();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A zero or non-numeric argument makes atoi return 0, which is raised to 1. This keeps the
  // division mails / total and the per-kind output meaningful.
  const int mails = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  // The platform is set before QGuiApplication is constructed, so the run needs no display.
  // QTextDocument later needs that application object.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  Generator gen(20261214);

  std::vector<std::pair<Kind, std::string>> bodies;
  size_t bytes = 0;
  for (int i = 0; i < mails; ++i) {
    // The kinds are dealt in rotation: 10 000 mails give 2 500 of each, and 7 give two each of
    // plain, flowed and enriched and one HTML.
    const Kind kind = static_cast<Kind>(i % KindCount);
    bodies.emplace_back(kind, gen.Mail(kind));
    bytes += bodies.back().second.size();
  }

  double perKind[KindCount] = {};
  int countKind[KindCount] = {};
  double slowest = 0;
  size_t written = 0;
  const auto start = Clock::now();
  for (const auto& [kind, text] : bodies) {
    // Each mail is timed on its own to get the per-kind sums and the slowest single mail. The
    // total is still measured across the whole loop.
    const auto one = Clock::now();
    written += RoundTrip(kind, text);
    const double t = Seconds(one);
    perKind[kind] += t;
    ++countKind[kind];
    slowest = std::max(slowest, t);
  }
  const double total = Seconds(start);
  std::printf("%d mails (%.1f MB of bodies) read and written back in %.3f s: %.0f mails/s (%zu bytes written)\n",
              mails, bytes / 1e6, total, mails / total, written);
  for (int k = 0; k < KindCount; ++k)
    if (countKind[k])
      std::printf("  %-8s %6d mails, %8.0f mails/s, %.3f ms each\n", kKindNames[k], countKind[k],
                  countKind[k] / perKind[k], 1000 * perKind[k] / countKind[k]);
  std::printf("  slowest single mail: %.3f ms\n", 1000 * slowest);

  // 5u << 20 is 5 242 880 bytes.
  const std::string large = gen.LargeHtml(5u << 20);
  std::printf("large HTML body: %.2f MB\n", large.size() / 1048576.0);
  Document doc;
  TRvHtmlImporter imp;
  imp.RichView = &doc;
  auto t0 = Clock::now();
  imp.LoadHtml(large);
  const double readTime = Seconds(t0);
  // The document counts as capped when its last run's text equals kHtmlCapNotice. An empty
  // document is never capped.
  const bool capped = !doc.items.empty() && doc.items.back().text == kHtmlCapNotice;
  std::printf("  HTML reader to the document model:  %.3f s (%zu runs, %zu paragraphs%s)\n", readTime,
              doc.items.size(), doc.ParagraphTexts().size(), capped ? ", capped" : "");

  t0 = Clock::now();
  QTextDocument qt;
  // The timed span includes converting the UTF-8 text to QString, which the reader's timing does
  // not include.
  qt.setHtml(QString::fromUtf8(large.data(), static_cast<qsizetype>(large.size())));
  const double qtTime = Seconds(t0);
  std::printf("  QTextDocument::setHtml of the same: %.3f s (%d blocks)\n", qtTime, qt.blockCount());
  // A value below 1 means the reader is faster; for example, 0.4 s against 1.0 s prints 0.40.
  std::printf("  the reader takes %.2f of the time of setHtml\n", readTime / qtTime);
  return 0;
}
