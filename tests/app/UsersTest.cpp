/*
 * Covers choosing the current user from Users.ini, resolving and creating data directories, and
 * saving and reading the user list. Each test gets a fresh temporary tree with the users directory
 * created up front. The default data directory exists only once something creates it. SelectUser
 * takes the locations, a chooser that is called only when the user must pick, and the TCurrentUser
 * it fills in.
 */
#include "app/Users.h"
#include "platform/Files.h"
#include "platform/EVelmor.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

using namespace velmor;
using velmor::test::ReadFile;
using velmor::test::TTempDir;
using velmor::test::WriteFile;

namespace {

class UsersTest : public ::testing::Test {
protected:
  UsersTest() {
    // Both paths end in a slash, which the expected values rely on.
    loc.usersDir = tmp.File("users/");
    loc.dataDir = tmp.File("data/");
    MakeDirectories(loc.usersDir, 0700);
  }
  void UsersIni(const std::string& text) { WriteFile(UsersFileName(loc.usersDir), text); }
  // Selects with a chooser that records whether it was asked and answers `answer`.
  bool Select(std::optional<size_t> answer = std::nullopt) {
    asked.reset();
    // The chooser returns the picked index; nullopt means the user cancelled.
    return SelectUser(loc, [&](const std::vector<std::string>& names) {
      asked = names;
      return answer;
    }, user);
  }

  TTempDir tmp;
  TLocations loc;
  TCurrentUser user;
  std::optional<std::vector<std::string>> asked;
};

// Uses CRLF line ends. Bob has CanEditUser=0 and no CanEditEMail line, which reads as allowed.
const std::string kTwoUsers =
    "[Users]\r\n0=Ann\r\n1=Bob\r\n"
    "[Users : 0]\r\nDataDir=/srv/ann\r\n"
    "[Users : 1]\r\nDataDir=/srv/bob\r\nCanEditUser=0\r\n";

// Keeps only the permission bits, so 0700 can be compared. The result of stat is not checked, so a
// missing path gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST_F(UsersTest, NoUsersFileUsesDefaultDataDirectoryCreatedPrivate) {
  // Without a users file no chooser is shown, the name is empty and both rights are granted. The
  // default data directory is created with mode 0700.
  ASSERT_TRUE(Select());
  EXPECT_FALSE(asked);
  EXPECT_EQ(user.name, "");
  EXPECT_EQ(user.dataDir, tmp.File("data/"));
  EXPECT_TRUE(user.canEditUser && user.canEditEMail);
  EXPECT_EQ(ModeOf(user.dataDir), 0700u);

  UsersIni("[Users]\n");  // a users file without users counts as none
  ASSERT_TRUE(Select());
  EXPECT_FALSE(asked);
  EXPECT_EQ(user.dataDir, tmp.File("data/"));
}

TEST_F(UsersTest, RequestedNameMatchesIgnoringCase) {
  // "BOB" selects "Bob" without a prompt because the requested name is matched ignoring case.
  loc.requestedUser = "BOB";
  UsersIni(kTwoUsers);
  ASSERT_TRUE(Select());
  EXPECT_FALSE(asked);
  EXPECT_EQ(user.name, "Bob");
  EXPECT_EQ(user.dataDir, "/srv/bob/");
  EXPECT_FALSE(user.canEditUser);
  EXPECT_TRUE(user.canEditEMail);
}

TEST_F(UsersTest, SingleUserIsUsedWhateverIsRequested) {
  // With a single user no chooser is shown, even when another name is requested. The data
  // directory gains a trailing slash and is created with mode 0700.
  UsersIni("[Users]\n0=Ann\n[Users : 0]\nDataDir=" + tmp.File("ann") + "\nCanEditEMail=0\n");
  for (const char* requested : {"", "Bob"}) {
    loc.requestedUser = requested;
    ASSERT_TRUE(Select());
    EXPECT_FALSE(asked);
    EXPECT_EQ(user.name, "Ann");
    EXPECT_EQ(user.dataDir, tmp.File("ann/"));
    EXPECT_FALSE(user.canEditEMail);
    EXPECT_EQ(ModeOf(user.dataDir), 0700u);
  }
}

