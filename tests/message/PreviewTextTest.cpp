// The preview text of unread mail in the list.
#include "message/PreviewText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmor {
namespace {

TEST(PreviewText, DropsMarkupAndBreaksLongLines) {
  EXPECT_EQ(MakePreviewText("Hi <b>Bob</b>,\r\n\tsee &amp; read"), "Hi Bob,see  read");
  EXPECT_EQ(MakePreviewText("<unclosed tag and all that follows"), "");

  // Over 60 characters the last blank becomes the break.
  const std::string words = "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9 wordA wordB";
  const std::string text = MakePreviewText(words);
  ASSERT_NE(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\n')), "word0 word1 word2 word3 word4 word5 word6 word7 word8 word9");
  // Without a blank the break follows the 61st character.
  const std::string solid = MakePreviewText(std::string(100, 'x'));
  EXPECT_EQ(solid.find('\n'), 61u);

  // At most 199 bytes, breaks included, and no cut UTF-8 sequence.
  std::string longBody;
  for (int i = 0; i < 100; ++i) longBody += "ab \xC3\xA9 ";
  const std::string cut = MakePreviewText(longBody);
  EXPECT_LE(cut.size(), kPreviewTextMax);
  EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3);
  for (size_t i = 0; i < cut.size(); ++i) {
    size_t line = cut.find('\n', i);
    if (line == std::string::npos) line = cut.size();
    EXPECT_LE(line - i, 62u);
    i = line;
  }
}

TEST(PreviewText, RetrieverKeepsOneTextPerMail) {
  TEMailPreviewRetriever r;
  r.Store(11, "first <i>text</i>");
  r.Store(11, "second");
  r.Store(12, "other");
  EXPECT_EQ(r.Lookup(11), "second");
  EXPECT_EQ(r.Lookup(99), "");
  r.Clear();
  EXPECT_EQ(r.Lookup(12), "");
}

}  // namespace
}  // namespace velmor
