// Charset conversion, RFC 2047 words in both directions, header unfolding.
#include "mime/Charset.h"
#include "mime/EncodedWords.h"
#include "mime/HeaderFields.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(Charset, ConvertsDeclaredAndUndeclaredTextToUtf8) {
  struct Case { std::string bytes; const char* charset; const char* utf8; };
  const Case cases[] = {
      {"caf\xe9", "ISO-8859-1", "caf\xc3\xa9"},
      {"\x80 \x93x\x94", "iso-8859-1", "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d"},  // read as 1252
      {"caf\xe9", "us-ascii", "caf\xc3\xa9"},
      {"caf\xe9", "", "caf\xc3\xa9"},                    // undeclared, not UTF-8
      {"caf\xc3\xa9", "", "caf\xc3\xa9"},                // undeclared, valid UTF-8
      {"caf\xe9", "x-no-such-charset", "caf\xc3\xa9"},  // unknown: as undeclared
      {"caf\xc3\xa9 \xe9", "UTF-8", "caf\xc3\xa9 \xc3\xa9"},  // bad byte read as 1252
      {"\xa4", "iso-8859-15", "\xe2\x82\xac"},
      {"\xed\xe5\xec\xf9", "iso-8859-8", "\xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9"},
      {"\x1b$B$3$s$K$A$O\x1b(B", "ISO-2022-JP", "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf"},
      {"abc", "utf-8*en", "abc"},
      {"\xb0\xa1", "ks_c_5601-1987", "\xea\xb0\x80"},  // a label iconv knows only by alias
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertToUtf8(c.bytes, c.charset), c.utf8) << c.charset;
  // Invalid input in an iconv charset is marked and conversion goes on.
  std::string sjis = ConvertToUtf8("a\x82\xff" "b", "Shift_JIS");
  EXPECT_TRUE(IsValidUtf8(sjis));
  EXPECT_EQ(sjis.front(), 'a');
  EXPECT_EQ(sjis.back(), 'b');
  // A label iconv reads as UTF-8 ("utf(8") passes sequences beyond U+10FFFF
  // through iconv; the result is still well-formed (fuzz finding).
  EXPECT_TRUE(IsValidUtf8(ConvertToUtf8("aöªªz", "utf(8")));

  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));      // surrogate
  EXPECT_STREQ(BodyCharset("plain"), "us-ascii");
  EXPECT_STREQ(BodyCharset("caf\xc3\xa9"), "utf-8");
}

