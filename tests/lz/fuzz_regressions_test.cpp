// Replays the fuzz cases kept in tests/fuzz/regressions/ (inputs that once
// crashed, hung or misbehaved in the native sanitizer build, and a few seeds)
// through the same case body, built for Windows and run under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz_decode_one.h"
#include "kept_inputs.h"
#include "lz_test_support.h"

TEST(FuzzRegressions, EveryKeptCaseDecodes) {
  DecodeHarness links;  // the recording callbacks for the error reporter
  std::string dir = std::string("Z:") + ZOL_FUZZ_REGRESSIONS;
  std::vector<std::string> files;
  ASSERT_TRUE(ListKeptInputs(dir, files)) << dir;
  int cases = 0;
  for (const std::string &path : files) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadKeptInput(path, data)) << path;
    SCOPED_TRACE(path);
    uint64_t written = DecodeFuzzInput(data.data(), data.size());
    uint32_t expected = data.size() >= 4 ? (data[1] | data[2] << 8 | (uint32_t)data[3] << 16) : 0;
    EXPECT_LE(written, 2ull * expected);
    cases++;
  }
  EXPECT_GT(cases, 0);
}
