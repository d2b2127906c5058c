/*
 * Exercises TITMsgInterpreter, which turns raw message text into a TITMsg. The header is split
 * from the body at the first empty line, and chosen fields are decoded into single UTF-8 lines.
 * Text parts of a MIME tree go to Body, and the other parts become attachments with cleaned names
 * and ids, all within configurable limits on depth, part count, header size and line length. Msg,
 * Parse and Joined build CR LF input, parse it with a fresh interpreter and flatten Body into one
 * "|"-separated string. The last tests run the velmorctl parse command and check TBodyLines
 * directly.
 */
#include "mime/Base64.h"
#include "mime/LineText.h"
#include "mime/MsgInterpreter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor {
namespace {

// Joins lines with CR LF, as messages arrive from a server.
std::string Msg(std::initializer_list<std::string_view> lines) {
  std::string s;
  for (std::string_view l : lines) {
    s.append(l);
    // Every line, the last one too, ends in CR LF, so a final "" entry adds an empty last line
    // instead of vanishing.
    s.append("\r\n");
  }
  return s;
}

// A fresh interpreter for each message; a null result is recorded as a failure and returned
// unchanged.
std::unique_ptr<TITMsg> Parse(std::string_view text) {
  auto m = TITMsgInterpreter().Interpret(text);
  EXPECT_NE(m, nullptr);
  return m;
}

// Each line is followed by "|", so empty lines stay visible: {"a", "", "b"} gives "a||b|", and no
// lines give "".
std::string Joined(const TBodyLines& lines) {
  std::string s;
  for (std::string_view l : lines) (s += l) += "|";
  return s;
}

TEST(Interpreter, HeaderFields) {
  auto m = Parse(Msg({
      "Received: from x",
      "  by y",
      "Subject: =?iso-8859-1?Q?Caf=E9?=",
      " au lait",
      "To: a@b (first)",
      "To: \"Smith (Sales)\" <c@d> (second wins)",
      "From: =?utf-8?B?SsO8cmdlbg==?= <j@x>",
      "Cc: e@f",
      "Date: Tue, 1 Apr 2003 00:30:00 +0200",
      "MIME-Version: 1.0 (produced by some mailer)",
      "X-Priority: 1 (Highest)",
      "X-Mozilla-Status: 0009",
      "Content-Type: text/plain; charset=utf-8",
      "",
      "body",
  }));
  ASSERT_NE(m, nullptr);
  // Headers keeps all 13 raw lines with folded continuations included, while the decoded fields
  // below are unfolded.
  ASSERT_EQ(m->Headers.size(), 13u);
  EXPECT_EQ(m->Headers[1], "  by y");
  // The Q word is decoded from ISO-8859-1, and the continuation " au lait" is joined with one
  // blank.
  EXPECT_EQ(m->Subject, "Café au lait");
  EXPECT_EQ(m->ThreadSubject, m->Subject);
  // Of two To fields the later one wins; its trailing comment is dropped, but the parentheses
  // inside the quoted name stay.
  EXPECT_EQ(m->To, "\"Smith (Sales)\" <c@d>");
  EXPECT_EQ(m->From, "Jürgen <j@x>");
  EXPECT_EQ(m->CC, "e@f");
  EXPECT_NE(m->Date, 0);
  // The comment after 1.0 is ignored; the next test shows that 1.1 does not count as MIME.
  EXPECT_TRUE(m->IsMime);
  EXPECT_EQ(m->Priority, PriorityHigh);
  // X-Mozilla-Status 0009 marks the message expunged; the next test shows that 8 does too, while
  // 0001 does not.
  EXPECT_TRUE(m->Expunged);
  EXPECT_EQ(m->ContentType, "text/plain; charset=utf-8");
  // Absent encoding and disposition headers read as 7bit and inline.
  EXPECT_EQ(m->ContentTransferEncoding, "7bit");
  EXPECT_EQ(m->ContentDisposition, "inline");
  EXPECT_EQ(Joined(m->Body), "body|");
}

TEST(Interpreter, PriorityStatusAndMimeVersionValues) {
  struct Case {
    const char* field;
    int priority;
    bool expunged;
    bool mime;
  } cases[] = {
      {"X-Priority: 3 (Normal)", 0, false, false},
      {"X-Priority: 2", 1, false, false},
      {"X-Priority: 5 (Lowest)", 2, false, false},
      {"X-MSMail-Priority: High", 1, false, false},
      {"X-MSMail-Priority: (x) LOW", 2, false, false},
      {"X-Mozilla-Status: 0001", 0, false, false},
      {"X-Mozilla-Status: 000z", 0, false, false},
      {"X-Mozilla-Status: 8", 0, true, false},
      {"MIME-Version: 1.0", 0, false, true},
      {"MIME-Version: 1.1", 0, false, false},
  };
  // The X-Priority rows map 2 to 1 (high), 3 to 0 (normal) and 5 to 2 (low). X-MSMail-Priority
  // words match in any case, even after a comment. A status with a non-digit character marks
  // nothing.
  for (const Case& c : cases) {
    auto m = Parse(Msg({c.field, "", "x"}));
    EXPECT_EQ(m->Priority, c.priority) << c.field;
    EXPECT_EQ(m->Expunged, c.expunged) << c.field;
    EXPECT_EQ(m->IsMime, c.mime) << c.field;
  }
}

TEST(Interpreter, DecodedHeaderValuesAreSingleLines) {
  // Encoded CR, LF and NUL are removed, so a decoded value cannot begin a new header line such as
  // "Bcc:".
  auto m = Parse(Msg({"Subject: a=?utf-8?Q?=0D=0Ab=00c?= d", "From: =?utf-8?B?eA0KQmNjOiB2QHc=?=", "", ""}));
  EXPECT_EQ(m->Subject.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << m->Subject;
  EXPECT_EQ(m->From.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << m->From;
}

TEST(Interpreter, SplitsAtFirstEmptyLineOnly) {
  // The line holding one blank after Subject is a continuation, so only the truly empty line ends
  // the header; later empty and blank-only lines stay in the body.
  auto m = Parse("Subject: s\n \nX: y\n\nline1\n\n   \nline2");
  EXPECT_EQ(m->Headers.size(), 3u);  // a line of blanks does not end the header
  EXPECT_EQ(Joined(m->Body), "line1||   |line2|");
  // Without an empty line everything is header, and the body is empty.
  auto allHeader = Parse("Subject: only\nX: y");
  EXPECT_EQ(allHeader->Headers.size(), 2u);
  EXPECT_TRUE(allHeader->Body.empty());
  // Interpret also accepts the message as a list of lines.
  EXPECT_EQ(TITMsgInterpreter().Interpret(TStringList{"Subject: a", "", "b", "c"})->Body.size(), 2u);
}

TEST(Interpreter, HtmlDetectionWithoutMime) {
  struct Case {
    const char* first;
    int format;
  } cases[] = {{"<html>", 2}, {"  <HTML><body>", 2}, {"<x-html>", 2}, {"<!DOCTYPE html PUBLIC", 2},
               {"<html lang=en>", 2}, {"<p>", 0}, {"text <html>", 0}};
  // Only the first non-blank body line is examined, with leading blanks and letter case ignored.
  // Each HTML opener gives format 2, while "<p>" or text before the tag leaves format 0.
  for (const Case& c : cases) {
    auto m = Parse(Msg({"Subject: x", "", "", "   ", c.first, "<html>"}));
    EXPECT_EQ(m->Format, c.format) << c.first;
  }
}

TEST(Interpreter, UndeclaredAndLatin1BodiesBecomeUtf8) {
  // An undeclared body that is not UTF-8 is read as Windows-1252, so 0x80 becomes the euro sign;
  // valid UTF-8 passes unchanged.
  EXPECT_EQ(Joined(Parse("Subject: x\n\nGr\xFC\xDF" "e \x80\n")->Body), "Grüße €|");
  EXPECT_EQ(Joined(Parse("Subject: x\n\nGrüße\n")->Body), "Grüße|");
  // A declared ISO-8859-1 body is also read as 1252 after quoted-printable decoding, which is why
  // =80 gives the euro sign.
  auto latin1 = Parse(Msg({"MIME-Version: 1.0", "Content-Type: text/plain; charset=ISO-8859-1",
                           "Content-Transfer-Encoding: Quoted-Printable", "", "Gr=FC=DFe =80"}));
  EXPECT_EQ(Joined(latin1->Body), "Grüße €|");
  // The encoding name matches in any case; the base64 text is decoded first, then converted from
  // KOI8-R.
  auto koi = Parse(Msg({"MIME-Version: 1.0", "Content-Type: text/plain; charset=koi8-r",
                        "Content-Transfer-Encoding: BASE64", "", Base64Encode("\xF0\xD2\xC9\xD7\xC5\xD4")}));
  EXPECT_EQ(Joined(koi->Body), "Привет|");
}

TEST(Interpreter, SignatureSeparatorIsNotABoundary) {
  // An empty boundary never matches: "-- " lines stay in the body, with or
  // without MIME, and a multipart with an empty boundary keeps its lines.
  auto plain = Parse(Msg({"Subject: x", "", "text", "-- ", "sig", "--", "more"}));
  EXPECT_EQ(Joined(plain->Body), "text|-- |sig|--|more|");
  auto mime = Parse(Msg({"MIME-Version: 1.0", "", "text", "-- ", "Content-Type: image/png", "", "sig"}));
  EXPECT_EQ(Joined(mime->Body), "text|-- |Content-Type: image/png||sig|");
  EXPECT_TRUE(mime->Attachments.empty());
  auto empty = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"\"", "",
                          "--", "Content-Type: text/html", "", "x", "----"}));
  EXPECT_EQ(Joined(empty->Body), "--|Content-Type: text/html||x|----|");
}

