// velmorctl rules and help rules on a real store.
#include "support/TestSupport.h"

using namespace velmor::test;

namespace {

class VelmorctlRulesTest : public ::testing::Test {
protected:
  // Each test makes a new store in its own directory and a mail folder Lists below In, key 1;
  // mkdir prints the new key on its first output line.
  void SetUp() override {
    ASSERT_EQ(Ctl({"init"}).status, 0);
    TRunResult mk = Ctl({"mkdir", "Lists", "--parent", "1"});
    ASSERT_EQ(mk.status, 0) << mk.err;
    lists = mk.out.substr(0, mk.out.find('\n'));
  }
  TRunResult Ctl(std::vector<std::string> args) {
    // --data goes in front of the command, so every call works on this test's store.
    args.insert(args.begin(), {"--data", dir.Path() + "/data"});
    return RunVelmorctl(args);
  }
  TTempDir dir;
  std::string lists;  // key of a mail folder below In
};

TEST_F(VelmorctlRulesTest, AddListRemove) {
  // Conditions are kind:value or a bare kind, joined by or and and; then starts the actions, which
  // may be joined by and or simply follow each other.
  TRunResult add = Ctl({"rules", "add", "Dev list", "if", "to:dev@lists.example", "or", "subject-has:[dev] x", "and",
                        "vcard", "then", "move:" + lists, "and", "mark-read", "remove-keyword:[a,b]"});
  ASSERT_EQ(add.status, 0) << add.err;
  const std::string key = add.out.substr(0, add.out.find('\n'));

  TRunResult list = Ctl({"rules", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // A rule lists as key, folder 4 and title, then an if line and a then line; the and between
  // actions is not printed.
  EXPECT_EQ(list.out, key + "\t4\tDev list\n"
                            "  if to:dev@lists.example or subject-has:[dev] x and vcard\n"
                            "  then move:" + lists + " mark-read remove-keyword:[a,b]\n");

  TRunResult json = Ctl({"rules", "list", "--folder", "4", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // In JSON each condition shows its code, kind, text and join, and a move shows its target folder
  // key.
  EXPECT_NE(json.out.find("{\"code\": 5, \"kind\": \"subject-has\", \"text\": \"[dev] x\", \"join\": \"or\"}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"code\": 0, \"kind\": \"move\", \"folder\": " + lists), std::string::npos);

  EXPECT_EQ(Ctl({"rules", "rm", key}).status, 0);
  EXPECT_EQ(Ctl({"rules", "list"}).out, "");
  TRunResult again = Ctl({"rules", "rm", key});
  // A missing rule exits with 1, while input that cannot be stored exits with 2.
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "velmorctl: there is no rule " + key + "\n");
}

TEST_F(VelmorctlRulesTest, RefusesWhatItCannotStore) {
  // Each of these is refused with status 2 and stores nothing; the last has nine conditions, more
  // than the eight slots of a rule.
  const std::vector<std::vector<std::string>> bad = {
      {"rules", "add", "T", "if", "sender:x", "then", "delete"},        // unknown condition
      {"rules", "add", "T", "if", "from", "then", "delete"},            // value missing
      {"rules", "add", "T", "if", "vcard:x", "then", "delete"},         // value not taken
      {"rules", "add", "T", "if", "vcard", "then"},                     // no action
      {"rules", "add", "T", "if", "vcard", "delete"},                   // no 'then'
      {"rules", "add", "T", "if", "vcard", "or", "then", "delete"},     // dangling 'or'
      {"rules", "add", "T", "if", "vcard", "then", "move:4"},           // a rules folder is no target
      {"rules", "add", "T", "if", "vcard", "then", "add-vcard:1"},      // In is no contacts folder
      {"rules", "add", "--folder", "1", "T", "if", "vcard", "then", "delete"},  // In is no rules folder
      {"rules", "add", "T", "if", "enters", "and", "enters", "and", "enters", "and", "enters", "and", "enters", "and",
       "enters", "and", "enters", "and", "enters", "and", "enters", "then", "delete"},  // nine conditions
  };
  for (const auto& args : bad) {
    TRunResult r = Ctl(args);
    EXPECT_EQ(r.status, 2) << args[4] << ": " << r.err;
  }
  EXPECT_EQ(Ctl({"rules", "list"}).out, "") << "nothing stored";

  // The rules folder that serves a mail folder, and a move into a bin.
  TRunResult ok = Ctl({"rules", "add", "--mail-folder", lists, "T", "if", "enters", "then", "move:2", "add-vcard:3"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(Ctl({"rules", "list", "--folder", "4"}).out.find("then move:2 add-vcard:3"), std::string::npos);
}

TEST_F(VelmorctlRulesTest, HelpDocumentsTheSyntax) {
  TRunResult help = RunVelmorctl({"help", "rules"});
  ASSERT_EQ(help.status, 0) << help.err;
  // help rules runs without a store and must name each piece of the syntax.
  for (const char* word : {"from:ADDRESS", "subject-has:TEXT", "keyword:[a,b]", "vcard", "move:KEY", "add-vcard:KEY",
                           "remove-keyword:[a,b]", "'(A or B) and C'"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // An unknown help topic exits with 2.
  EXPECT_EQ(RunVelmorctl({"help", "no-such-command"}).status, 2);
}

}  // namespace
