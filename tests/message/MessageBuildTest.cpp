/*
 * Tests how a stored mail and its attachment records become MIME text, and how that text is
 * exported and read back. Each test first writes rows through the suite fixture. AddMail leaves
 * the mail table on the new row, so BuildMessageBody and BuildMimeText work on that mail. Most
 * results are then parsed again with TITMsgInterpreter, so each test checks both the exact lines
 * written and the values a reader gets back. The export tests write mbox and text files, import
 * them again, and check that a failed export leaves the old file in place.
 */
#include "MailStoreFixture.h"

#include "mime/Base64.h"
#include "mime/FileError.h"
#include "mime/LineText.h"
#include "mime/MailDate.h"
#include "mime/MboxSplitter.h"
#include "message/MessageBuild.h"
#include "message/MessageExport.h"
#include "mime/MessageImport.h"
#include "support/RawMessageRecorder.h"
#include "mime/MsgInterpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>

namespace velmor {
namespace {

using test::MailStoreFixture;

// True when one whole line equals the given text; a substring match is not enough.
bool Contains(const TStringList& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns null when the lines cannot be parsed and records a failure. Callers still ASSERT on the
// result before they use it.
std::unique_ptr<TITMsg> Reparse(const TStringList& lines) {
  auto msg = TITMsgInterpreter().Interpret(lines);
  EXPECT_NE(msg, nullptr);
  return msg;
}

class MessageBuild : public MailStoreFixture {
protected:
  // Both helpers work on the row the mail table is positioned on, which is the one AddMail just
  // posted.
  void Build(TStringList& header, TStringList& body) { BuildMessageBody(*mails, *attachments, header, body); }
  TStringList MimeText() {
    TStringList out;
    BuildMimeText(*mails, *attachments, out);
    return out;
  }
};

// Format 0 to 3 picks plain, enriched, html or flowed plain text. Any non-ASCII byte switches the
// charset to utf-8 and adds quoted-printable. For example, "Grüße" becomes "Gr=C3=BC=C3=9Fe", the
// UTF-8 bytes of ü and ß.
TEST_F(MessageBuild, ContentTypeByFormatAndText) {
  struct Case {
    int format;
    std::string text;
    std::string type;
    TStringList body;
  } cases[] = {
      {0, "Hello\r\nworld\r\n", "Content-type: text/plain; charset=us-ascii", {"Hello", "world"}},
      {1, "<bold>x</bold>\r\n", "Content-type: text/enriched; charset=us-ascii", {"<bold>x</bold>"}},
      {2, "<p>x</p>\r\n", "Content-type: text/html; charset=us-ascii", {"<p>x</p>"}},
      {3, "flowed \r\ntext\r\n", "Content-type: text/plain; charset=us-ascii; format=flowed", {"flowed ", "text"}},
      {0, "Grüße\r\n", "Content-type: text/plain; charset=utf-8", {"Gr=C3=BC=C3=9Fe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AddMail({.text = c.text, .format = c.format});
    // The header's existing line must survive, with the MIME lines appended after it. The stale
    // body line must be replaced, not extended.
    TStringList header{"X-Old: kept"}, body{"stale"};
    Build(header, body);
    // Only the non-ASCII case expects the extra Content-Transfer-Encoding line.
    bool qp = !IsAscii(c.text);
    TStringList expected{"X-Old: kept", "MIME-Version: 1.0", c.type};
    if (qp) expected.push_back("Content-Transfer-Encoding: quoted-printable");
    EXPECT_EQ(header, expected);
    EXPECT_EQ(body, c.body);
  }
}

// Plain lines go out unchanged only when nothing in them would be altered on
// the way; otherwise the body is quoted-printable, which a reader undoes.
TEST_F(MessageBuild, BodiesThatNeedQuotedPrintableSurviveAReRead) {
  // Four bodies are tried. The first is one line over 78 characters. The second has a line that
  // would read as the part boundary. The third has a lone CR. The fourth has trailing spaces and
  // tabs as well as non-ASCII text.
  const std::string longLine(120, 'x');
  const std::string texts[] = {
      longLine + "\r\n",
      "--=_MAIN=_\r\nnot a boundary\r\n",
      "bare\rcarriage return\r\n",
      "Grüße \r\n\t\r\nflowed " + std::string(90, 'y') + "  \t\r\n\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    int64_t key = AddMail({.text = text});
    // The attachment makes the output multipart, so the boundary line in the second text really
    // could clash.
    AddAttachment(key, 0, "a.bin", "xyz");
    TStringList out = MimeText();
    EXPECT_TRUE(Contains(out, "Content-Transfer-Encoding: quoted-printable"));
    // Every output line, encoded body included, must stay within 78 characters.
    for (const std::string& line : out) EXPECT_LE(line.size(), 78u);
    auto msg = Reparse(out);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(JoinLines(msg->Body), text);
    ASSERT_EQ(msg->Attachments.size(), 1u);
    EXPECT_EQ(msg->Attachments[0].Data, "xyz");
  }
}

// Base64 lines carry 51 input bytes each. 51 bytes give 17 groups of 4, which is 68 characters.
// The 52nd byte alone gives one padded group of 4.
TEST_F(MessageBuild, AttachmentOf52BytesGivesTwoBase64Lines) {
  int64_t key = AddMail({.text = "see attached\r\n"});
  std::string data(52, '\x7f');
  // The explicit content ID "pa.t7" appears in angle brackets in the Content-ID line.
  AddAttachment(key, 0, "data.bin", data, asInStream, "pa.t7");
  TStringList header, body;
  Build(header, body);
  EXPECT_EQ(header, (TStringList{"MIME-Version: 1.0", "Content-type: multipart/mixed; boundary=\"=_MAIN=_\""}));
  TStringList expected{kMimePreamble,
                       "",
                       "--=_MAIN=_",
                       "Content-type: text/plain; charset=us-ascii",
                       "",
                       "see attached",
                       "",
                       "--=_MAIN=_",
                       "Content-type: application/octet-stream",
                       "Content-ID: <pa.t7>",
                       "Content-Disposition: attachment; filename=\"data.bin\"",
                       "Content-transfer-encoding: base64",
                       "",
                       Base64Encode(data.substr(0, 51)),
                       Base64Encode(data.substr(51)),
                       "",
                       "--=_MAIN=_--"};
  EXPECT_EQ(body, expected);
  // Index 13 is the first base64 line, counted from the preamble at index 0.
  EXPECT_EQ(body[13].size(), 68u);
  EXPECT_EQ(body[14].size(), 4u);
}

// Each storage status is tried. asNowhere is left out of the message entirely. asStreamAndFile
// uses the stored bytes even though the file is missing. asFileOnly reads the file. A missing
// reference and a path that is a directory both give an empty attachment.
TEST_F(MessageBuild, AttachmentBytesByStatus) {
  std::string present = Tmp().File("present.bin");
  test::WriteFile(present, "on disk");
  std::string missing = Tmp().File("missing.bin");
  int64_t key = AddMail({.text = "x\r\n"});
  AddAttachment(key, 0, "stream.bin", "in stream", asInStream);
  AddAttachment(key, 1, "gone.bin", "deleted", asNowhere);
  AddAttachment(key, 2, "copy.bin", "stream wins", asStreamAndFile, {}, missing);
  AddAttachment(key, 3, "file.bin", "ignored", asFileOnly, {}, present);
  AddAttachment(key, 4, "ref.bin", "ignored", asFileReference, {}, missing);
  AddAttachment(key, 5, "dir.bin", "ignored", asFileOnly, {}, Tmp().Path());
  mails->Locate(key);
  auto msg = Reparse(MimeText());
  ASSERT_NE(msg, nullptr);
  std::vector<std::pair<std::string, std::string>> got;
  for (const TITMsgAttachment& a : msg->Attachments) got.emplace_back(a.FileName, a.Data);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"stream.bin", "in stream"},
                                                                    {"copy.bin", "stream wins"},
                                                                    {"file.bin", "on disk"},
                                                                    {"ref.bin", ""},
                                                                    {"dir.bin", ""}}));
}

TEST_F(MessageBuild, FileNamesAndContentIdsReadBackUnchanged) {
  // 60 + 2 + 60 + 4 = 126 bytes, a file name long enough to need splitting or encoding in the
  // header.
  const std::string longName = std::string(60, 'e') + "é" + std::string(60, 'z') + ".txt";
  int64_t key = AddMail({.text = "x\r\n"});
  AddAttachment(key, 0, "Grüße \"an\" dich.txt", "1");
  AddAttachment(key, 1, longName, "2");
  AddAttachment(key, 2, "plain \"q\" name.txt", "3");
  AddAttachment(key, 3, "logo.png", "4", asInStream, "lo.o@x");
  // A content ID holding CR LF must not produce a header line of its own. The loop below checks
  // that no output line starts with "Bcc".
  AddAttachment(key, 4, "evil.txt", "5", asInStream, "a>\r\nBcc: x@y");
  mails->Locate(key);
  TStringList out = MimeText();
  for (const std::string& line : out) {
    // 998 characters is the RFC 5322 limit for any line.
    EXPECT_LE(line.size(), 998u);
    EXPECT_FALSE(line.starts_with("Bcc")) << line;
  }
  auto msg = Reparse(out);
  ASSERT_NE(msg, nullptr);
  ASSERT_EQ(msg->Attachments.size(), 5u);
  EXPECT_EQ(msg->Attachments[0].FileName, "Grüße \"an\" dich.txt");
  // AddAttachment copies the file name into an empty content ID, so the ID carries the same quotes
  // and non-ASCII text.
  EXPECT_EQ(msg->Attachments[0].ContentID, "Grüße \"an\" dich.txt");
  EXPECT_EQ(msg->Attachments[1].FileName, longName);
  EXPECT_EQ(msg->Attachments[2].FileName, "plain \"q\" name.txt");
  EXPECT_EQ(msg->Attachments[3].ContentID, "lo.o@x");
  EXPECT_EQ(msg->Attachments[4].Data, "5");
}

// The stored Content-Type (including its tab-folded boundary line), the lower-case content-type,
// MIME-Version and Content-Transfer-Encoding are all dropped. Other headers keep their folded
// lines. The stored Subject header is kept and the subject field is not added.
TEST_F(MessageBuild, MimeTextReplacesTheStoredMimeFields) {
  AddMail({.header = "Received: from a\r\n  by b\r\nContent-Type: multipart/alternative;\r\n"
                     "\tboundary=\"xyz\"\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: 7bit\r\n"
                     "content-type: text/html\r\nSubject: Stored\r\nX-Last: 1\r\n",
           .text = "body\r\n",
           .sender = "a@b",
           .subject = "Field"});
  TStringList out = MimeText();
  TStringList expected{"Received: from a", "  by b",          "Subject: Stored",
                       "X-Last: 1",        "From: a@b",       "MIME-Version: 1.0",
                       "Content-type: text/plain; charset=us-ascii", "", "body"};
  EXPECT_EQ(out, expected);
}

// Every header line must be pure ASCII, yet the names, subject and body must read back unchanged.
// The stored priority 1 is written as "x-priority: 2" and parsed back as 1.
TEST_F(MessageBuild, MimeTextOfStoredFieldsReadsBackTheSame) {
  AddMail({.header = "Message-ID: <1@x>\r\n",
           .text = "Zeile 1\r\n\r\nÄrger\r\n",
           .sender = "\"Doe, John\" <john@example.org>",
           .receiver = "Jürgen Groß <j@example.de>, plain@example.com",
           .cc = "\"A (B)\" <ab@example.net>",
           .subject = "Grüße aus Köln, \"und\" mehr",
           .format = 3,
           .priority = 1,
           .sent = 38000.5});
  TStringList out = MimeText();
  for (const std::string& line : out) EXPECT_TRUE(IsAscii(line)) << line;
  EXPECT_TRUE(Contains(out, "Date: " + FormatMailDate(38000.5)));
  EXPECT_TRUE(Contains(out, "x-priority: 2"));
  EXPECT_TRUE(Contains(out, "From: \"Doe, John\" <john@example.org>"));
  auto msg = Reparse(out);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->From, "\"Doe, John\" <john@example.org>");
  EXPECT_EQ(msg->To, "Jürgen Groß <j@example.de>, plain@example.com");
  EXPECT_EQ(msg->CC, "\"A (B)\" <ab@example.net>");
  EXPECT_EQ(msg->Subject, "Grüße aus Köln, \"und\" mehr");
  EXPECT_EQ(msg->Date, 38000.5);
  EXPECT_EQ(msg->Priority, 1);
  EXPECT_EQ(msg->Format, 3);
  EXPECT_EQ(msg->Body, (TStringList{"Zeile 1", "", "Ärger"}));
}