// Two alternatives, "one" and "two", surrounded by a preamble and an epilogue, neither of which
// reaches the body.
std::string Alternative(const char* first, const char* second) {
  return Msg({"MIME-Version: 1.0", "Content-Type: multipart/alternative; boundary=\"b\"", "",
              "preamble", "--b", first, "", "one", "",
              "--b", second, "", "two", "--b--", "epilogue"});
}

TEST(Interpreter, AlternativeKeepsTheLastSuitablePart) {
  struct Case {
    const char* first;
    const char* second;
    const char* body;
    int format;
  } cases[] = {
      {"Content-Type: text/plain", "Content-Type: text/html", "two|", 2},
      {"Content-Type: text/html", "Content-Type: text/plain", "two|", 0},
      {"Content-Type: text/plain; format=flowed", "Content-Type: text/calendar", "one|", 3},
      {"Content-Type: text/enriched", "Content-Type: image/gif", "one|", 1},
  };
  // The last part of a type the body can show wins, while text/calendar and image/gif are passed
  // over and the first part stays. The cases give formats 0 plain, 1 enriched, 2 HTML and 3
  // flowed.
  for (const Case& c : cases) {
    auto m = Parse(Alternative(c.first, c.second));
    EXPECT_EQ(Joined(m->Body), c.body) << c.first << " / " << c.second;
    EXPECT_EQ(m->Format, c.format) << c.first << " / " << c.second;
  }
}

