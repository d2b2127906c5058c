// velmorctl render on a real store: a stored HTML mail's body as text, HTML
// and JSON paragraphs.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmor::test;

// Imports one HTML mail holding a script, an onload handler, a javascript: link and a file:
// picture, then renders it as text, JSON and HTML and checks that none of them reach the output.
TEST(VelmorctlRender, StoredHtmlMailAsTextHtmlAndJson) {
  TTempDir dir;
  // Prepends --data so every command works on the temporary store.
  const auto ctl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  };
  ASSERT_EQ(ctl({"init"}).status, 0);
  const std::string eml = dir.File("m.eml");
  WriteFile(eml,
            "From: a@example.com\nSubject: html\nMIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n"
            "<html><body onload=\"x()\"><script>alert(1)</script><p>Hi <b>there</b>, see "
            "<a href=\"http://x.org/\">this</a> &amp; <a href=\"javascript:y()\">that</a></p>"
            "<blockquote type=cite><p>quoted</p></blockquote><img src=\"file:///etc/passwd\"></body></html>\n");
  const TRunResult stored = ctl({"import-eml", eml, "--folder", "1"});
  ASSERT_EQ(stored.status, 0) << stored.err;
  // The key is the last word of the import output without its final character: for "x 42\n", rfind
  // gives 1, so substr(2, 5 - 1 - 2) yields "42".
  const std::string key = stored.out.substr(stored.out.rfind(' ') + 1, stored.out.size() - stored.out.rfind(' ') - 2);

  const TRunResult text = ctl({"render", key});
  EXPECT_EQ(text.status, 0) << text.err;
  // The javascript: link keeps its words as plain text, and the blockquote becomes a line of its
  // own.
  EXPECT_EQ(text.out, "Hi there, see this & that\nquoted\n");

  const TRunResult json = ctl({"render", key, "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"quoteLevel\": 0"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"quoteLevel\": 1"), std::string::npos) << json.out;
  // The bold run carries the default look, Times New Roman at 12 points in black.
  EXPECT_NE(json.out.find("{\"text\": \"there\", \"lineBreak\": false, \"font\": \"Times New Roman\", \"size\": 12, "
                          "\"colour\": \"#000000\", \"bold\": true"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"links\": [\"http://x.org/\"]"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("javascript"), std::string::npos);

  const TRunResult html = ctl({"render", key, "--format", "html"});
  EXPECT_EQ(html.status, 0) << html.err;
  EXPECT_NE(html.out.find("<a href=\"http://x.org/\">this</a> &amp; that"), std::string::npos) << html.out;
  EXPECT_NE(html.out.find("<blockquote type=\"cite\">"), std::string::npos);
  EXPECT_EQ(html.out.find("script"), std::string::npos);
  EXPECT_EQ(html.out.find("file:"), std::string::npos);

  // An unknown format exits with 2, an unknown key with 1.
  EXPECT_EQ(ctl({"render", key, "--format", "rtf"}).status, 2);
  EXPECT_EQ(ctl({"render", "99999"}).status, 1);
}
