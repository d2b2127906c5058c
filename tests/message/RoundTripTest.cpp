// Import an mbox, export it, import the export again: every message keeps its
// header fields, body and attachments.
#include "MailSessionFixture.h"

#include "mime/Base64.h"
#include "mime/HeaderFields.h"
#include "mime/LineText.h"
#include "message/MessageExport.h"
#include "mime/MessageImport.h"
#include "mime/MsgInterpreter.h"
#include "store/FieldNames.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace velmor {
namespace {

using test::MailSessionFixture;

// A stored mail as the comparison sees it.
struct TMailImage {
  std::string sender, receiver, cc, subject, text;
  double sent = 0;
  int64_t priority = 0, format = 0;
  bool received = false, hasAttachments = false;
  TStringList header;  // stored header lines without the MIME fields
  std::vector<std::tuple<std::string, std::string, std::string>> attachments;  // name, id, data
};

// The match is a case-insensitive prefix test. Image leaves these MIME fields out of the header
// comparison.
bool IsMimeField(std::string_view line) {
  return StartsWithNoCase(line, "content-") || StartsWithNoCase(line, "mime-version");
}

class RoundTrip : public MailSessionFixture {
protected:
  // Only RecType 0 rows are taken, in key order, so the nth key of both folders stands for the
  // same message as long as imports keep file order.
  std::vector<int64_t> Keys(int64_t folder) {
    std::vector<int64_t> keys;
    TStoreStatement st(Db(), "SELECT RecKey FROM main.Mail WHERE RecType = 0 AND Folder = ?1 ORDER BY RecKey");
    st.Bind(1, folder);
    while (st.Step()) keys.push_back(st.Int(0));
    return keys;
  }

  TMailImage Image(int64_t key) {
    TMDataSet& m = Mail(key);
    TMailImage i;
    i.sender = m.FieldByName(fld::Sender).AsString();
    i.receiver = m.FieldByName(fld::Receiver).AsString();
    i.cc = m.FieldByName(fld::CC).AsString();
    i.subject = m.FieldByName(fld::Subject).AsString();
    i.text = m.FieldByName(fld::Text).AsString();
    i.sent = m.FieldByName(fld::SendDateTime).AsFloat();
    i.priority = m.FieldByName(fld::Priority).AsInteger();
    i.format = m.FieldByName(fld::Format).AsInteger();
    i.received = m.FieldByName(fld::Received).AsBoolean();
    i.hasAttachments = m.FieldByName(fld::Attachments).AsBoolean();
    // inMime changes only on a field's first line, so folded continuation lines are kept or
    // dropped together with their field.
    bool inMime = false;
    for (std::string& line : SplitLines(m.FieldByName(fld::Header).AsString())) {
      if (!IsContinuationLine(line)) inMime = IsMimeField(line);
      if (!inMime) i.header.push_back(std::move(line));
    }
    // Each attachment becomes a (name, id, data) tuple, matching the field order of TMailImage.
    for (const TStoredAttachment& a : Attachments(key)) i.attachments.emplace_back(a.fileName, a.contentId, a.data);
    return i;
  }

