// The saved destination: the value name made from the default path, the
// value written at Install under HKCU "Software\Tavlok SFX", and the next
// run's Path command proposing it.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/installer_state.h"
#include "installer/script.h"
#include "script/script_test_util.h"

using scripttest::OwnerDialog;
using scripttest::ResetInstallerState;
using scripttest::RunPasses;

namespace {

const wchar_t kKey[] = L"Software\\Tavlok SFX";

// Reads into a fixed 8,192-byte buffer and keeps size/2 wide characters, so a stored terminating
// zero stays in the string. A missing key or value, or one larger than the buffer, returns false
// and leaves data untouched.
bool ReadValue(const std::wstring &name, std::wstring *data, DWORD *type) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  std::vector<BYTE> buffer(8192);
  DWORD size = DWORD(buffer.size());
  bool ok = RegQueryValueExW(key, name.c_str(), nullptr, type, buffer.data(), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (ok) data->assign(reinterpret_cast<wchar_t *>(buffer.data()), size / 2);
  return ok;
}

// The size is in bytes. For example, 18 for L"E:\\Saved" stores its eight characters plus the
// zero. A failed ASSERT here returns from this helper only, not from the calling test.
void WriteValue(const std::wstring &name, DWORD type, const void *data, DWORD size) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
  RegCloseKey(key);
}

