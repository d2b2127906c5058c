// Programs and scripts of this system recognised by name and first bytes.
#include "message/LaunchSafety.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

TEST(LaunchSafety, ExtensionsAndContent) {
  for (const char* name : {"run.sh", "tool.PY", "app.AppImage", "start.desktop", "lib.jar", "x.tar.run"})
    EXPECT_TRUE(IsExecutableExtension(name)) << name;
  for (const char* name : {"notes.txt", "photo.png", "sh", "archive.shar", "README"})
    EXPECT_FALSE(IsExecutableExtension(name)) << name;

  EXPECT_TRUE(IsExecutableContent(std::string("\x7f" "ELF\x02\x01", 6)));
  EXPECT_TRUE(IsExecutableContent("#!/bin/sh\necho hi"));
  EXPECT_TRUE(IsExecutableContent("\xEF\xBB\xBF  \n[Desktop Entry]\nExec=x"));
  EXPECT_FALSE(IsExecutableContent("just notes"));
  EXPECT_FALSE(IsExecutableContent(""));
  EXPECT_FALSE(IsExecutableContent(" #!/bin/sh"));

  // A harmless name over a script's bytes still counts.
  EXPECT_TRUE(IsExecutableAttachment("notes.txt", "#!/usr/bin/python3"));
  EXPECT_FALSE(IsExecutableAttachment("notes.txt", "hello"));
}

}  // namespace
}  // namespace velmor
