// Replays the fuzz cases kept in tests/fuzz/regressions/ (inputs that once
// crashed, hung or misbehaved in the native sanitizer build, and a few seeds)
// through the same case body, built for Windows and run under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "fuzz_decode_one.h"
#include "lz_test_support.h"

TEST(FuzzRegressions, EveryKeptCaseDecodes) {
  DecodeHarness links;  // the recording callbacks for the error reporter
  std::string dir = std::string("Z:") + ZOL_FUZZ_REGRESSIONS;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((dir + "/*").c_str(), &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, h) << dir;
  int cases = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string path = dir + "/" + found.cFileName;
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f) << path;
    std::vector<uint8_t> data;
    int c;
    while ((c = fgetc(f)) != EOF) data.push_back((uint8_t)c);
    fclose(f);
    SCOPED_TRACE(found.cFileName);
    uint64_t written = DecodeFuzzInput(data.data(), data.size());
    uint32_t expected = data.size() >= 4 ? (data[1] | data[2] << 8 | (uint32_t)data[3] << 16) : 0;
    EXPECT_LE(written, 2ull * expected);
    cases++;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  EXPECT_GT(cases, 0);
}