TEST(Interpreter, AlternativeWithNestedRelatedPart) {
  // text/plain, then multipart/related holding the HTML and its picture: the
  // HTML replaces the plain text; references to the picture follow its id.
  auto m = Parse(Msg({
      "MIME-Version: 1.0", "Content-Type: multipart/alternative; boundary=alt", "",
      "--alt", "Content-Type: text/plain", "", "plain",
      "--alt", "Content-Type: multipart/related; boundary=rel", "",
      "--rel", "Content-Type: text/html", "",
      "<img src=\"cid:part7\"> <img src='CID:part7'> acid:part7 cid:ab",
      "--rel", "Content-Type: image/png", "Content-ID: <part7>", "Content-Transfer-Encoding: base64", "",
      "iVBORw0K", "--rel--", "--alt--"}));
  // In a reference the third character of the id becomes a dot, in any case and either quoting.
  // "acid:" is left alone because a letter precedes it, and "cid:ab" because its id is shorter
  // than three characters.
  EXPECT_EQ(Joined(m->Body), "<img src=\"cid:pa.t7\"> <img src='CID:pa.t7'> acid:part7 cid:ab|");
  EXPECT_EQ(m->Format, FormatHtml);
  ASSERT_EQ(m->Attachments.size(), 1u);
  // The attachment id gets the same rewrite, so the rewritten references still match it; a part
  // without a name is called Unknown plus its subtype.
  EXPECT_EQ(m->Attachments[0].ContentID, "pa.t7");
  EXPECT_EQ(m->Attachments[0].FileName, "Unknown.png");
  // The eight base64 symbols decode to these six bytes.
  EXPECT_EQ(m->Attachments[0].Data, "\x89PNG\r\n");
}