// A blank line inside the stored header and CR LF inside sender and subject must not end the
// header or add a Bcc line. "Injected: body" comes back as a header line, not as body text.
TEST_F(MessageBuild, StoredFieldsCannotAddHeaderLines) {
  AddMail({.header = "X-A: 1\r\n\r\nInjected: body\r\n",
           .text = "x\r\n",
           .sender = "a@b\r\nBcc: victim@x",
           .subject = "Hi\r\nBcc: victim@x"});
  TStringList out = MimeText();
  // Marks the end of the header: only lines before the first empty line are checked.
  size_t end = std::find(out.begin(), out.end(), "") - out.begin();
  for (size_t i = 0; i < end; ++i) EXPECT_FALSE(StartsWithNoCase(out[i], "bcc")) << out[i];
  auto msg = Reparse(out);
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->Body, TStringList{"x"});
  EXPECT_TRUE(Contains(msg->Headers, "Injected: body"));
}

// Sent time 0, priority 0 and an empty sender add no Date, x-priority or From line.
TEST_F(MessageBuild, MailWithoutDateOrPriorityGetsNoSuchField) {
  AddMail({.text = "x\r\n"});
  TStringList out = MimeText();
  EXPECT_EQ(out, (TStringList{"MIME-Version: 1.0", "Content-type: text/plain; charset=us-ascii", "", "x"}));
}

