/*
 * Tests how ResolveLocations picks the users folder, data folder, default user, settings file and
 * store key prefix. An explicit user name beats the registry file, which beats a Settings.ini
 * beside the executable or, failing that, in an XDG config folder, with built-in defaults last.
 * The fixture lays out a fake installation in a temp dir and points TLocationSources at it.
 * Unusable values are dropped and noted in loc.notes, and InitAppLocations resolves only once per
 * process.
 */
#include "app/Locations.h"
#include "platform/Files.h"
#include "store/StoreKey.h"
#include "support/TestSupport.h"

#include <cstdlib>

using namespace velmor;
using velmor::test::TTempDir;
using velmor::test::WriteFile;

namespace {

// An installation inside a temp dir: an executable directory, a registry
// file, one XDG configuration directory and the default directories.
class LocationsTest : public ::testing::Test {
protected:
  LocationsTest() {
    // Only these folders are created; the default users and data folders are not.
    for (const char* d : {"bin", "etc/velmor", "share"}) MakeDirectories(tmp.File(d), 0700);
    sources.executableDir = tmp.File("bin");
    sources.registryFile = tmp.File("registry.ini");
    sources.configDirs = {tmp.File("etc")};
    sources.defaultUsersDir = tmp.File("share/velmor");
    sources.defaultDataDir = tmp.File("share/velmor/Data");
  }
  void Registry(const std::string& text) { WriteFile(sources.registryFile, text); }
  void SettingsBesideExe(const std::string& text) { WriteFile(tmp.File("bin/Settings.ini"), text); }
  void SettingsInXdg(const std::string& text) { WriteFile(tmp.File("etc/velmor/Settings.ini"), text); }

  TTempDir tmp;
  TLocationSources sources;
};

}  // namespace

// Default folders gain a trailing slash, and settingsFile stays empty when no Settings.ini is
// found.
TEST_F(LocationsTest, NothingConfiguredGivesDefaultsWithTrailingSlash) {
  TLocations loc = ResolveLocations("", sources);
  EXPECT_EQ(loc.requestedUser, "");
  EXPECT_EQ(loc.usersDir, tmp.File("share/velmor/"));
  EXPECT_EQ(loc.dataDir, tmp.File("share/velmor/Data/"));
  EXPECT_EQ(loc.settingsFile, "");
  EXPECT_FALSE(loc.storeKeyPrefix);
  EXPECT_TRUE(loc.notes.empty());
}

TEST_F(LocationsTest, RegistryComesFirst) {
  Registry("[Software\\Velmor]\nDefaultUser=Ann\n[Software\\Velmor\\Directories]\nUsersDir=" + tmp.File("reg") + "\n");
  SettingsBesideExe("[Directories]\nUsersDir=" + tmp.File("ini") + "\n[General]\nDefaultUser=Ini\n");
  TLocations loc = ResolveLocations("", sources);
  EXPECT_EQ(loc.requestedUser, "Ann");
  EXPECT_EQ(loc.usersDir, tmp.File("reg/"));
  EXPECT_EQ(ResolveLocations("Bob", sources).requestedUser, "Bob");  // -User= beats the registry
}

TEST_F(LocationsTest, SettingsIniFillsWhatTheRegistryLacks) {
  SettingsBesideExe("[Directories]\nUsersDir=" + tmp.File("ini") + "\n[General]\nDefaultUser=Ini\n");
  TLocations loc = ResolveLocations("", sources);
  EXPECT_EQ(loc.usersDir, tmp.File("ini/"));
  EXPECT_EQ(loc.requestedUser, "Ini");
  EXPECT_EQ(loc.settingsFile, tmp.File("bin/Settings.ini"));
  EXPECT_EQ(ResolveLocations("Bob", sources).requestedUser, "Bob");

  // A registry default user wins over Settings.ini's.
  Registry("[Software\\Velmor]\nDefaultUser=Ann\n");
  EXPECT_EQ(ResolveLocations("", sources).requestedUser, "Ann");
}