TEST(Interpreter, MixedTextAndAttachments) {
  auto m = Parse(Msg({
      "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"==B==\"", "",
      "--==B==", "", "The text.", "",
      "--==B==", "Content-Type: image/jpeg", "Content-Transfer-Encoding: base64", "", "/9j/",
      "--==B==", "Content-Type: image/gif; name=\"../../etc/x.gif\"", "Content-ID: <ab>",
      "Content-Transfer-Encoding: base64", "", "R0lG", "",
      "--==B==", "Content-Type: text/plain", "Content-Disposition: attachment", "", "as file", "",
      "--==B==", "Content-Type: application/octet-stream",
      "Content-Disposition: attachment; filename=\"C:\\dir\\..\\report (1).pdf\"", "", "raw",
      "--==B==", "Content-Type: message/rfc822", "Content-Description: Forwarded", "", "Subject: in",
      "", "inner", "--==B==--"}));
  // The untyped first part is read as text for the body; every other part becomes an attachment,
  // including text/plain marked as an attachment.
  EXPECT_EQ(Joined(m->Body), "The text.|");
  ASSERT_EQ(m->Attachments.size(), 5u);
  const auto& a = m->Attachments;
  // Without a name or a Content-ID, both take "Unknown." plus the subtype.
  EXPECT_EQ(a[0].FileName, "Unknown.jpg");
  EXPECT_EQ(a[0].ContentID, "Unknown.jpg");
  EXPECT_EQ(a[0].Data, "\xFF\xD8\xFF");
  // Path parts are dropped from the name, and an explicit Content-ID loses its angle brackets.
  EXPECT_EQ(a[1].FileName, "x.gif");
  EXPECT_EQ(a[1].ContentID, "ab");
  // The empty line before the next boundary belongs to the boundary, so "R0lG" gives exactly three
  // bytes.
  EXPECT_EQ(a[1].Data, "GIF");
  EXPECT_EQ(a[2].FileName, "Unknown.plain");
  // A text attachment keeps its lines with CR LF, except the line break that precedes the
  // boundary.
  EXPECT_EQ(a[2].Data, "as file\r\n");
  // Backslashes count as path separators too, so only the last part of the filename remains.
  EXPECT_EQ(a[3].FileName, "report (1).pdf");
  EXPECT_EQ(a[3].Data, "raw");
  // A message/rfc822 part is named from Content-Description plus ".msg", and its data is the raw
  // inner message.
  EXPECT_EQ(a[4].FileName, "Forwarded.msg");
  EXPECT_EQ(a[4].Data, "Subject: in\r\n\r\ninner");
}

TEST(Interpreter, DefaultTypesOfMixedAndDigest) {
  auto mixed = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                          "", "no type", "--b--"}));
  // In a mixed multipart a part without headers is text, so it lands in the body.
  EXPECT_EQ(Joined(mixed->Body), "no type|");
  EXPECT_TRUE(mixed->Attachments.empty());
  auto digest = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/digest; boundary=b", "", "--b",
                           "", "Subject: one", "", "x", "--b", "", "Subject: two", "--b--"}));
  // In a digest a part without headers is a message, so both parts become .msg attachments and the
  // body stays empty.
  EXPECT_TRUE(digest->Body.empty());
  ASSERT_EQ(digest->Attachments.size(), 2u);
  EXPECT_EQ(digest->Attachments[0].FileName, "Unknown.msg");
  EXPECT_EQ(digest->Attachments[0].Data, "Subject: one\r\n\r\nx");
}