// Returns quietly when the key cannot be opened, so TearDown may name values that were never
// written.
void DeleteValue(const std::wstring &name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

// Fills a 1,024-character buffer through MakeSavePathValueName. It is the same naming the
// installer uses, so the helpers touch the values the code under test reads.
std::wstring ValueName(const std::wstring &path) {
  wchar_t name[1024];
  MakeSavePathValueName(name, path.c_str());
  return name;
}

// The fixture resets installer state around each test, and TearDown deletes the values named from
// the four default paths used here, so saved folders never carry over into the next test or run.
class ScriptSavedPath : public testing::Test {
 protected:
  void SetUp() override { ResetInstallerState(); }
  void TearDown() override {
    for (const wchar_t *p : {L"D:\\ZolTest\\Tool", L"D:\\ZolTest\\Other", L"D:\\ZolTest\\Big", L"D:\\ZolTest\\Odd"})
      DeleteValue(ValueName(p));
    ResetInstallerState();
  }
};

TEST_F(ScriptSavedPath, ValueNames) {
  struct Case {
    const wchar_t *path, *name;
  } cases[] = {
      {L"D:\\Program Files\\App", L"D%%Program Files%App"},
      {L"C:/x/y", L"C%%x%y"},
      {L"\\\\server\\share", L"%%server%share"},
      {L"Sub", L"Sub"},
      {L"", L""},
  };
  // Each ':', '\' and '/' becomes '%'. For example, "D:\" gives "D%%", so "D:\Program Files\App"
  // gives "D%%Program Files%App". An empty path gives an empty name.
  for (const Case &c : cases) EXPECT_EQ(ValueName(c.path), c.name) << c.path;
}

TEST_F(ScriptSavedPath, SavedAtInstallAndProposedByTheNextRun) {
  // First run: SavePath and Path, then Install with another folder.
  const std::wstring script = L"SavePath\nPath=D:\\ZolTest\\Tool";
  {
    OwnerDialog owner;
    RunPasses(owner.hwnd(), script, {PassSettings, PassIntro});
    EXPECT_EQ(owner.Destination(), L"D:\\ZolTest\\Tool");
    // The value name comes from the script's default path, not from the folder being saved. That
    // is why it is read back as "D%%ZolTest%Tool".
    SaveDestinationPath(L"E:\\Apps\\Tool");
  }
  std::wstring data;
  DWORD type = 0;
  ASSERT_TRUE(ReadValue(L"D%%ZolTest%Tool", &data, &type));
  EXPECT_EQ(type, DWORD(REG_SZ));
  // REG_SZ data was written with its zero, and ReadValue keeps it, hence the appended L'\0'.
  EXPECT_EQ(data, std::wstring(L"E:\\Apps\\Tool") + L'\0');

  // Next run: the same default path proposes the saved folder and lists both.
  ResetInstallerState();
  OwnerDialog owner;
  RunPasses(owner.hwnd(), script, {PassSettings, PassIntro});
  EXPECT_EQ(owner.Destination(), L"E:\\Apps\\Tool");
  EXPECT_STREQ(InstallerState::scriptDefaultPath, L"D:\\ZolTest\\Tool");
  // The script's default comes first in the list and the saved folder second.
  EXPECT_EQ(owner.ListItems(), (std::vector<std::wstring>{L"D:\\ZolTest\\Tool", L"E:\\Apps\\Tool"}));

  // Another default path has no saved folder.
  ResetInstallerState();
  OwnerDialog other;
  RunPasses(other.hwnd(), L"SavePath\nPath=D:\\ZolTest\\Other", {PassSettings, PassIntro});
  EXPECT_EQ(other.Destination(), L"D:\\ZolTest\\Other");
  EXPECT_EQ(other.ListItems(), std::vector<std::wstring>{L"D:\\ZolTest\\Other"});
}

TEST_F(ScriptSavedPath, WithoutSavePathNothingIsSavedOrProposed) {
  OwnerDialog owner;
  RunPasses(owner.hwnd(), L"Path=D:\\ZolTest\\Tool", {PassSettings, PassIntro});
  SaveDestinationPath(L"E:\\Apps\\Tool");
  std::wstring data;
  DWORD type;
  EXPECT_FALSE(ReadValue(L"D%%ZolTest%Tool", &data, &type));

  // This value is present in the registry, yet the next run must still propose the script's own
  // path because SavePath is absent.
  WriteValue(L"D%%ZolTest%Tool", REG_SZ, L"E:\\Saved", 18);
  ResetInstallerState();
  OwnerDialog second;
  RunPasses(second.hwnd(), L"Path=D:\\ZolTest\\Tool", {PassSettings, PassIntro});
  EXPECT_EQ(second.Destination(), L"D:\\ZolTest\\Tool");
  // SavePath acts in pass 7 only: a script that runs pass 0 alone proposes nothing.
  ResetInstallerState();
  OwnerDialog third;
  RunPasses(third.hwnd(), L"SavePath\nPath=D:\\ZolTest\\Tool", {PassIntro});
  EXPECT_EQ(third.Destination(), L"D:\\ZolTest\\Tool");
}

TEST_F(ScriptSavedPath, NoDefaultPathNothingSaved) {
  InstallerState::savePathEnabled = true;
  SaveDestinationPath(L"E:\\Apps\\Tool");
  std::wstring data;
  DWORD type;
  // With no Path default there is no value name to save under, so not even an empty-named value
  // may appear.
  EXPECT_FALSE(ReadValue(L"", &data, &type));
}

TEST_F(ScriptSavedPath, StoredValuesOfEveryShape) {
  InstallerState::savePathEnabled = true;
  const std::wstring name = ValueName(L"D:\\ZolTest\\Odd");
  wchar_t path[1024];

  // Any type is taken; a value without its zero is cut at its size.
  WriteValue(name, REG_EXPAND_SZ, L"%TEMP%\\x", 16);
  // The default is copied in before every load because LoadSavedDestinationPath takes the value
  // name from path and overwrites it in place.
  wcscpy(path, L"D:\\ZolTest\\Odd");
  LoadSavedDestinationPath(path, 1024);
  EXPECT_STREQ(path, L"%TEMP%\\x");

  const wchar_t noZero[] = {L'F', L':', L'\\', L'n'};
  // These are four characters, 8 bytes, with no zero. The loader ends the string after them:
  // "F:\n".
  WriteValue(name, REG_BINARY, noZero, sizeof(noZero));
  wcscpy(path, L"D:\\ZolTest\\Odd");
  LoadSavedDestinationPath(path, 1024);
  EXPECT_STREQ(path, L"F:\\n");

  // 1,023 characters and the zero fill the 2,048 bytes: taken.
  std::wstring longest = L"G:\\" + std::wstring(1020, L'l');
  // 1,023 characters plus the zero are exactly 2,048 bytes, the limit for a capacity of 1,024.
  WriteValue(name, REG_SZ, longest.c_str(), DWORD((longest.size() + 1) * 2));
  wcscpy(path, L"D:\\ZolTest\\Odd");
  LoadSavedDestinationPath(path, 1024);
  EXPECT_EQ(std::wstring(path), longest);

  // 1,024 characters without a zero are still 2,048 bytes: cut to 1,023.
  std::wstring full = L"H:\\" + std::wstring(1021, L'f');
  // Here the 1,024 characters fill 2,048 bytes with no room left for a zero. The last one is
  // dropped.
  WriteValue(name, REG_BINARY, full.c_str(), DWORD(full.size() * 2));
  wcscpy(path, L"D:\\ZolTest\\Odd");
  LoadSavedDestinationPath(path, 1024);
  EXPECT_EQ(std::wstring(path), full.substr(0, 1023));

  // Larger than 2,048 bytes: the path stays.
  std::wstring big = L"I:\\" + std::wstring(1100, L'b');
  // 1,103 characters plus the zero are 2,208 bytes, past the limit, so path keeps its default.
  WriteValue(name, REG_SZ, big.c_str(), DWORD((big.size() + 1) * 2));
  wcscpy(path, L"D:\\ZolTest\\Odd");
  LoadSavedDestinationPath(path, 1024);
  EXPECT_STREQ(path, L"D:\\ZolTest\\Odd");

  // A smaller capacity cuts the copy.
  WriteValue(name, REG_SZ, L"J:\\abcdef", 20);
  wcscpy(path, L"D:\\ZolTest\\Odd");
  // Capacity 6 keeps five characters and the zero, so "J:\abcdef" becomes "J:\ab".
  LoadSavedDestinationPath(path, 6);
  EXPECT_STREQ(path, L"J:\\ab");
}

}  // namespace
