// Screenshots of the main window showing mail of each format in the preview
// (plain, flowed with quotes, enriched, HTML with a picture of its own, a
// server picture waiting and attachments), and the viewer window, for looking
// at them: saved only when VELMOR_SHOT_DIR names a directory (run under Xvfb:
//   VELMOR_SHOT_DIR=/tmp/shots xvfb-run -a test_ui --gtest_filter='PreviewShots*').
#include "PreviewFixture.h"

#include "app/Welcome.h"
#include "Shots.h"

#include "ui/preview/MailViewer.h"

#include <QDir>

namespace velmor::test {
namespace {


// Checks for the shot directory before the fixture's SetUp, so no window or store work happens
// when nothing would be saved. Every file name gets the prefix "preview-".
class PreviewShotsTest : public PreviewFixture {
protected:
  void SetUp() override {
    VELMOR_SKIP_WITHOUT_SHOTS();
    PreviewFixture::SetUp();
  }
  void Shot(QWidget& w, const QString& name) { SaveShot(w, "preview-" + name); }
};

// Stores six mails, gives the window a fixed layout, then selects each mail in turn and saves a
// shot of the whole window. A last shot shows the viewer window for the HTML mail.
TEST_F(PreviewShotsTest, EveryFormatInTheMainWindow) {
  const int64_t plain = Store({"From: Ann Example <ann@example.org>", "To: Bob Builder <bob@example.org>",
                               "Subject: Plain text with a link", "Date: Sun, 13 Dec 2026 17:05:00 +0000", "", "Hello Bob,", "",
                               "the plans are at https://plans.example/site and the rest follows.", "",
                               "> Did you get the plans?", ">> Asked twice already.", "", "Ann"});
  const int64_t flowed = Store({"From: Carol <carol@example.org>", "To: bob@example.org", "CC: ann@example.org",
                                "Subject: Flowed with quotes", "Date: Sun, 13 Dec 2026 17:05:00 +0000", "Content-Type: text/plain; format=flowed", "",
                                "This paragraph is written as flowed text, so its lines ",
                                "run on into one paragraph that the preview wraps. ", "",
                                "> A quoted flowed paragraph that was sent as ", "> several lines.", "",
                                ">> A deeper quote.", "", "Carol"});
  const int64_t enriched = Store({"From: Dan <dan@example.org>", "To: bob@example.org", "Subject: Enriched text", "Date: Sun, 13 Dec 2026 17:05:00 +0000",
                                  "X-Priority: 5", "Content-Type: text/enriched", "",
                                  "<bold>Bold</bold>, <italic>italic</italic> and <underline>underlined</underline>.",
                                  "", "<center>Centred line</center>", "",
                                  "<color><param>red</param>Red words</color> end."});
  // The server picture is not fetched unless asked for, so this shot shows its waiting
  // placeholder.
  const int64_t html = Store(HtmlMailWithAttachments(QStringLiteral("http://127.0.0.1:9/banner.png")));
  // The welcome mail is built for a name that holds markup, and its subject and HTML text go into
  // a stored mail like any other.
  const TWelcomeMail welcome = BuildWelcomeMail("Bob <b>Example</b>", "support@example.org");
  const int64_t greeting = Store({"From: Velmor <support@example.org>", "Subject: " + welcome.subject,
                                  "Date: Sun, 13 Dec 2026 17:05:00 +0000", "MIME-Version: 1.0",
                                  "Content-Type: text/html; charset=utf-8", "", welcome.text});
  const int64_t table = Store({"From: Eve <eve@example.org>", "To: bob@example.org", "Subject: Stands (a table)",
                               "Date: Sun, 13 Dec 2026 17:05:00 +0000", "MIME-Version: 1.0",
                               "Content-Type: text/html; charset=utf-8", "",
                               "<p>Here is the plan:</p><table border=1><tr><th>Stand</th><th>Who</th></tr>"
                               "<tr><td>Cakes</td><td>Ann<br>and Dora</td></tr><tr><td>Books</td><td>Carl</td></tr>"
                               "</table><ul><li>Tables come at 9</li><li>Doors open at 10</li></ul><p>Eve</p>"});
  // A fixed window size and bottom height keep every shot in the same layout.
  window->resize(1000, 700);
  window->Panels().SetBottomHeight(380);
  // Each key is paired with the name its shot is saved under, for example "preview-plain".
  const std::pair<int64_t, const char*> shots[] = {
      {plain, "plain"}, {flowed, "flowed"}, {enriched, "enriched"}, {html, "html"}, {greeting, "welcome"}, {table, "html-table"}};
  for (const auto& [key, name] : shots) {
    Select(key);
    Shot(*window, QString::fromLatin1(name));
  }
  // The ASSERT ends the test before a null viewer would be used. The viewer is closed after its
  // shot.
  auto* viewer = Preview().OpenViewer(html);
  ASSERT_NE(viewer, nullptr);
  Shot(*viewer, QStringLiteral("viewer"));
  viewer->close();
}

}  // namespace
}  // namespace velmor::test