TEST(Interpreter, QuotedPrintableSoftBreaks) {
  // The last line ends with "=" just before the boundary; the next part is
  // still found. Encoded line breaks at a group's end are not doubled.
  auto m = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                      "Content-Transfer-Encoding: quoted-printable", "", "soft=", "ly joined   ",
                      "crlf=0D=0A", "end=", "--b", "Content-Type: text/plain", "", "next", "--b--"}));
  // The soft break joins "soft=" with the next line and trailing blanks go. The encoded CR LF ends
  // the line without adding an empty one, and the final "=" does not swallow the boundary.
  EXPECT_EQ(Joined(m->Body), "softly joined|crlf|end|next|");
  auto att = Parse(Msg({"MIME-Version: 1.0", "Content-Type: application/x-y", "Content-Transfer-Encoding: QUOTED-PRINTABLE",
                        "", "a=3Db=", "c", "d=0D=0A"}));
  ASSERT_EQ(att->Attachments.size(), 1u);
  // In an attachment both the encoded CR LF and the line's own break are kept, giving two line
  // breaks after "d".
  EXPECT_EQ(att->Attachments[0].Data, "a=bc\r\nd\r\n\r\n");
}

TEST(Interpreter, Base64TextAndSplitGroups) {
  // A 200-byte text in 76-character lines gives exactly the text's own lines.
  std::string text;
  // Each line is 31 bytes, so the 200-byte cut leaves six full lines and a 14-byte rest.
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + " of the text, padded...\r\n";
  text.resize(200);
  std::string enc = Base64Encode(text);
  std::vector<std::string_view> lines = {"MIME-Version: 1.0", "Content-Transfer-Encoding: base64", ""};
  // Base64 of 200 bytes is 268 symbols, split into 76-symbol lines whose ends fall inside the
  // text's lines.
  for (size_t i = 0; i < enc.size(); i += 76) lines.push_back(std::string_view(enc).substr(i, 76));
  std::string msg;
  for (auto l : lines) (msg += l) += "\n";
  auto m = Parse(msg);
  std::string expected;
  for (std::string_view l : m->Body) (expected += l) += "\r\n";
  EXPECT_EQ(expected.substr(0, 200), text);
  // Six full lines plus the rest make seven body lines: the decoded bytes are split on the text's
  // own line breaks, not on the encoded line ends.
  EXPECT_EQ(m->Body.size(), 7u);
  // Attachment base64 split over lines of odd lengths loses no byte.
  auto att = Parse(Msg({"MIME-Version: 1.0", "Content-Type: application/octet-stream",
                        "Content-Transfer-Encoding: Base64", "", "QUJ", "DREV", "GR0g", "=", ""}));
  ASSERT_EQ(att->Attachments.size(), 1u);
  // The groups straddle lines ("QUJ" then "D..."); carrying the symbols over gives "QUJDREVGR0g=",
  // eight bytes.
  EXPECT_EQ(att->Attachments[0].Data, "ABCDEFGH");
}

TEST(Interpreter, BoundaryMatching) {
  // "--x" does not end a part whose boundary is "xy" (and vice versa), a
  // boundary line may carry trailing blanks, case does not matter, and an
  // outer boundary closes an inner multipart that was never closed.
  auto m = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=x", "", "--x",
                      "Content-Type: multipart/mixed; boundary=\"xy\"", "", "--xy  ",
                      "Content-Type: text/plain", "", "inner", "--xyz", "--x-not", "--XY--", "epi",
                      "--x", "Content-Type: multipart/alternative; boundary=unclosed", "", "--unclosed", "",
                      "lost?", "--x", "", "last", "--x--"}));
  // The outer "--x" ends the unclosed inner multipart, and its text still reaches the body.
  // "--xyz" and "--x-not" stay as text, and "epi" after "--XY--" is dropped as the epilogue.
  EXPECT_EQ(Joined(m->Body), "inner|--xyz|--x-not|lost?|last|");
}

