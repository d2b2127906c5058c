/*
 * Checks the welcome mail: its HTML resource must equal data/welcome.html and hold the [@]
 * placeholder and the banner source, and BuildWelcomeMail must put the given name into that HTML
 * once, as escaped text, with a Reply-To header naming the support address unless another is
 * given.
 */
#include "app/Welcome.h"
#include "support/TestSupport.h"

using namespace velmor;

TEST(Welcome, ResourceMatchesItsSourceDocument) {
  // Fails when data/welcome.html was edited without tools/welcome/make_welcome.py.
  std::string source = velmor::test::ReadFile(std::string(VELMOR_SOURCE_DIR) + "/data/welcome.html");
  ASSERT_FALSE(source.empty());
  std::string doc = WelcomeDocument();
  EXPECT_EQ(doc, source);
  EXPECT_NE(doc.find("[@]"), std::string::npos);
  EXPECT_NE(doc.find(std::string("src=\"") + kWelcomeBannerSource + "\""), std::string::npos);
}

TEST(Welcome, MailCarriesTheNameAsText) {
  // The name is trimmed, its CR LF is dropped and its markup is escaped, so the Bcc text stays in
  // the body and the header holds only the Reply-To line.
  TWelcomeMail mail = BuildWelcomeMail("  Ann <b>O'Neil</b> & Co\r\nBcc: x ", "help@velmor.example");
  EXPECT_EQ(mail.subject, "Welcome to Velmor !");
  EXPECT_EQ(mail.header, "Reply-To: help@velmor.example\r\n");
  EXPECT_EQ(mail.format, 2);
  EXPECT_EQ(mail.text.find("[@]"), std::string::npos);
  EXPECT_NE(mail.text.find("Dear Ann &lt;b&gt;O&#39;Neil&lt;/b&gt; &amp; CoBcc: x,"), std::string::npos);
  EXPECT_EQ(mail.text.find("<b>O'Neil"), std::string::npos);

  mail = BuildWelcomeMail("[@]");  // a name that looks like the placeholder is inserted once
  EXPECT_NE(mail.text.find("Dear [@],"), std::string::npos);
  EXPECT_EQ(mail.header, std::string("Reply-To: ") + kSupportAddress + "\r\n");
}
