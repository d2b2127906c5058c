/*
 * Runs "velmorctl users" as a child process against a users directory in a temporary directory and
 * checks its output and exit status, then reads the stored list back with ReadUsers. Refusals exit
 * with 1 and usage errors with 2, leaving the stored list as it was.
 */
#include "app/Users.h"
#include "support/TestSupport.h"

using namespace velmor;
using velmor::test::RunProgram;
using velmor::test::TRunResult;
using velmor::test::TTempDir;

namespace {

class CmdUsersTest : public ::testing::Test {
protected:
  // Runs "velmorctl users ARGS --users-dir <tmp>/users" with the XDG data
  // directory inside the temp dir.
  TRunResult Users(std::vector<std::string> args) {
    // The tool's path comes from the VELMORCTL_PATH macro.
    std::vector<std::string> argv{VELMORCTL_PATH, "users"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--users-dir");
    argv.push_back(UsersDir());
    // With XDG_DATA_HOME inside tmp, the default user's data directory lands below it, as the JSON
    // listing shows.
    return RunProgram(argv, {}, {"XDG_DATA_HOME=" + tmp.File("xdg")});
  }
  // The trailing slash matters: Ann's data directory is this path followed by "Users/Ann/".
  std::string UsersDir() const { return tmp.File("users/"); }
  TTempDir tmp;
};

}  // namespace

TEST_F(CmdUsersTest, AddListAndRemove) {
  // An empty users directory lists nothing; the default user appears only once a user is added.
  TRunResult r = Users({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");

  // The first user joins the installation's default user.
  r = Users({"add", "Ann"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Tab-separated fields: name, data directory, and the edit-users and edit-email flags as T/F.
  EXPECT_EQ(r.out, "Ann\t" + UsersDir() + "Users/Ann/\tusers=T\temail=T\n");
  r = Users({"add", "Bob", "--data-dir", "/srv/bob", "--no-edit-users", "--no-edit-email"});
  ASSERT_EQ(r.status, 0) << r.err;

  r = Users({"list", "--json"});
  EXPECT_EQ(r.out,
            "[{\"name\":\"[Default]\",\"dataDir\":\"" + tmp.File("xdg/velmor/Data/") +
                "\",\"canEditUser\":true,\"canEditEMail\":true},"
                "{\"name\":\"Ann\",\"dataDir\":\"" + UsersDir() + "Users/Ann/\",\"canEditUser\":true,\"canEditEMail\":true},"
                "{\"name\":\"Bob\",\"dataDir\":\"/srv/bob\",\"canEditUser\":false,\"canEditEMail\":false}]\n");

  // Names match without regard to case: "[default]" removes "[Default]".
  ASSERT_EQ(Users({"rm", "[default]"}).status, 0);
  EXPECT_EQ(ReadUsers(UsersDir()), (std::vector<TUser>{{"Ann", UsersDir() + "Users/Ann/", true, true},
                                                       {"Bob", "/srv/bob", false, false}}));
  // Ann is the last user who may edit users.
  r = Users({"rm", "ANN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "velmorctl: At least one user should be able to edit users.\n");
  EXPECT_EQ(ReadUsers(UsersDir()).size(), 2u);
}

TEST_F(CmdUsersTest, Refusals) {
  ASSERT_EQ(Users({"add", "Ann", "--data-dir", "/srv/ann"}).status, 0);
  ASSERT_EQ(Users({"rm", "[Default]"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"rm", "Ann"}, 1, "At least one user should be able to edit users."},
      {{"rm", "Zed"}, 1, "no user named Zed"},
      {{"add", "ann"}, 1, "a user named Ann exists already"},
      {{"add", ".."}, 1, "gives no usable data directory"},
      {{"add", "  "}, 1, "A Username is mandatory."},
      {{"frob"}, 2, "users needs list, add or rm"},
      {{"add"}, 2, "needs one NAME"},
  };
  for (const Case& c : cases) {
    // The error is checked as a substring of stderr, so only the key phrase has to match.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    TRunResult r = Users(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // None of the refused commands changed the stored list.
  EXPECT_EQ(ReadUsers(UsersDir()), (std::vector<TUser>{{"Ann", "/srv/ann", true, true}}));
}
