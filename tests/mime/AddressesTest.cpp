// Address entries: parsing, display, formatting.
#include "mime/Addresses.h"
#include "mime/EncodedWords.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(Addresses, ParsesEveryEntryForm) {
  struct Case { const char* list; std::vector<std::pair<std::string, std::string>> entries; };
  const Case cases[] = {
      {"John Doe <john@example.org>", {{"John Doe", "john@example.org"}}},
      {"john@example.org (John Doe)", {{"John Doe", "john@example.org"}}},
      {"john@example.org", {{"", "john@example.org"}}},
      {"<john@example.org>", {{"", "john@example.org"}}},
      {"\"Doe, John\" <john@example.org>, jane@example.org",
       {{"Doe, John", "john@example.org"}, {"", "jane@example.org"}}},
      {"a@x; B <b@x> ; ,c@x", {{"", "a@x"}, {"B", "b@x"}, {"", "c@x"}}},
      {"\"a@x\" <a@x>", {{"a@x", "a@x"}}},  // a quoted name may hold an "@"
      {"\"say \\\"hi\\\"\" <h@x>", {{"say \"hi\"", "h@x"}}},
      {"Name <a@x> trailing junk, b@x", {{"Name", "a@x"}, {"", "b@x"}}},
      {"Unclosed <a@x, b@x", {{"Unclosed", "a@x"}, {"", "b@x"}}},
      {"undisclosed-recipients", {{"undisclosed-recipients", ""}}},
      {" , ; ", {}},
      {"", {}},
  };
  // Each case lists the expected (name, address) pairs; a size mismatch stops that case before the
  // pairs are compared.
  for (const Case& c : cases) {
    std::vector<TAddressEntry> got = ParseAddressList(c.list);
    ASSERT_EQ(got.size(), c.entries.size()) << c.list;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.entries[i].first) << c.list;
      EXPECT_EQ(got[i].address, c.entries[i].second) << c.list;
    }
  }
  // next always moves forward and ends at the list's length.
  TAddressEntry e = ParseAddressEntry("a@x, b@y", 0);
  EXPECT_EQ(e.next, 4u);
  EXPECT_EQ(ParseAddressEntry("a@x, b@y", e.next).next, 8u);
  // A start past the end of the text returns the text's length, 1 here, as next.
  EXPECT_EQ(ParseAddressEntry("a", 5).next, 1u);
}

TEST(Addresses, FormatsAndSplits) {
  EXPECT_EQ(FormatAddress("John Doe", "john@x"), "\"John Doe\" <john@x>");
  EXPECT_EQ(FormatAddress("", "john@x"), "<john@x>");
  EXPECT_EQ(FormatAddress("John", ""), "\"John\"");
  // What FormatAddress writes parses back to the same entry.
  for (const char* name : {"Doe, John", "say \"hi\"", "back\\slash", "a@b"}) {
    TAddressEntry e = ParseAddressEntry(FormatAddress(name, "x@y"), 0);
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(e.address, "x@y");
  }
  EXPECT_EQ(NameOrAddress("John <j@x>"), "John");
  EXPECT_EQ(NameOrAddress("<j@x>"), "j@x");

  // FormatHeaderAddress quotes a name only when it needs it, such as for a comma, and escapes
  // quotes inside it.
  EXPECT_EQ(FormatHeaderAddress("", "j@x"), "j@x");
  EXPECT_EQ(FormatHeaderAddress("John Doe", "j@x"), "John Doe <j@x>");
  EXPECT_EQ(FormatHeaderAddress("Doe, John", "j@x"), "\"Doe, John\" <j@x>");
  EXPECT_EQ(FormatHeaderAddress("J. \"Jay\" Doe", "j@x"), "\"J. \\\"Jay\\\" Doe\" <j@x>");
  // CR and LF are removed from both the name and the address, so a name cannot start a new header
  // line.
  EXPECT_EQ(FormatHeaderAddress("Evil\r\nBcc: v@x", "j@x\r\n"), "\"EvilBcc: v@x\" <j@x>");
  // A non-ASCII name is written as a UTF-8 encoded word, and DecodeHeaderWords reads it back.
  std::string encoded = FormatHeaderAddress("J\xc3\xb6rg", "j@x");
  EXPECT_EQ(encoded.substr(0, 8), "=?UTF-8?");
  EXPECT_EQ(DecodeHeaderWords(encoded), "J\xc3\xb6rg <j@x>");

  std::string local, domain;
  // Blanks around the parts are trimmed.
  ASSERT_TRUE(SplitAtSign(" john @ example.org ", local, domain));
  EXPECT_EQ(local, "john");
  EXPECT_EQ(domain, "example.org");
  // The split is made at the first "@", so the domain keeps any later one.
  ASSERT_TRUE(SplitAtSign("a@b@c", local, domain));
  EXPECT_EQ(domain, "b@c");
  EXPECT_FALSE(SplitAtSign("nobody", local, domain));
}
