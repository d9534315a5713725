// CommandSettings defaults and the wipe on destruction.
#include <gtest/gtest.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "archive/command_settings.h"

namespace {

// Every default is 0 or empty except modifiedTimeMode, which is 4. Reset restores exactly these
// defaults, including the 4 and the empty password.
TEST(CommandSettings, Defaults) {
  CommandSettings s;
  EXPECT_STREQ(s.destPath, "");
  EXPECT_STREQ(s.destPathWide, L"");
  EXPECT_STREQ(s.password, L"");
  EXPECT_EQ(s.overwriteMode, 0);
  EXPECT_EQ(s.clearArchiveAttr | s.freshenOnly | s.updateNewer | s.assumeYes | s.keepDamaged |
                s.shareArchiveWrite | s.noAttributes | s.testOnly,
            0);
  EXPECT_EQ(s.pathMode, 0);
  EXPECT_EQ(s.scanAllEntries, 0);
  EXPECT_EQ(s.versionSelect, 0);
  EXPECT_EQ(s.modifiedTimeMode, 4);
  EXPECT_EQ(s.createdTimeMode, 0);
  EXPECT_EQ(s.accessedTimeMode, 0);

  s.updateNewer = 1;
  wcscpy(s.password, L"secret");
  s.createdTimeMode = 4;
  s.Reset();
  EXPECT_EQ(s.updateNewer, 0);
  EXPECT_STREQ(s.password, L"");
  EXPECT_EQ(s.createdTimeMode, 0);
  EXPECT_EQ(s.modifiedTimeMode, 4);
}

TEST(CommandSettings, DestructionWipesThePassword) {
  // Placement new in raw storage keeps the bytes readable after the destructor runs. The loop then
  // requires every byte of the object to be zero, not only the password.
  alignas(CommandSettings) unsigned char storage[sizeof(CommandSettings)];
  CommandSettings *s = new (storage) CommandSettings;
  wcscpy(s->password, L"secret");
  s->~CommandSettings();
  for (size_t i = 0; i < sizeof(storage); i++) ASSERT_EQ(storage[i], 0) << i;
}

}  // namespace