TEST(Interpreter, MultipartWithoutBoundaryLinesKeepsItsLines) {
  auto m = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=zz", "", "just text",
                      "--other", "more"}));
  // No line ever matches "--zz", so the declared multipart is read as plain text.
  EXPECT_EQ(Joined(m->Body), "just text|--other|more|");
}

TEST(Interpreter, RewritesOnlyRealCidReferences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"src=\"cid:part7\" src=\"cid:part8\"", "src=\"cid:pa.t7\" src=\"cid:pa.t8\""},
      {"acid:xyz and x-cid:xyz", "acid:xyz and x-cid:xyz"},
      {"cid:ab\" cid:", "cid:ab\" cid:"},
      {"Cid:abc", "Cid:ab."},
  };
  for (const Case& c : cases) {
    std::string line = c.in;
    // Only ids of three or more characters are rewritten, and only where "cid:" is not preceded by
    // a letter or hyphen.
    RewriteCidReferences(line);
    EXPECT_EQ(line, c.out);
  }
}

TEST(Interpreter, DeepNestingIsBoundedAndLinear) {
  // 3 000 nested multiparts: no stack overflow; beyond the depth limit the
  // rest is one attachment.
  std::string msg = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b0\n\n";
  const int depth = 3000;
  // Level i opens a part with boundary b(i-1) whose type declares boundary bi, giving 3000 levels
  // with none of them closed.
  for (int i = 1; i <= depth; ++i)
    msg += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n";
  msg += "--b" + std::to_string(depth) + "\n\ndeep text\n";
  auto m = Parse(msg);
  ASSERT_NE(m, nullptr);
  // Under the default limits the text lies too deep for the body, so everything below the depth
  // limit is kept whole as one attachment.
  EXPECT_TRUE(m->Body.empty());
  ASSERT_EQ(m->Attachments.size(), 1u);
  EXPECT_NE(m->Attachments[0].Data.find("deep text"), std::string::npos);
  TInterpreterLimits limits;
  limits.MaxDepth = 5000;
  limits.MaxParts = 5000;
  // Raised limits let the same input reach "deep text" without exhausting the stack.
  auto unlimited = TITMsgInterpreter(limits).Interpret(msg);
  ASSERT_NE(unlimited, nullptr);
  EXPECT_EQ(Joined(unlimited->Body), "deep text|");
}

TEST(Interpreter, PartCountIsBounded) {
  std::string msg = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n";
  for (int i = 0; i < 10; ++i) msg += "--b\nContent-Type: text/plain\n\npart " + std::to_string(i) + "\n";
  msg += "--b--\n";
  TInterpreterLimits limits;
  limits.MaxParts = 5;
  // With ten text parts under MaxParts 5, parts 0 to 2 reach the body and everything from part 3
  // on is kept as one attachment.
  auto m = TITMsgInterpreter(limits).Interpret(msg);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Joined(m->Body), "part 0|part 1|part 2|");
  ASSERT_EQ(m->Attachments.size(), 1u);
  EXPECT_EQ(m->Attachments[0].Data.substr(0, 8), "part 3\r\n");
  EXPECT_NE(m->Attachments[0].Data.find("part 9"), std::string::npos);
}

TEST(Interpreter, OddPartHeadersNeverFail) {
  // Short and empty values where lengths are counted down; each gives one
  // attachment with a usable name and id.
  struct Case {
    const char* header;
    const char* fileName;
    const char* contentId;
  } cases[] = {
      {"Content-ID: <", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-ID: <>", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-ID: <a>", "Unknown.octet-stream", "a"},
      {"Content-ID:", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-Disposition: ; filename=", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-Disposition: attachment; filename=\"", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-Disposition: attachment; filename=..", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-Disposition: attachment; filename*99999999999=x", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-Disposition: attachment; filename*0*=utf-8'", "utf-8'.octet-stream", "utf-8'.octet-stream"},
      {"Content-Description: \"/\"", "Unknown.octet-stream", "Unknown.octet-stream"},
      {"Content-Disposition: attachment; filename=\".hidden\"", "hidden.octet-stream", "hidden.octet-stream"},
  };
  // A section number too large to use is ignored, an unfinished charset prefix is kept as the
  // name, and a name of only dots or a slash counts as absent. A name without an extension gets
  // "." plus the subtype.
  for (const Case& c : cases) {
    auto m = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                        "Content-Type: application/octet-stream", c.header, "", "data", "--b--"}));
    ASSERT_EQ(m->Attachments.size(), 1u) << c.header;
    EXPECT_EQ(m->Attachments[0].FileName, c.fileName) << c.header;
    EXPECT_EQ(m->Attachments[0].ContentID, c.contentId) << c.header;
    EXPECT_EQ(m->Attachments[0].Data, "data") << c.header;
  }
}

