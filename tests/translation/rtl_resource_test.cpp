// A DIALOG resource named "RTL" in the program's module mirrors every dialog,
// with or without a translation block.
#include <gtest/gtest.h>

#include "errors/language_table.h"
#include "installer/installer_state.h"

TEST(RtlResource, DialogNamedRtlMirrorsWithoutABlock) {
  InstallerState::instance = GetModuleHandleW(nullptr);
  LanguageTable table;
  table.Init(L"no-such-module.exe");
  EXPECT_FALSE(table.IsLoaded());
  EXPECT_TRUE(table.rightToLeft);
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  table.ApplyRtlStyle(window);
  EXPECT_NE(0, GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  DestroyWindow(window);
}
