// The interpreter and the mbox splitter over the shared third-party corpora:
// every message must parse without a fault (the sanitizer build checks memory
// and undefined behaviour), every decoded field must be valid UTF-8 on one
// line, and where a corpus carries expected results they must agree.
#include "mime/Charset.h"
#include "mime/MboxSplitter.h"
#include "mime/MsgInterpreter.h"
#include "text/TextUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace velmor {
namespace {

namespace fs = std::filesystem;

std::string Corpus(const std::string& sub) { return test::SharedDir() + "/corpora/" + sub; }

std::string BodyText(const TITMsg& m) {
  std::string s;
  for (std::string_view l : m.Body) (s += l) += "\n";
  return s;
}

// Blanks, tabs and line ends collapsed to one blank, trimmed.
std::string Squeeze(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (IsTrimChar(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return Trim(out);
}

// What must hold for every interpreted message.
void CheckInvariants(const TITMsg& m, const std::string& where) {
  for (const std::string* f : {&m.Subject, &m.From, &m.To, &m.CC, &m.ContentType}) {
    EXPECT_TRUE(IsValidUtf8(*f)) << where << ": " << *f;
    EXPECT_EQ(f->find_first_of(std::string("\r\n\0", 3)), std::string::npos) << where << ": " << *f;
  }
  for (std::string_view line : m.Body) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << where;
    EXPECT_TRUE(IsValidUtf8(line)) << where << ": " << line;
  }
  for (const TITMsgAttachment& a : m.Attachments) {
    EXPECT_FALSE(a.FileName.empty()) << where;
    EXPECT_EQ(a.FileName.find('/'), std::string::npos) << where << ": " << a.FileName;
    EXPECT_NE(a.FileName.substr(0, 1), ".") << where << ": " << a.FileName;
    EXPECT_FALSE(a.ContentID.empty()) << where;
  }
}

std::vector<std::string> MessageFiles() {
  std::vector<std::string> files;
  for (const char* dir : {"mime-thunderbird", "mime-mimekit", "mime-gmime", "mime-mailparser"}) {
    for (const auto& e : fs::recursive_directory_iterator(Corpus(dir))) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      if (name == "SOURCES.md" || name.ends_with(".out")) continue;
      files.push_back(e.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Corpus, EveryMessageParses) {
  VELMOR_REQUIRE_SHARED();
  auto files = MessageFiles();
  ASSERT_GT(files.size(), 150u);
  TITMsgInterpreter interpreter;  // one instance serves every message
  for (const std::string& file : files) {
    std::string raw = test::ReadFile(file);
    auto m = interpreter.Interpret(raw);
    ASSERT_NE(m, nullptr) << file;
    CheckInvariants(*m, file);
  }
}

// The .out files of mime-thunderbird hold the text a reader shows for the
// message. Our Body keeps every text part of a multipart/mixed (the others
// show the first one only) and keeps HTML as HTML (some .out files are the
// tag-stripped text), so the expected text must be contained in the Body or
// in the Body with its tags stripped, blanks squeezed.
TEST(Corpus, ThunderbirdExpectedBodies) {
  VELMOR_REQUIRE_SHARED();
  int compared = 0;
  for (const auto& e : fs::directory_iterator(Corpus("mime-thunderbird"))) {
    std::string out = e.path().string();
    if (!out.ends_with(".out")) continue;
    std::string input = out.substr(0, out.size() - 4);
    auto m = TITMsgInterpreter().Interpret(test::ReadFile(input));
    ASSERT_NE(m, nullptr) << input;
    std::string expected = Squeeze(test::ReadFile(out));
    std::string body = Squeeze(BodyText(*m));
    std::string stripped = Squeeze(StripAngleGroups(BodyText(*m)));
    EXPECT_TRUE(body.find(expected) != std::string::npos || stripped.find(expected) != std::string::npos)
        << input << "\nexpected: " << expected << "\nbody: " << body;
    ++compared;
  }
  EXPECT_EQ(compared, 17);
}

TEST(Corpus, GmimeDecodingOracles) {
  VELMOR_REQUIRE_SHARED();
  const std::string dir = Corpus("mime-gmime/encodings/");
  auto text = TITMsgInterpreter().Interpret(
      "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
      test::ReadFile(dir + "wikipedia.qp"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Trim(BodyText(*text)), Trim(test::ReadFile(dir + "wikipedia.txt")));
  auto photo = TITMsgInterpreter().Interpret(
      "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/jpeg\n"
      "Content-Transfer-Encoding: base64\n\n" + test::ReadFile(dir + "photo.b64") + "\n--b--\n");
  ASSERT_NE(photo, nullptr);
  ASSERT_EQ(photo->Attachments.size(), 1u);
  EXPECT_EQ(photo->Attachments[0].Data, test::ReadFile(dir + "photo.jpg"));
}

std::vector<TMboxMessage> SplitFile(const std::string& path) {
  std::vector<TMboxMessage> out;
  EXPECT_TRUE(SplitMboxFile(path, [&](TMboxMessage& m) {
    out.push_back(std::move(m));
    return true;
  }));
  return out;
}

// Message counts from corpora/mbox/SOURCES.md and the summaries.
TEST(Corpus, MboxMessageCounts) {
  VELMOR_REQUIRE_SHARED();
  struct Case {
    const char* file;
    size_t count;
  } cases[] = {
      {"thunderbird-mbox_mboxrd", 2},
      {"thunderbird-mbox_modern", 2},
      // A body line "From " without a header after it does not split.
      {"thunderbird-mbox_unquoted", 2},
      {"thunderbird-movemailspool", 3},
      {"mimekit-simple.mbox.txt", 3},
      // "From Russia with love" in the bodies is no separator.
      {"mimekit-unmunged.mbox.txt", 2},
      {"mimekit-content-length.mbox.txt", 29},
      {"mimekit-issue1189.mbox.txt", 4},
      {"gmime-substring.input.mbox", 3},
      {"iped-test_mbox.mbox", 8},
      {"eudora2unix-test1.mbox", 5},
  };
  TITMsgInterpreter interpreter;
  for (const Case& c : cases) {
    auto msgs = SplitFile(Corpus("mbox/") + c.file);
    EXPECT_EQ(msgs.size(), c.count) << c.file;
    for (const TMboxMessage& mm : msgs) {
      auto m = interpreter.Interpret(mm.Data);
      ASSERT_NE(m, nullptr) << c.file << " #" << mm.Number;
      CheckInvariants(*m, std::string(c.file) + " #" + std::to_string(mm.Number));
      EXPECT_FALSE(m->Headers.empty()) << c.file << " #" << mm.Number;
    }
  }
  auto rd = SplitFile(Corpus("mbox/thunderbird-mbox_mboxrd"));
  ASSERT_EQ(rd.size(), 2u);
  EXPECT_NE(rd[0].Data.find("\nFrom (should be escaped).\n"), std::string::npos);
}

// Offsets in the .unix-offsets.json files: the separator ("mboxMarkerOffset"),
// the first header byte ("beginOffset") and the end ("endOffset", the line
// break before the next separator excluded) of every top-level message.
TEST(Corpus, MboxOffsetsAgreeWithMimeKit) {
  VELMOR_REQUIRE_SHARED();
  for (const char* name : {"mimekit-content-length", "mimekit-issue1189"}) {
    std::string json = test::ReadFile(Corpus("mbox/") + name + ".unix-offsets.json");
    std::regex entry(R"re("mboxMarkerOffset":\s*(\d+),\s*"lineNumber":\s*\d+,\s*"beginOffset":\s*(\d+),\s*"headersEndOffset":\s*\d+,\s*"endOffset":\s*(\d+))re");
    std::vector<std::array<uint64_t, 3>> expected;
    for (std::sregex_iterator it(json.begin(), json.end(), entry), end; it != end; ++it)
      expected.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), std::stoull((*it)[3])});
    auto msgs = SplitFile(Corpus("mbox/") + name + ".mbox.txt");
    ASSERT_EQ(msgs.size(), expected.size()) << name;
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < msgs.size(); ++i) {
      EXPECT_EQ(msgs[i].SeparatorOffset, static_cast<int64_t>(expected[i][0])) << name << " #" << i;
      EXPECT_EQ(msgs[i].BeginOffset, expected[i][1]) << name << " #" << i;
      EXPECT_EQ(msgs[i].EndOffset, expected[i][2]) << name << " #" << i;
    }
  }
}

// The summaries list each message's Subject in order.
TEST(Corpus, MboxSubjectsAgreeWithSummaries) {
  VELMOR_REQUIRE_SHARED();
  struct Case {
    const char* mbox;
    const char* summary;
  } cases[] = {
      {"mimekit-content-length.mbox.txt", "mimekit-content-length-summary.txt"},
      {"mimekit-issue1189.mbox.txt", "mimekit-issue1189-summary.txt"},
      {"gmime-substring.input.mbox", "gmime-substring.expected-summary.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    std::string summary = test::ReadFile(Corpus("mbox/") + c.summary);
    std::regex subject("^Subject: (.*)$", std::regex::multiline);
    for (std::sregex_iterator it(summary.begin(), summary.end(), subject), end; it != end; ++it)
      expected.push_back(Trim((*it)[1].str()));
    std::vector<std::string> got;
    for (const TMboxMessage& mm : SplitFile(Corpus("mbox/") + c.mbox)) {
      auto m = TITMsgInterpreter().Interpret(mm.Data);
      ASSERT_NE(m, nullptr);
      if (!m->Subject.empty()) got.push_back(m->Subject);
    }
    EXPECT_EQ(got, expected) << c.mbox;
  }
  // The substring boundaries ("x", "xy", "xyz", and three times "x") nest
  // three deep and the innermost text part is found. The third message uses
  // boundary="" with bare "--" lines; GMime accepts that, but an empty
  // boundary never matches here (it would turn every "-- " signature line
  // into a part boundary), so that message keeps its lines as text.
  auto msgs = SplitFile(Corpus("mbox/gmime-substring.input.mbox"));
  ASSERT_EQ(msgs.size(), 3u);
  for (const TMboxMessage& mm : msgs) {
    auto m = TITMsgInterpreter().Interpret(mm.Data);
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(m->Body.empty());
    EXPECT_TRUE(m->Attachments.empty());
    if (mm.Number < 2) {
      EXPECT_EQ(m->Body[0], "Hello world.");
    } else {
      EXPECT_EQ(m->Body[0], "--");
      EXPECT_NE(BodyText(*m).find("\nHello world.\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velmor