TEST(MessageId, DoesNotDependOnTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // Locales that are not installed leave the current one unchanged. LC_NUMERIC is set last, so a
  // comma decimal separator is in force if de_DE exists.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) std::setlocale(LC_ALL, name);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // Spaces around the address are trimmed, and the time is written with one decimal and a dot:
  // 45000.25 becomes "45000.3". "x <y>@z" loses its space and angle brackets and becomes "xy@z".
  EXPECT_EQ(MakeMessageId(" a@b.c ", 12, 45000.25, 7), "<a@b.c.12.45000.3.7>");
  EXPECT_EQ(MakeMessageId("x <y>@z", 11, 0.04, 0), "<xy@z.11.0.0.0>");
  // The saved locale is put back so later tests are not affected.
  std::setlocale(LC_ALL, saved.c_str());
}

class MessageExport : public MailStoreFixture {};

TEST_F(MessageExport, MboxQuotesFromLinesAndSplitsBackIntoTheMails) {
  int64_t a = AddMail({.text = "first\r\nFrom here on\r\n>From quoted\r\n", .subject = "A", .sent = 40000});
  int64_t b = AddMail({.text = "second\r\n", .subject = "B", .sent = 40001});
  std::string path = Tmp().File("out.mbox");
  // The unknown key 999999 is skipped, so two mails are exported. They are written in the order
  // given, so b comes first.
  EXPECT_EQ(ExportSelectedAsMbox(*mails, *attachments, {b, 999999, a}, path), 2u);
  std::string text = test::ReadFile(path);
  EXPECT_TRUE(text.starts_with(MboxExportSeparator(40001) + "\n"));
  // A body line starting with "From " gets one ">", and one starting with ">From" gets another.
  // The import below removes them again.
  EXPECT_NE(text.find("\n>From here on\n>>From quoted\n"), std::string::npos);

  test::TRecorder read;
  EXPECT_EQ(ImportMboxFile(read, path, 1).found, 2u);
  ASSERT_EQ(read.calls.size(), 2u);
  EXPECT_TRUE(Contains(read.calls[0].lines, "Subject: B"));
  auto last = TITMsgInterpreter().Interpret(read.calls[1].lines);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Subject, "A");
  EXPECT_EQ(last->Body, (TStringList{"first", "From here on", ">From quoted"}));

  TStringList clip;
  // The clipboard text uses the same separators, here in the order a, b.
  CopySelectedAsText(*mails, *attachments, {a, b}, clip);
  ASSERT_FALSE(clip.empty());
  EXPECT_EQ(clip[0], MboxExportSeparator(40000));
  EXPECT_TRUE(Contains(clip, "From here on"));
  // Pasted back, the list gives the two mails, the last one first.
  test::TRecorder pasted;
  EXPECT_EQ(ImportMessageList(pasted, clip, 1, false), 2u);
  ASSERT_EQ(pasted.calls.size(), 2u);
  EXPECT_TRUE(Contains(pasted.calls[0].lines, "Subject: B"));
  EXPECT_TRUE(Contains(pasted.calls[1].lines, "From here on"));
}

