// The mail editor's conversions on a 1 MB HTML mail: opening a reply (the
// quoted body built below the header template and shown in the editor's
// document) and switching the format of that body to Text, to Enriched and
// back to HTML (written with the new format's writer, read back with its
// importer, shown again). Prints milliseconds per step, best of RUNS.
//
// bench_ui_editor [RUNS]   (default 3)
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "message/MailBody.h"
#include "message/ReplyBuilder.h"
#include "ui/DocumentAdapter.h"
#include "ui/GatedTextDocument.h"

using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

std::string HtmlMail(size_t bytes) {
  std::string html = "<html><body>";
  int n = 0;
  while (html.size() < bytes) {
    html += "<p>Paragraph " + std::to_string(n++) +
            ": the <b>meeting</b> is moved to <i>Thursday</i>, please send the "
            "<a href=\"https://example.org/agenda\">agenda</a> before noon and bring the figures.</p>\n";
  }
  return html + "</body></html>";
}

double Best(int runs, const std::function<void()>& step) {
  double best = 1e18;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    step();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  TSourceMail src;
  src.sender = "Ann <ann@example.org>";
  src.subject = "Agenda";
  src.format = mfHtml;
  src.text = HtmlMail(1 << 20);
  const TBodyLook look;
  const body::TextStyle base{look.fontName, look.fontSize};
  ui::TGatedTextDocument shown;

  const double reply = Best(runs, [&] {
    body::Document doc;
    LoadMailBody(doc, "", src.format, look);
    doc.items.clear();
    AppendPlainParagraphs(doc, "\r\n\r\n" + FillAnswerTemplate("At [senddate], you wrote:", src, "today"));
    AppendMailBody(doc, src.text, src.format, look, true);
    ui::DocumentToQText(doc, shown);
  });
  std::printf("open a reply to a %zu byte HTML mail: %.1f ms\n", src.text.size(), reply);

  int from = mfHtml;
  for (int to : {mfFlowed, mfEnriched, mfHtml}) {
    const double ms = Best(1, [&] {
      const std::string text = WriteMailBody(ui::QTextToDocument(shown, base), to);
      body::Document doc;
      LoadMailBody(doc, text, to, look);
      ui::DocumentToQText(doc, shown);
    });
    static const char* const kNames[] = {"Text", "Enriched", "HTML", "Text"};
    std::printf("switch %s -> %s: %.1f ms\n", kNames[from], kNames[to], ms);
    from = to;
  }
  return 0;
}
