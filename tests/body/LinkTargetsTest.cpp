// What a click on a link of a shown mail may do, and when its shown text
// names another host than its target.
#include "body/LinkTargets.h"

#include "body/HtmlImporter.h"

#include <gtest/gtest.h>

namespace velmor::body {
namespace {

TEST(LinkTargets, DecidesByScheme) {
  struct TCase {
    const char* target;
    TLinkAction action;
    const char* result;
  } cases[] = {
      {"  http://a.example/x ", TLinkAction::Open, "http://a.example/x"},
      {"HTTPS://a.example", TLinkAction::Open, "HTTPS://a.example"},
      {"ftp://files.example/f", TLinkAction::Open, "ftp://files.example/f"},
      {"MAILTO:ann@example.org", TLinkAction::Open, "MAILTO:ann@example.org"},
      {"www.example.org", TLinkAction::Open, "http://www.example.org"},
      {"example.org:8080/x", TLinkAction::Open, "http://example.org:8080/x"},
      {"#", TLinkAction::ScrollTop, ""},
      {"#part2", TLinkAction::ScrollToAnchor, "part2"},
      {"", TLinkAction::None, ""},
      {"http://", TLinkAction::None, ""},
      {"javascript:alert(1)", TLinkAction::None, ""},
      {"JavaScript:alert(1)", TLinkAction::None, ""},
      {"file:///etc/passwd", TLinkAction::None, ""},
      {"data:text/html,<b>x</b>", TLinkAction::None, ""},
      {"news:comp.lang.c", TLinkAction::None, ""},
      {"smb://server/share", TLinkAction::None, ""},
  };
  for (const TCase& c : cases) {
    const TLinkDecision d = DecideLink(c.target);
    // The raw target is streamed after a failed check so the row can be told apart.
    EXPECT_EQ(d.action, c.action) << c.target;
    EXPECT_EQ(d.target, c.result) << c.target;
  }
}

TEST(LinkTargets, ShownTextNamingAnotherHost) {
  struct TCase {
    const char* shown;
    const char* target;
    bool other;
  } cases[] = {
      {"www.bank.example", "https://evil.example/login", true},
      {"https://bank.example/login", "https://evil.example/login", true},
      {"bank.example", "https://www.bank.example/login", false},
      {"https://BANK.example", "https://bank.example/x", false},
      {"Click here", "https://evil.example/", false},
      {"version 1.2", "https://evil.example/", false},
      {"v1.2", "https://evil.example/", false},
      {"ann@bank.example", "mailto:ann@bank.example", false},
      {"bank.example", "https://bank.example@evil.example/", true},
      {"support@bank.example", "mailto:support@evil.example", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(ShownTextNamesOtherHost(c.shown, c.target), c.other) << c.shown;
}

// Links to places of the body and the places themselves come through the
// HTML reader; other targets stay text.
TEST(LinkTargets, HtmlPlacesAndLinksToThem) {
  // The importer writes its items into the document reached through RichView, so that pointer must
  // be set before LoadHtml.
  Document doc;
  TRvHtmlImporter importer;
  importer.RichView = &doc;
  importer.LoadHtml("<p><a href=\"#end\">to the end</a> <a href=\"javascript:x()\">no</a></p>"
                    "<p>middle</p><p><a name=\"end\"></a>The end</p><p><a id=\"pic\"><img src=\"cid:a\"></a></p>");
  std::vector<std::pair<std::string, std::string>> links, places;
  // Links are text items with a target, and places are items with an anchor; a picture has no text
  // of its own, so it is labelled "[picture]".
  for (const Item& item : doc.items) {
    if (!item.target.empty() && item.kind == ItemKind::Text) links.emplace_back(item.text, item.target);
    if (!item.anchor.empty()) places.emplace_back(item.kind == ItemKind::Picture ? "[picture]" : item.text, item.anchor);
  }
  // The javascript: link comes through as plain text with no target, so only the "#end" link is
  // listed.
  EXPECT_EQ(links, (std::vector<std::pair<std::string, std::string>>{{"to the end", "#end"}}));
  // The empty <a name> puts its place on the text that follows it, and an id on an anchor around
  // an image marks the picture.
  EXPECT_EQ(places, (std::vector<std::pair<std::string, std::string>>{{"The end", "end"}, {"[picture]", "pic"}}));
  EXPECT_TRUE(IsSafeLinkTarget("#"));
  // A fragment containing a blank is refused even though a bare "#" passes.
  EXPECT_FALSE(IsSafeLinkTarget("#a b"));
}

}  // namespace
}  // namespace velmor::body