TEST(EncodedWords, DecodesTheRfc2047Examples) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
      {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>", "Keld J\xc3\xb8rn Simonsen <keld@dkuug.dk>"},
      {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", "Andr\xc3\xa9 Pirard <PIRARD@vm1.ulg.ac.be>"},
      {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
       "If you can read this you understand the example."},
      {"=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=",
       "\xd7\x9d\xd7\x95\xd7\x9c\xd7\xa9 \xd7\x9f\xd7\x91 \xd7\x99\xd7\x9c\xd7\x98\xd7\xa4\xd7\xa0"},
      // Section 8's table of white-space rules.
      {"(=?ISO-8859-1?Q?a?=)", "(a)"},
      {"(=?ISO-8859-1?Q?a?= b)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
      {"(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
      {"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)"},
      // Adjacent words, lower-case letters, a bad Q escape, broken words.
      {"=?iso-8859-1?Q?Caf=E9?= =?iso-8859-1?Q?_au_lait?=", "Caf\xc3\xa9 au lait"},
      {"=?utf-8?q?a=ZZb?=", "a b"},
      {"=?utf-8?x?abc?= tail", "=?utf-8?x?abc?= tail"},
      {"price =?not a word", "price =?not a word"},
      // A UTF-8 character split across two words is put back together.
      {"=?UTF-8?B?w6k=?= =?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=", "\xc3\xa9\xc3\xa9"},
      // Raw 8-bit header text (no words) is read as undeclared text.
      {"Caf\xe9 ok", "Caf\xc3\xa9 ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHeaderWords(c.in), c.out) << c.in;
}

// A word that nothing closes runs to the end of the value (mailers that cut a
// long subject lose the "?="); a zero byte ends a B word's text.
TEST(EncodedWords, UnclosedWordsAndZeroBytes) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"a=?utf-8?q?b", "ab"},
      {"=?utf-8?Q?Caf=C3=A9_cut off", "Caf\xc3\xa9 cut off"},
      {"=?utf-8?B?SGVsbG8=", "Hello"},
      {"=?utf-8?Q?a?= =?utf-8?Q?b", "ab"},
      {"=?utf-8?Q?a?= =?utf-8?Q?b?= c =?utf-8?Q?d", "ab c d"},
      {"=?utf-8?Q?" + std::string(5000, 'x'), std::string(5000, 'x')},  // no length limit on the text
      {"=?utf-8?B?YQBiYw==?= x", "a x"},                                 // "a\0bc": the word ends at NUL
      {"=?utf-8?B?AGFi?=z", "z"},                                        // "\0ab"
      {"=?utf-8?Q?a=00b?=", "ab"},                                       // Q keeps going, NUL removed
      {"=?utf-8?B", "=?utf-8?B"},                                        // no "?" after the letter
      {"=?utf-8", "=?utf-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHeaderWords(c.in), c.out) << c.in.substr(0, 40);
}

TEST(EncodedWords, DecodedValuesNeverCarryLineBreaksOrNul) {
  // "a\r\nBcc: x" and a NUL, encoded: a decoded value must stay one line.
  EXPECT_EQ(DecodeHeaderWords("=?utf-8?B?YQ0KQmNjOiB4AA==?="), "aBcc: x");
  EXPECT_EQ(DecodeHeaderWords("=?utf-8?Q?a=0D=0Ab=00c?="), "abc");
  EXPECT_EQ(DecodeHeaderWords(std::string("x\ry\nz\0", 6)), "xyz");
}

TEST(EncodedWords, EncodesNonAsciiTextInShortLines) {
  EXPECT_EQ(EncodeHeaderWords("Plain subject"), "Plain subject");
  EXPECT_EQ(EncodeHeaderWords("line\r\nBcc: x"), "lineBcc: x");
  EXPECT_EQ(EncodeHeaderWords("Caf\xc3\xa9 ok"), "=?UTF-8?Q?Caf=C3=A9_ok?=");  // Q: shorter here
  EXPECT_EQ(EncodeHeaderWords("\xc3\xa9\xc3\xa9\xc3\xa9"), "=?UTF-8?B?w6nDqcOp?=");  // B: shorter here
  EXPECT_EQ(DecodeHeaderWords(EncodeHeaderWords("=?x?Q?y?=")), "=?x?Q?y?=");

  const std::string texts[] = {
      "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, mit einer langen Betreffzeile, die gefaltet werden muss, "
      "weil sie viel zu lang ist",
      std::string(40, ' ') + "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe4\xbb\xb6\xe5\x90\x8d "
                            "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c"
                            "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c",
  };
  for (const std::string& text : texts) for (int used : {0, 9}) {
    std::string enc = EncodeHeaderWords(text, used);
    size_t start = 0, lineNo = 0;
    while (start <= enc.size()) {
      size_t end = enc.find("\r\n", start);
      size_t len = (end == std::string::npos ? enc.size() : end) - start;
      EXPECT_LE(len + (lineNo == 0 ? used : 0), 76u) << enc;
      EXPECT_LE(len - (lineNo == 0 ? 0 : 1), 75u) << enc;  // one word per line
      if (end == std::string::npos) break;
      start = end + 2;
      ++lineNo;
    }
    EXPECT_GT(lineNo, 0u);
    EXPECT_EQ(DecodeHeaderWords(enc), text);
  }
}

TEST(HeaderFields, FindsTheFirstFieldAndUnfoldsIt) {
  const TStringList header = {
      "Received: from a",
      "\tby b",
      "Subject: first",
      " part two",
      "\t  part three  ",
      "subject: second",
      "X-Empty:",
      "NoColonLine",
      "Folded-Only:",
      " value",
  };
  EXPECT_EQ(GetHeaderField(header, "SUBJECT"), "first part two\tpart three");
  EXPECT_EQ(GetHeaderField(header, "received"), "from a\tby b");
  EXPECT_EQ(GetHeaderField(header, "X-Empty"), "");
  EXPECT_EQ(GetHeaderField(header, "Folded-Only"), "value");
  EXPECT_EQ(GetHeaderField(header, "Missing"), "");
  // A continuation line that looks like a field is not one.
  EXPECT_EQ(GetHeaderField({"A: x", " B: y"}, "B"), "");
  EXPECT_EQ(GetHeaderField({}, "A"), "");
}
