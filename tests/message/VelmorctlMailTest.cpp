// velmorctl import-eml, import-mbox, export-mbox, export-eml and build on a
// real store.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace {

class VelmorctlMail : public ::testing::Test {
protected:
  TRunResult Ctl(std::vector<std::string> args) {
    // Every call is pointed at a data directory inside the test's temporary directory.
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  TTempDir dir;
};

TEST_F(VelmorctlMail, ImportExportAndBuild) {
  ASSERT_EQ(Ctl({"init"}).status, 0);
  const std::string mbox = dir.File("in.mbox");
  // Two messages: the first has an encoded subject, a ">From" body line and a pdf attachment; the
  // second is plain.
  WriteFile(mbox,
            "From a@x Mon Jan  1 00:00:00 2001\nFrom: a@example.com\nSubject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\n"
            "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
            ">From the start\n--b\nContent-Type: application/pdf; name=\"r.pdf\"\n"
            "Content-Transfer-Encoding: base64\n\nJVBERg==\n--b--\n\n"
            "From b@x Mon Jan  1 00:00:00 2001\nFrom: b@example.com\nSubject: second\n\nplain\n");
  TRunResult imported = Ctl({"import-mbox", mbox, "--folder", "1"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(imported.out.starts_with("2 messages found, 2 stored\n")) << imported.out;

  TRunResult built = Ctl({"build", "11"});
  EXPECT_EQ(built.status, 0) << built.err;
  // The built message keeps the subject as an encoded word, and the body's ">From" line is written
  // back as "From".
  EXPECT_NE(built.out.find("Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\n"), std::string::npos) << built.out;
  EXPECT_NE(built.out.find("\nFrom the start\n"), std::string::npos);
  // The part header name comes out as "Content-transfer-encoding", with that casing.
  EXPECT_NE(built.out.find("filename=\"r.pdf\"\nContent-transfer-encoding: base64\n\nJVBERg==\n"), std::string::npos);

  const std::string out = dir.File("out.mbox");
  TRunResult exported = Ctl({"export-mbox", "--folder", "1", out});
  EXPECT_EQ(exported.status, 0) << exported.err;
  std::string text = ReadFile(out);
  EXPECT_TRUE(text.starts_with("From ???@??? ")) << text;
  EXPECT_NE(text.find("\n>From the start\n"), std::string::npos);

  const std::string eml = dir.File("one.eml");
  EXPECT_EQ(Ctl({"export-eml", "12", eml}).status, 0);
  EXPECT_NE(ReadFile(eml).find("Subject: second\n"), std::string::npos);
  TRunResult again = Ctl({"import-eml", eml, "--folder", "1"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, eml + ": stored as mail 13\n");

  // Mistakes: exit status 1 with one line on stderr, or 2 for usage.
  EXPECT_EQ(Ctl({"import-mbox", dir.File("missing.mbox"), "--folder", "1"}).status, 1);
  EXPECT_EQ(Ctl({"export-mbox", "--folder", "99", out}).status, 1);
  EXPECT_EQ(Ctl({"export-eml", "11", dir.File("no/dir.eml")}).status, 1);
  EXPECT_EQ(Ctl({"import-eml", "--folder", "x", eml}).status, 2);
}

}  // namespace