TEST_F(UsersTest, ChooserPicksOrCancels) {
  UsersIni(kTwoUsers);
  loc.requestedUser = "Carol";  // no such user
  ASSERT_TRUE(Select(1));
  EXPECT_EQ(asked, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(user.name, "Bob");

  TCurrentUser before = user;
  EXPECT_FALSE(Select(std::nullopt));
  EXPECT_EQ(user.name, before.name);  // untouched on cancel
  // An index past the two names throws std::out_of_range.
  EXPECT_THROW(Select(2), std::out_of_range);
}

TEST_F(UsersTest, DataDirectoryOfAUser) {
  struct Case {
    std::string stored;
    std::string expected;
  } cases[] = {
      {"", tmp.File("data/")},               // empty falls back to the default
      {"  ", tmp.File("data/")},
      {"/srv/x", "/srv/x/"},
      {"rel/x", tmp.File("users/rel/x/")},   // relative to the users directory
  };
  // Blank entries fall back to the default data directory and absolute ones get a trailing slash.
  // Relative ones resolve against the users directory, and a control character throws EVelmor.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ResolveUserDataDir(TUser{"U", c.stored}, loc), c.expected);
  }
  EXPECT_THROW(ResolveUserDataDir(TUser{"U", "/srv/\x01x"}, loc), EVelmor);
}

TEST_F(UsersTest, NewUserDataDirectoryStaysInsideUsersFolder) {
  const std::string base = tmp.File("users/Users/");
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  } cases[] = {
      {"Alice", base + "Alice/"},
      {"  Al ice ", base + "Al ice/"},
      {"a/b", base + "ab/"},
      {"../../etc", base + "....etc/"},
      {"we\"ird,:?\\`", base + "weird/"},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/../", std::nullopt},
      {"...", std::nullopt},
      {"", std::nullopt},
      {"//", std::nullopt},
  };
  // New data directories go under "Users/" in the users directory. Blanks are trimmed; '/', '"',
  // ',', ':', '?', '\\' and '`' are dropped, but dots are kept, so "../../etc" becomes "....etc".
  // A name that reduces to only dots, or to nothing, yields nullopt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewUserDataDir(tmp.File("users/"), c.name), c.expected);
  }
}

TEST_F(UsersTest, SaveRefusesInvalidRowsAndWritesNothing) {
  struct Case {
    std::vector<TUser> rows;
    std::string text;
    std::optional<size_t> row;
  } cases[] = {
      {{{"Ann", "/a"}, {"  ", "/b"}}, "A Username is mandatory.", 1},
      {{{"Ann", " "}}, "A Data directory is mandatory.", 0},
      {{{"Ann", "/a", false}, {"Bob", "/b", false}}, "At least one user should be able to edit users.", std::nullopt},
      {{}, "At least one user should be able to edit users.", std::nullopt},
  };
  // Each bad row set returns the message and the row it concerns, or nullopt when it concerns the
  // whole list, such as nobody being able to edit users, which an empty list also fails. No file
  // is written in any case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto error = SaveUsers(loc.usersDir, c.rows);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, c.text);
    EXPECT_EQ(error->row, c.row);
    EXPECT_FALSE(FileExists(UsersFileName(loc.usersDir)));
  }
}