TEST_F(MessageExport, TextFileAndFileErrors) {
  AddMail({.text = "only\r\n", .subject = "S"});
  std::string path = Tmp().File("one.eml");
  ExportMailAsText(*mails, *attachments, path);
  // The text export ends lines with LF only. An empty sender gives no From line.
  EXPECT_EQ(test::ReadFile(path),
            "Subject: S\nMIME-Version: 1.0\nContent-type: text/plain; charset=us-ascii\n\nonly\n");
  EXPECT_THROW(ExportMailAsText(*mails, *attachments, Tmp().File("no/such/dir.eml")), EFileError);
  // A directory as the target path fails like a missing directory does.
  EXPECT_THROW(ExportSelectedAsMbox(*mails, *attachments, {}, Tmp().Path()), EFileError);
  // An export that fails half-way leaves the file it was to replace as it
  // was, and no temporary file.
  std::string kept = Tmp().File("kept.mbox");
  test::WriteFile(kept, "old");
  // This table is declared but never opened, so reading attachments through it raises EStoreError
  // partway through the export.
  TMTable closed(Db(), TStoreFile::Attachments, rtAttachment, rtAttachment);
  DeclareAttachmentFields(closed);
  EXPECT_THROW(ExportSelectedAsMbox(*mails, closed, {mails->RecKey()}, kept), EStoreError);
  EXPECT_EQ(test::ReadFile(kept), "old");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Tmp().Path()))
    files += entry.path().filename().string().starts_with("kept.mbox");
  EXPECT_EQ(files, 1);
  EXPECT_EQ(ExportSelectedAsMbox(*mails, *attachments, {mails->RecKey()}, kept), 1u);
  EXPECT_TRUE(test::ReadFile(kept).starts_with("From ???@??? "));
}

}  // namespace
}  // namespace velmor
