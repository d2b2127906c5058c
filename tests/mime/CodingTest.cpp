// Base64, quoted-printable and plain-text wrapping.
#include "mime/Base64.h"
#include "mime/QuotedPrintable.h"
#include "mime/TransferEncoding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmor;

TEST(Base64, EncodesAndDecodesTestVectors) {
  // RFC 4648 section 10 vectors; the decoder also drops line breaks and junk
  // and ignores an incomplete last group.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    EXPECT_EQ(Base64Decode(encoded), plain);
  }
  EXPECT_EQ(Base64Decode("QUJD"), "ABC");
  EXPECT_EQ(Base64Decode("QUI="), "AB");
  EXPECT_EQ(Base64Decode("QU"), "");
  EXPECT_EQ(Base64Decode("QU\r\nJD"), "ABC");
  EXPECT_EQ(Base64Decode(" Q*U!J\tD "), "ABC");
  const std::string binary("\0\xff\x80\x01", 4);
  EXPECT_EQ(Base64Decode(Base64Encode(binary)), binary);
}

TEST(Base64, StreamingDecoderCarriesSymbolsAcrossLines) {
  // "Hello, world!" split into lines whose lengths are not multiples of four:
  // decoding each line on its own would lose the bytes of the split groups.
  const char* lines[] = {"SGVsbG", "8sIHdv", "cmxkIQ", "=="};
  TBase64Decoder d;
  std::string out;
  for (const char* l : lines) d.Decode(l, out);
  EXPECT_EQ(out, "Hello, world!");
  EXPECT_EQ(d.Pending(), 0);
  d.Decode("QU", out);
  EXPECT_EQ(d.Pending(), 2);  // a truncated remainder is reported, not decoded
}

TEST(Base64, DecodesCorpusPhotoInOddChunks) {
  VELMOR_REQUIRE_SHARED();
  const std::string dir = test::SharedDir() + "/corpora/mime-gmime/encodings/";
  const std::string encoded = test::ReadFile(dir + "photo.b64");
  const std::string expected = test::ReadFile(dir + "photo.jpg");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Base64Decode(encoded), expected);
  TBase64Decoder d;
  std::string out;
  for (size_t i = 0; i < encoded.size(); i += 7) d.Decode(std::string_view(encoded).substr(i, 7), out);
  EXPECT_EQ(out, expected);
}

TEST(QuotedPrintable, DecodesEscapesAndSoftBreaks) {
  struct Case { const char* line; const char* decoded; bool soft; };
  const Case cases[] = {
      {"a=3Db=", "a=b", true},
      {"=ZZ", "@", false},
      {"caf=c3=a9", "caf\xc3\xa9", false},
      {"end=\r\n", "end", true},
      {"a=\r\nb=\nc", "abc", false},
      {"x=4", "x", false},  // "=" with one more character ends the decoding
      {"plain", "plain", false},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(DecodeQuotedPrintableAppend(c.line, out), c.soft) << c.line;
    EXPECT_EQ(out, c.decoded) << c.line;
  }
  // RFC 2045's soft-break example, joined line by line.
  std::string joined;
  for (const char* l : {"Now's the time =", "for all folk to come=", " to the aid of their country."})
    DecodeQuotedPrintableAppend(l, joined);
  EXPECT_EQ(joined, "Now's the time for all folk to come to the aid of their country.");
}

TEST(QuotedPrintable, DecodesCorpusText) {
  VELMOR_REQUIRE_SHARED();
  const std::string dir = test::SharedDir() + "/corpora/mime-gmime/encodings/";
  const std::string encoded = test::ReadFile(dir + "wikipedia.qp");
  ASSERT_FALSE(encoded.empty());
  std::string decoded;
  size_t start = 0;
  while (start < encoded.size()) {
    size_t lf = encoded.find('\n', start);
    std::string line = TrimRight(std::string_view(encoded).substr(start, lf - start));
    if (!DecodeQuotedPrintableAppend(line, decoded)) decoded += '\n';
    start = lf == std::string::npos ? encoded.size() : lf + 1;
  }
  EXPECT_EQ(decoded, test::ReadFile(dir + "wikipedia.txt"));
}

TEST(QuotedPrintable, EncodesAndCutsLines) {
  TStringList out;
  EncodeQuotedPrintableLines({std::string(200, 'x')}, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], std::string(75, 'x') + "=");
  EXPECT_EQ(out[1], std::string(75, 'x') + "=");
  EXPECT_EQ(out[2], std::string(50, 'x'));

  out.clear();
  // UTF-8 bytes are escaped; "=" too; trailing blanks go; empty lines stay.
  EncodeQuotedPrintableLines({"Caf\xc3\xa9 = 1   ", "", "tab\there"}, out);
  EXPECT_EQ(out, (TStringList{"Caf=C3=A9 =3D 1", "", "tab\there"}));

  out.clear();
  // The cut never splits an escape: 74 letters then "é" (=C3=A9).
  EncodeQuotedPrintableLines({std::string(74, 'a') + "\xc3\xa9"}, out);
  EXPECT_EQ(out, (TStringList{std::string(74, 'a') + "=", "=C3=A9"}));

  out.clear();
  // With blanks, the cut follows the last blank within the limit.
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word ";
  words += "end";
  EncodeQuotedPrintableLines({words}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], words.substr(0, 75) + "=");
  EXPECT_LE(out[0].size(), 76u);

  // Whatever is encoded decodes back to the trimmed input.
  std::string back;
  for (const std::string& l : out) DecodeQuotedPrintableAppend(l, back);
  EXPECT_EQ(back, words);
}

TEST(QuotedPrintable, WrapsPlainLines) {
  TStringList out;
  std::string quoted = "> " + std::string(100, 'q');
  WrapPlainLines({std::string(79, 'a'), quoted, std::string(85, 'b')}, out);
  EXPECT_EQ(out, (TStringList{std::string(79, 'a'), "> ", std::string(79, 'q'), std::string(21, 'q'),
                              std::string(79, 'b'), std::string(6, 'b')}));
}

TEST(TransferEncoding, NamesMatchInAnyCase) {
  EXPECT_EQ(ParseTransferEncoding("BASE64"), TTransferEncoding::Base64);
  EXPECT_EQ(ParseTransferEncoding(" base64 "), TTransferEncoding::Base64);
  EXPECT_EQ(ParseTransferEncoding("Quoted-Printable"), TTransferEncoding::QuotedPrintable);
  EXPECT_EQ(ParseTransferEncoding("\"quoted-printable\""), TTransferEncoding::QuotedPrintable);
  EXPECT_EQ(ParseTransferEncoding("8bit"), TTransferEncoding::None);
  EXPECT_EQ(ParseTransferEncoding(""), TTransferEncoding::None);
}