TEST(Interpreter, LongBodyLinesAreCutOnCharacterBoundaries) {
  TInterpreterLimits limits;
  limits.MaxBodyLineBytes = 5;
  auto m = TITMsgInterpreter(limits).Interpret("Subject: x\n\nabcdéfghij\n\nxy\n");
  ASSERT_NE(m, nullptr);
  // Pieces are at most 5 bytes and never split a character: "abcdé" would be 6 bytes, so the first
  // piece is "abcd", the 2-byte "é" starts "éfgh", and the empty line stays.
  EXPECT_EQ(Joined(m->Body), "abcd|éfgh|ij||xy|");
}

TEST(Interpreter, ParametersWithQuotesAndRfc2231) {
  auto m = Parse(Msg({"MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"a;b\"", "", "--a;b",
                      "Content-Type: application/pdf; name*0*=utf-8''R%C3%A9sum; name*1=\"e.pdf\"", "",
                      "x", "--a;b", "Content-Type: image/png; name=\"=?utf-8?Q?Bild=C3=BC.png?=\"", "",
                      "--a;b--"}));
  ASSERT_EQ(m->Attachments.size(), 2u);
  // name*0* is percent-decoded as UTF-8 after its charset prefix and name*1 is appended, giving
  // "Résume.pdf"; the quoted boundary may hold a semicolon.
  EXPECT_EQ(m->Attachments[0].FileName, "Résume.pdf");
  // An encoded word inside a quoted name is decoded; the part has no body lines but still becomes
  // an attachment.
  EXPECT_EQ(m->Attachments[1].FileName, "Bildü.png");
}

TEST(Interpreter, HugeHeaderIsBounded) {
  std::string msg = "Subject: " + std::string(2u << 20, 'a') + "\n";
  for (int i = 0; i < 1000; ++i) msg += " folded continuation line\n";
  msg += "\nbody\n";
  auto m = Parse(msg);
  ASSERT_NE(m, nullptr);
  // A header line over the header limit drops the whole header, but the body is still read.
  EXPECT_TRUE(m->Headers.empty());  // the one long line is over the header limit
  EXPECT_EQ(Joined(m->Body), "body|");
  auto small = Parse("Subject: " + std::string(300u << 10, 'b') + "\n\n");
  // A 300 KiB subject fits within the header limit but is cut to between 255 and 256 KiB.
  EXPECT_LE(small->Subject.size(), 256u << 10);
  EXPECT_GT(small->Subject.size(), 255u << 10);
}