// The file beside the executable wins over the XDG one once both exist.
TEST_F(LocationsTest, SettingsIniInXdgConfigDirWhenNoneBesideExecutable) {
  SettingsInXdg("[Directories]\nUsersDir=" + tmp.File("xdg") + "\n");
  EXPECT_EQ(ResolveLocations("", sources).usersDir, tmp.File("xdg/"));
  SettingsBesideExe("[Directories]\nUsersDir=" + tmp.File("exe") + "\n");
  EXPECT_EQ(ResolveLocations("", sources).usersDir, tmp.File("exe/"));
}

// A relative path, a control character and a 5000-character path are each rejected; both sources
// give the bad value, hence two notes and the default folder.
TEST_F(LocationsTest, UnusableDirectoriesAreIgnoredAndNoted) {
  for (const std::string& bad : std::vector<std::string>{"relative/users", "/abs\x01path", std::string(5000, '/')}) {
    SCOPED_TRACE(bad.substr(0, 20));
    Registry("[Software\\Velmor\\Directories]\nUsersDir=" + bad + "\n");
    SettingsBesideExe("[Directories]\nUsersDir=" + bad + "\n");
    TLocations loc = ResolveLocations("", sources);
    EXPECT_EQ(loc.usersDir, tmp.File("share/velmor/"));
    EXPECT_EQ(loc.notes.size(), 2u);
  }
}

// The prefix length is counted in UTF-8 characters, not bytes: "\xC3\xA4" plus seven letters is
// nine bytes but eight characters and is accepted. Each rejected value adds one note.
TEST_F(LocationsTest, StoreKeyPrefixMustHaveEightCharacters) {
  struct Case {
    std::string value;
    std::optional<std::string> expected;
  } cases[] = {
      {"AbCd1234", "AbCd1234"},
      {"\xC3\xA4" "bcdefgh", "\xC3\xA4" "bcdefgh"},  // eight characters, nine bytes
      {"short", std::nullopt},
      {"ninechars", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SettingsInXdg("[Store]\nKeyPrefix=" + c.value + "\n");
    TLocations loc = ResolveLocations("", sources);
    EXPECT_EQ(loc.storeKeyPrefix, c.expected);
    EXPECT_EQ(loc.notes.size(), c.expected ? 0u : 1u);
  }
}

// The 2 MiB file is skipped as a whole, so even its valid UsersDir is ignored.
TEST_F(LocationsTest, OversizedSettingsFileIsNotRead) {
  SettingsBesideExe("[Directories]\nUsersDir=" + tmp.File("ini") + "\n" + std::string(2 * 1024 * 1024, ';'));
  TLocations loc = ResolveLocations("", sources);
  EXPECT_EQ(loc.usersDir, tmp.File("share/velmor/"));
  EXPECT_EQ(loc.notes.size(), 1u);
}

// The first call resolves and sets the global store key prefix; later calls return the same object
// and ignore their arguments. The old prefix is restored so that the global does not leak into
// other tests.
TEST_F(LocationsTest, InitAppLocationsResolvesOnceAndAppliesPrefix) {
  const std::string before = StoreKeyPrefix();
  SettingsInXdg("[Store]\nKeyPrefix=Pkgr0001\n");
  const TLocations& first = InitAppLocations("Ann", sources);
  EXPECT_EQ(StoreKeyPrefix(), "Pkgr0001");
  EXPECT_EQ(&InitAppLocations("Bob", sources), &first);
  EXPECT_EQ(AppLocations().requestedUser, "Ann");
  SetStoreKeyPrefix(before);
}

TEST(LocationSources, FollowTheXdgEnvironment) {
  TTempDir tmp;
  ::setenv("XDG_DATA_HOME", tmp.File("data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", tmp.File("config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (tmp.File("etc1") + ":" + tmp.File("etc2")).c_str(), 1);
  // The variables are unset right after reading, before any assertion can end the test, so that
  // they do not affect other tests.
  TLocationSources s = TLocationSources::FromEnvironment();
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_CONFIG_DIRS");
  EXPECT_EQ(s.defaultUsersDir, tmp.File("data/velmor"));
  EXPECT_EQ(s.defaultDataDir, tmp.File("data/velmor/Data"));
  EXPECT_EQ(s.registryFile, tmp.File("config/velmor/registry.ini"));
  // XDG_CONFIG_DIRS is split at colons, in order.
  EXPECT_EQ(s.configDirs, (std::vector<std::string>{tmp.File("etc1"), tmp.File("etc2")}));
}