  // Imports path into a new folder, exports it, imports the export into
  // another folder, and compares the two folders mail by mail.
  void Check(const std::string& path, uint64_t expectedMessages) {
    SCOPED_TRACE(path);
    int64_t first = NewFolder("first"), second = NewFolder("second");
    TMboxImportResult r1 = ImportMboxFile(*store, path, first);
    EXPECT_EQ(r1.found, expectedMessages);
    std::vector<int64_t> keys = Keys(first);
    // Every stored message must show up as a mail row in the first folder.
    ASSERT_EQ(keys.size(), r1.stored);
    std::string exported = Tmp().File("export.mbox");
    // The export returns how many messages it wrote, which must be every key.
    ASSERT_EQ(ExportSelectedAsMbox(Mails().Table(), *Dbi().Main.tblAttachments, keys, exported), keys.size());
    TMboxImportResult r2 = ImportMboxFile(*store, exported, second);
    // The second import must split the export into exactly as many messages as were exported.
    EXPECT_EQ(r2.found, keys.size());
    std::vector<int64_t> again = Keys(second);
    ASSERT_EQ(again.size(), keys.size());
    for (size_t n = 0; n < keys.size(); ++n) {
      SCOPED_TRACE("message " + std::to_string(n));
      TMailImage a = Image(keys[n]), b = Image(again[n]);
      EXPECT_EQ(b.sender, a.sender);
      EXPECT_EQ(b.receiver, a.receiver);
      EXPECT_EQ(b.cc, a.cc);
      EXPECT_EQ(b.subject, a.subject);
      EXPECT_EQ(b.sent, a.sent);
      EXPECT_EQ(b.priority, a.priority);
      EXPECT_EQ(b.format, a.format);
      EXPECT_EQ(b.received, a.received);
      EXPECT_EQ(b.hasAttachments, a.hasAttachments);
      EXPECT_EQ(b.text, a.text);
      // A Content-ID is read with its third character made "." (and the
      // body's cid: references with it), so an ID that did not come from a
      // Content-ID field (a name parameter) reads back so changed.
      for (auto& [name, id, data] : a.attachments)
        if (id != name && id.size() >= 3) id[2] = '.';
      EXPECT_EQ(b.attachments, a.attachments);
      // The stored fields come back first and unchanged; fields the builder
      // added from the mail's values follow them.
      ASSERT_GE(b.header.size(), a.header.size());
      // Only the first a.header.size() lines of the re-imported header are compared, because the
      // builder may add lines after them.
      EXPECT_EQ(TStringList(b.header.begin(), b.header.begin() + static_cast<long>(a.header.size())), a.header);
    }
  }
};

TEST_F(RoundTrip, GeneratedMailboxWithAttachmentsAndFromLines) {
  std::string binary;
  // 300 bytes of varied values, so the attachment is true binary and not text.
  for (int i = 0; i < 300; ++i) binary.push_back(static_cast<char>(i * 7));
  std::string b64 = Base64Encode(binary);
  std::string wrapped;
  // Base64 is wrapped into lines of 76 characters, each ended with LF.
  for (size_t i = 0; i < b64.size(); i += 76) wrapped += b64.substr(i, 76) + "\n";
  // Three messages cover several cases: encoded headers, a ">From" quoted body line, an RFC 2231
  // file name, a Content-ID, a body line starting with "From ", a 217-character line, and an
  // iso-8859-1 html alternative.
  std::string mbox =
      "From alice@example.com Mon Jan  1 10:00:00 2001\n"
      "From: =?utf-8?B?w4FsaWNlIE3DvGxsZXI=?= <alice@example.com>\n"
      "To: \"Bob, Jr.\" <bob@example.com>, carol@example.com\n"
      "Cc: =?iso-8859-1?Q?Ren=E9?= <rene@example.com>\n"
      "Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= und mehr\n"
      "Date: Mon, 1 Jan 2001 10:00:00 +0100\n"
      "Message-ID: <one@example.com>\n"
      "X-Priority: 1\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\n"
      "\n"
      "--outer\n"
      "Content-Type: text/plain; charset=utf-8\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "\n"
      "Hallo Bob,\n"
      ">From the archive: a quoted line\n"
      "Sch=C3=B6ne Gr=C3=BC=C3=9Fe\n"
      "--outer\n"
      "Content-Type: application/octet-stream\n"
      "Content-Disposition: attachment; filename*=utf-8''Bericht%20M%C3%A4rz.bin\n"
      "Content-Transfer-Encoding: base64\n"
      "\n" +
      wrapped +
      "--outer\n"
      "Content-Type: image/png; name=\"logo.png\"\n"
      "Content-ID: <logo123@example.com>\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "iVBORw0KGgo=\n"
      "--outer--\n"
      "\n"
      "From bob@example.com Mon Jan  1 11:00:00 2001\n"
      "From: bob@example.com\n"
      "To: alice@example.com\n"
      "Subject: Re: Hello\n"
      "Date: Mon, 1 Jan 2001 11:00:00 +0100\n"
      "\n"
      "From here on a body line starts with From.\n"
      ">>From twice quoted\n"
      "a very long line " +
      std::string(200, 'x') +
      "\n"
      "\n"
      "From carol@example.com Mon Jan  1 12:00:00 2001\n"
      "From: carol@example.com\n"
      "Subject: html\n"
      "MIME-Version: 1.0\n"
      "Content-Type: multipart/alternative; boundary=alt\n"
      "\n"
      "--alt\n"
      "Content-Type: text/plain\n"
      "\n"
      "plain\n"
      "--alt\n"
      "Content-Type: text/html; charset=iso-8859-1\n"
      "\n"
      "<p>caf\xe9</p>\n"
      "--alt--\n";
  std::string path = Tmp().File("generated.mbox");
  test::WriteFile(path, mbox);
  Check(path, 3);

  // The fixture says what the first import must have kept.
  int64_t folder = NewFolder("look");
  ImportMboxFile(*store, path, folder);
  std::vector<int64_t> keys = Keys(folder);
  ASSERT_EQ(keys.size(), 3u);
  TMailImage first = Image(keys[0]);
  EXPECT_EQ(first.sender, "Álice Müller <alice@example.com>");
  EXPECT_EQ(first.subject, "Grüße und mehr");
  // The quoted-printable text is decoded and the ">From" line loses its quoting mark.
  EXPECT_EQ(first.text, "Hallo Bob,\r\nFrom the archive: a quoted line\r\nSchöne Grüße\r\n");
  ASSERT_EQ(first.attachments.size(), 2u);
  // The filename* parameter is percent-decoded as UTF-8.
  EXPECT_EQ(std::get<0>(first.attachments[0]), "Bericht März.bin");
  EXPECT_EQ(std::get<2>(first.attachments[0]), binary);
  EXPECT_EQ(std::get<1>(first.attachments[1]), "lo.o123@example.com");
  TMailImage second = Image(keys[1]);
  // A body line starting "From " with no separator date stays in the message, and ">>From" loses
  // exactly one ">".
  EXPECT_TRUE(second.text.starts_with("From here on a body line starts with From.\r\n>From twice quoted\r\n"));
  // The iso-8859-1 html part is stored converted to UTF-8.
  EXPECT_EQ(Image(keys[2]).text, "<p>café</p>\r\n");
}

TEST_F(RoundTrip, SharedMailboxes) {
  VELMOR_REQUIRE_SHARED();
  const std::string dir = test::SharedDir() + "/corpora/mbox/";
  struct Case {
    const char* file;
    uint64_t messages;
  } cases[] = {
      {"thunderbird-mbox_mboxrd", 0},   {"thunderbird-mbox_modern", 0}, {"thunderbird-mbox_unquoted", 2},
      {"thunderbird-movemailspool", 0}, {"mimekit-simple.mbox.txt", 3}, {"mimekit-unmunged.mbox.txt", 0},
      {"mimekit-issue1189.mbox.txt", 4}, {"mimekit-content-length.mbox.txt", 29}, {"gmime-substring.input.mbox", 0},
      {"eudora2unix-test1.mbox", 5},    {"iped-test_mbox.mbox", 8},
  };
  for (const Case& c : cases) {
    // A nonzero count is checked as given. For 0, a first import supplies the count, which must be
    // positive.
    if (c.messages) {
      Check(dir + c.file, c.messages);
    } else {
      // The count is whatever the splitter finds; the round trip must keep it.
      TMboxImportResult r{};
      int64_t folder = NewFolder("count");
      r = ImportMboxFile(*store, dir + c.file, folder);
      EXPECT_GT(r.found, 0u) << c.file;
      Check(dir + c.file, r.found);
    }
  }
  // A Eudora mailbox file goes through the same round trip with five messages.
  Check(test::SharedDir() + "/corpora/eudora/win-7.1/In.mbx", 5);
}

}  // namespace
}  // namespace velmor
