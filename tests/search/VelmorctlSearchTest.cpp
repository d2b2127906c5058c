// velmorctl search on a real store: hits as JSON lines, and clear errors
// for bad input.
#include "SearchTestMail.h"
#include "store/StoreFolders.h"
#include "store/StoreKey.h"
#include "support/TestSupport.h"

#include <algorithm>

using namespace velmor;
using namespace velmor::test;

namespace {

// The store is built once for the whole suite, and every test runs the tool against that same
// store.
class VelmorctlSearchTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A static raw pointer lets the directory outlive the individual tests; TearDownTestSuite
    // deletes it.
    tmp = new TTempDir;
    TFixedKeyProvider keys(MakeStoreKey(""));
    CreateStoreTables(tmp->Path(), keys);
    TFixedKeyProvider open(MakeStoreKey(""));
    TStoreDb db(tmp->Path(), open);
    CreateSystemRecords(db);
    // The quotes in the folder name check the JSON escaping asserted later.
    const int64_t sub = AddTestFolder(db, "Sub \"quoted\"", kInFolderKey);
    // Of the three mails, only this one is received and unread. Two subjects hold "budget" in
    // different case, and one of them lives in the subfolder, so finding both needs --recursive.
    AddTestMail(db, {.subject = "Budget 2026", .sender = "Anna <anna@example.org>", .received = true,
                     .unread = true, .sent = At(2026, 3, 10, 9, 30)});
    AddTestMail(db, {.subject = "Lunch", .sent = At(2026, 3, 11)});
    AddTestMail(db, {.folder = sub, .subject = "budget review", .receiver = "bob@example.com",
                     .sent = At(2026, 3, 12, 8)});
  }
  static void TearDownTestSuite() { delete tmp; }

  // Each call prepends the store directory and the "search" subcommand to the test's own
  // arguments.
  static TRunResult Search(std::vector<std::string> args) {
    args.insert(args.begin(), {"--data", tmp->Path(), "search"});
    return RunVelmorctl(args);
  }
  // Splits on '\n'. A trailing newline adds no empty last line ("a\nb\n" gives "a" and "b"), empty
  // output gives no lines, and text after the last newline becomes a line of its own.
  static std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < out.size();) {
      size_t nl = out.find('\n', pos);
      lines.push_back(out.substr(pos, nl - pos));
      pos = nl == std::string::npos ? out.size() : nl + 1;
    }
    return lines;
  }

  static inline TTempDir* tmp = nullptr;
};

TEST_F(VelmorctlSearchTest, PrintsOneJsonObjectPerHit) {
  // "BUDGET" finds both subjects despite the difference in case, so exactly two JSON lines are
  // expected.
  TRunResult r = Search({"--text", "BUDGET", "--fields", "subject", "--recursive", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // For a received mail the correspondent is the sender's display name, and the date is written to
  // the second without a zone.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "{\"key\": 11, \"folder\": 1, \"folderName\": \"In\", \"foundIn\": \"Subject\", "
                      "\"date\": \"2026-03-10T09:30:00\", \"priority\": 0, \"unread\": true, "
                      "\"received\": true, \"hasAttachments\": false, \"correspondent\": \"Anna\", "
                      "\"subject\": \"Budget 2026\"}"),
            lines.end())
      << r.out;
  // The quotes inside the folder name come out escaped with backslashes.
  EXPECT_NE(r.out.find("\"folderName\": \"Sub \\\"quoted\\\"\""), std::string::npos) << r.out;

  // Dates bound whole days; no text lists everything that passes.
  TRunResult day = Search({"--since", "2026-03-11", "--until", "2026-03-11", "--recursive", "--json"});
  ASSERT_EQ(day.status, 0) << day.err;
  EXPECT_EQ(Lines(day.out).size(), 1u) << day.out;
  EXPECT_NE(day.out.find("\"subject\": \"Lunch\""), std::string::npos);
}

TEST_F(VelmorctlSearchTest, MailAPatternRanOutOfStepsForIsReported) {
  // The two mails with a "b" run out at once; "Lunch" offers no start.
  TRunResult starved = Search({"--text", "budget", "--pattern", "--recursive", "--step-budget", "1"});
  ASSERT_EQ(starved.status, 0) << starved.err;
  EXPECT_EQ(starved.out, "");
  EXPECT_NE(starved.err.find("2 mails could not be searched completely"), std::string::npos) << starved.err;
  // A budget of 0 means no limit: both budget mails are found and stderr stays empty.
  TRunResult unlimited = Search({"--text", "budget", "--pattern", "--recursive", "--step-budget", "0"});
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  EXPECT_EQ(Lines(unlimited.out).size(), 2u) << unlimited.out;
  EXPECT_EQ(unlimited.err, "");
}

TEST_F(VelmorctlSearchTest, BadInputIsRefusedBeforeTheStoreIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each row pairs arguments with a substring of the expected error. The dates are refused for a
  // missing zero, an impossible day, the wrong order of parts and a sign in place of a digit.
  for (const Case& k : std::vector<Case>{
           {{"--since", "2026-3-10"}, "--since needs a date written as YYYY-MM-DD, not '2026-3-10'"},
           {{"--until", "2026-02-30"}, "--until needs a date written as YYYY-MM-DD, not '2026-02-30'"},
           {{"--since", "10.03.2026"}, "--since needs a date written as YYYY-MM-DD"},
           {{"--since", "+026-03-10"}, "--since needs a date written as YYYY-MM-DD"},
           {{"--since", "2026-03-12", "--until", "2026-03-10"}, "--since lies after --until"},
           {{"--weeks", "2", "--since", "2026-03-10"}, "--weeks cannot be combined"},
           {{"--weeks", "two"}, "--weeks needs a whole number"},
           {{"--folder", "1x"}, "--folder needs a whole number"},
           {{"--text", "x", "--fields", "subject,to"}, "unknown field 'to' in --fields"},
           {{"--fields", "subject"}, "--fields needs --text"},
           {{"--text", "[abc", "--pattern"}, "the pattern does not compile: (error) Parse_Quote: no close quote"},
           {{"--pattern"}, "--pattern needs --text"},
           {{"--text", "x", "--step-budget", "5"}, "--step-budget needs --pattern"},
           {{"--text", "x", "--pattern", "--step-budget", "lots"}, "--step-budget needs a whole number"},
           {{"--text"}, "--text needs a value"},
           {{"--bogus"}, "unknown option --bogus"},
       }) {
    // Every refusal exits with status 2, puts its message on stderr and writes nothing to stdout.
    TRunResult r = Search(k.args);
    EXPECT_EQ(r.status, 2) << k.message;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