TEST(InterpreterCommand, ParseJson) {
  test::TTempDir dir;
  const std::string file = dir.File("m.eml");
  test::WriteFile(file, "From x@y Fri Jul  8 12:08:34 2011\n" +
                            Msg({"From: =?utf-8?Q?J=C3=BCrgen?= <j@x>", "To: a@b", "Subject: \"quoted\"",
                                 "Date: Tue, 1 Apr 2003 00:30:00 +0000", "X-Priority: 5", "MIME-Version: 1.0",
                                 "Content-Type: multipart/mixed; boundary=b", "", "--b",
                                 "Content-Type: text/html", "", "<p>hi</p>", "--b",
                                 "Content-Type: application/pdf; name=\"../r.pdf\"", "Content-ID: <id42>", "",
                                 "raw", "--b--"}));
  // TZ=UTC makes the date print with a +00:00 offset; the file starts with an mbox "From " line
  // ahead of the header.
  test::TRunResult r = test::RunProgram({VELMORCTL_PATH, "parse", file, "--json"}, "", {"TZ=UTC"});
  ASSERT_EQ(r.status, 0) << r.err;
  // These expect priority 2 from X-Priority 5 and format 2 for the HTML part. The body has LF line
  // ends, and the attachment is named without its path, with its id rewritten and its three bytes
  // hashed.
  for (const char* expected : {"\"from\": \"Jürgen <j@x>\"", "\"subject\": \"\\\"quoted\\\"\"",
                               "\"date\": \"2003-04-01T00:30:00+00:00\"", "\"priority\": 2", "\"format\": 2",
                               "\"body\": \"<p>hi</p>\\n\"",
                               "{\"name\": \"r.pdf\", \"contentId\": \"id.2\", \"size\": 3, \"sha256\": "
                               "\"d7439bee24773bcbfa2d0a97947ee36227b10d1022b1a55847e928965bb6bfde\"}"})
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
  test::WriteFile(dir.File("box"), "From a@b\nSubject: one\n\nx\n\nFrom c@d\nSubject: two\n\ny\n");
  test::TRunResult box = test::RunVelmorctl({"parse", "--mbox", dir.File("box"), "--json"});
  ASSERT_EQ(box.status, 0) << box.err;
  // With --mbox the output is a JSON array holding one object per message.
  EXPECT_EQ(box.out.substr(0, 4), "[\n  ");
  EXPECT_NE(box.out.find("\"subject\": \"one\""), std::string::npos) << box.out;
  // The second message has no From field, so its from value is empty.
  EXPECT_NE(box.out.find("},\n  {\n    \"from\": \"\",\n"), std::string::npos) << box.out;
  EXPECT_NE(box.out.find("\"subject\": \"two\""), std::string::npos) << box.out;
  // Status 2 for a missing file argument, 1 for a file that cannot be read.
  EXPECT_EQ(test::RunVelmorctl({"parse"}).status, 2);
  EXPECT_EQ(test::RunVelmorctl({"parse", dir.File("missing.eml")}).status, 1);
}

// Body lines are kept as one text (each line and CR LF): the text's lines,
// rewritten in place, are those a split at LF gives, long lines cut on a
// character boundary, and appending to lines already there gives the same.
TEST(BodyLines, TextBecomesLinesInPlace) {
  struct Case {
    std::string text;
    size_t maxLine;
    TStringList lines;
  } cases[] = {
      {"", 100, {}},
      {"\n", 100, {""}},
      {"a\nb", 100, {"a", "b"}},
      {"a\r\n\nb\n", 100, {"a", "", "b"}},
      {"cr\r\r\nlone\rcr\n", 100, {"cr\r", "lone\rcr"}},
      {"abcdefghij\nxy", 4, {"abcd", "efgh", "ij", "xy"}},
      {"abc\xC3\xA9" "def\n", 4, {"abc", "\xC3\xA9" "de", "f"}},
  };
  // Each case runs on an empty body and again after an existing line, so appended text neither
  // merges with nor shifts the earlier lines. Only one CR right before an LF is removed, a lone CR
  // stays in its line, and a last line without LF still counts.
  for (const Case& c : cases) {
    TBodyLines body;
    body.AppendText(std::string(c.text), c.maxLine);
    EXPECT_EQ(body, c.lines) << c.text;
    EXPECT_EQ(body.Text(), JoinLines(c.lines)) << c.text;
    TBodyLines more(TStringList{"before"});
    more.AppendText(std::string(c.text), c.maxLine);
    TStringList expected = c.lines;
    expected.insert(expected.begin(), "before");
    EXPECT_EQ(more, expected) << c.text;
  }
  TBodyLines body(TStringList{"one", "two", "three"});
  // A mark is a byte offset into the text plus a line index: 5 is the length of "one\r\n", and 1
  // is the second line.
  TBodyLines::TMark afterOne{5, 1};
  body.Erase(afterOne, body.End());
  EXPECT_EQ(body, TStringList{"one"});
  // TakeText hands over the text with CR LF line ends and leaves the body empty.
  EXPECT_EQ(body.TakeText(), "one\r\n");
  EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace velmor