TEST_F(UsersTest, SaveRewritesUsersSectionAndLeavesStaleSections) {
  // TUser fields are name, data directory, CanEditUser and CanEditEMail, and the two flags default
  // to true. Names are trimmed and a new file uses LF.
  ASSERT_FALSE(SaveUsers(loc.usersDir, {{" Ann ", "/srv/ann"}, {"Bob", "/srv/bob", false, true}, {"Cy", "/srv/cy", true, false}}));
  EXPECT_EQ(ReadFile(UsersFileName(loc.usersDir)),
            "[Users]\n0=Ann\n1=Bob\n2=Cy\n"
            "[Users : 0]\nDataDir=/srv/ann\nCanEditUser=1\nCanEditEMail=1\n"
            "[Users : 1]\nDataDir=/srv/bob\nCanEditUser=0\nCanEditEMail=1\n"
            "[Users : 2]\nDataDir=/srv/cy\nCanEditUser=1\nCanEditEMail=0\n");

  // Removing Ann: "Users" is written anew at the end, row 2's section stays.
  ASSERT_FALSE(SaveUsers(loc.usersDir, {{"Bob", "/srv/bob", false, true}, {"Cy", "/srv/cy", true, false}}));
  // Sections 0 and 1 are rewritten in place and section 2 is left as it was. The [Users] section
  // is removed and appended at the end. ReadUsers follows only the names under [Users], so the
  // stale section is ignored.
  EXPECT_EQ(ReadFile(UsersFileName(loc.usersDir)),
            "[Users : 0]\nDataDir=/srv/bob\nCanEditUser=0\nCanEditEMail=1\n"
            "[Users : 1]\nDataDir=/srv/cy\nCanEditUser=1\nCanEditEMail=0\n"
            "[Users : 2]\nDataDir=/srv/cy\nCanEditUser=1\nCanEditEMail=0\n"
            "[Users]\n0=Bob\n1=Cy\n");
  EXPECT_EQ(ReadUsers(loc.usersDir),
            (std::vector<TUser>{{"Bob", "/srv/bob", false, true}, {"Cy", "/srv/cy", true, false}}));
}

TEST_F(UsersTest, SaveKeepsWindowsLineEndsOfAnExistingFile) {
  UsersIni(kTwoUsers);
  ASSERT_FALSE(SaveUsers(loc.usersDir, {{"Ann", "/srv/ann"}}));
  // Only one row is saved, so Bob's old section 1 stays untouched. The existing CRLF line ends are
  // used for everything written.
  EXPECT_EQ(ReadFile(UsersFileName(loc.usersDir)),
            "[Users : 0]\r\nDataDir=/srv/ann\r\nCanEditUser=1\r\nCanEditEMail=1\r\n"
            "[Users : 1]\r\nDataDir=/srv/bob\r\nCanEditUser=0\r\n"
            "[Users]\r\n0=Ann\r\n");
}

TEST_F(UsersTest, SaveCreatesUsersDirectory) {
  std::string dir = tmp.File("new/users/");
  // A missing users directory is created together with its parents, mode 0700.
  ASSERT_FALSE(SaveUsers(dir, {{"Ann", "/srv/ann"}}));
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_EQ(ReadUsers(dir).size(), 1u);
}

TEST_F(UsersTest, EditingWithoutUsersShowsDefaultRow) {
  TCurrentUser current{"", tmp.File("data/"), true, false};
  // Without a users file, editing offers one "[Default]" row carrying the current user's data
  // directory and rights.
  EXPECT_EQ(LoadUsersForEditing(loc.usersDir, current),
            (std::vector<TUser>{{"[Default]", tmp.File("data/"), true, false}}));
  UsersIni(kTwoUsers);
  EXPECT_EQ(LoadUsersForEditing(loc.usersDir, current).size(), 2u);
}

TEST_F(UsersTest, ReadingIsBounded) {
  std::string text = "[Users]\n";
  for (size_t i = 0; i < kMaxUsers + 5; ++i) text += std::to_string(i) + "=u\n";
  UsersIni(text);
  // Only the first kMaxUsers names are read.
  EXPECT_EQ(ReadUsers(loc.usersDir).size(), kMaxUsers);
  // The largest file accepted, all distinct keys: read in linear time.
  text = "[Users]\n";
  for (size_t i = 0; text.size() < 1000 * 1000; ++i) text += std::to_string(i) + "=u\n";
  UsersIni(text);
  EXPECT_EQ(ReadUsers(loc.usersDir).size(), kMaxUsers);
  // A file of just over 2 MiB is refused with EVelmor, while the file of about a million bytes
  // above is read.
  UsersIni("[Users]\n0=Ann\n" + std::string(2 * 1024 * 1024, ';'));
  EXPECT_THROW(ReadUsers(loc.usersDir), EVelmor);
}
