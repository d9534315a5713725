// GrowableArray growth rule and NamePairList walks.
#include <gtest/gtest.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "core/growable_array.h"
#include "core/name_pair_list.h"
#include "support/recording_callbacks.h"

namespace {

TEST(GrowableArray, GrowthRule) {
  struct Case {
    uint32_t step;      // Grow by this much from the previous state
    uint32_t size;      // expected size
    uint32_t capacity;  // expected capacity
  };
  // Empty + 1 -> 32; on to 33 -> 32 + 8 + 32 = 72; a jump past the step
  // gets exactly the new size.
  const Case cases[] = {{1, 1, 32}, {31, 32, 32}, {1, 33, 72}, {39, 72, 72},
                        {1, 73, 72 + 18 + 32}, {1000, 1073, 1073}};
  GrowableArray<uint8_t> a;
  for (const Case &c : cases) {
    a.Grow(c.step);
    EXPECT_EQ(a.size, c.size);
    EXPECT_EQ(a.capacity, c.capacity);
  }
  GrowableArray<uint8_t> b;
  b.Grow(100);
  EXPECT_EQ(b.capacity, 100u);
}

TEST(GrowableArray, SetSizeKeepsBlockAndContents) {
  GrowableArray<uint8_t> a;
  a.Grow(1);
  a.Grow(32);  // 33 elements: capacity 72
  a.SetSize(50);
  ASSERT_EQ(a.capacity, 72u);
  for (uint32_t i = 0; i < 50; i++) a[i] = uint8_t(i);
  uint8_t *block = a.data;
  a.SetSize(10);
  EXPECT_EQ(a.size, 10u);
  EXPECT_EQ(a.capacity, 72u);
  EXPECT_EQ(a.data, block);
  a.SetSize(60);  // within capacity: no reallocation, old bytes kept
  EXPECT_EQ(a.data, block);
  EXPECT_EQ(a[49], 49);
  a.SetSize(100);  // past capacity: Grow by 40 from 60, by the rule 72 + 18 + 32
  EXPECT_EQ(a.size, 100u);
  EXPECT_EQ(a.capacity, 122u);
  EXPECT_EQ(a[49], 49);
}

TEST(GrowableArray, PushAssignClear) {
  GrowableArray<uint32_t> v;
  for (uint32_t i = 0; i < 1000; i++) v.Push(i * 7);
  EXPECT_EQ(v.size, 1000u);
  for (uint32_t i = 0; i < 1000; i++) ASSERT_EQ(v[i], i * 7);

  GrowableArray<wchar_t> src(3), dst;
  memcpy(src.data, L"abc", 3 * sizeof(wchar_t));
  dst.Assign(src);
  ASSERT_EQ(dst.size, 3u);
  EXPECT_EQ(memcmp(dst.data, L"abc", 3 * sizeof(wchar_t)), 0);

  GrowableArray<wchar_t> empty;
  dst.Assign(empty);  // an empty source leaves the target empty, no block
  EXPECT_EQ(dst.size, 0u);
  EXPECT_EQ(dst.capacity, 0u);
  EXPECT_EQ(dst.data, nullptr);

  GrowableArray<uint8_t> zero(0);
  EXPECT_EQ(zero.data, nullptr);
  v.Clear();
  EXPECT_EQ(v.data, nullptr);
  EXPECT_EQ(v.capacity, 0u);
}

// A block whose byte count does not fit in 32 bits, or an append that would
// wrap the 32-bit size, is the fatal out-of-memory error: its line, then exit
// code 8.
TEST(GrowableArrayDeathTest, SizesPast32BitsAreOutOfMemory) {
  recordedUi.Clear();  // the line arrives through the recording callbacks
  EXPECT_EXIT({ GrowableArray<uint32_t> a(0x40000000u); }, ::testing::ExitedWithCode(8), "error: Not enough memory");
  EXPECT_EXIT(
      {
        GrowableArray<uint8_t> a;
        a.Grow(16);
        a.Grow(0xFFFFFFF8u);  // 16 + that wraps a 32-bit count
      },
      ::testing::ExitedWithCode(8), "error: Not enough memory");
}

TEST(NamePairList, WalkRewindReset) {
  NamePairList list;
  const char *n = "x";
  const wchar_t *w = L"x";
  EXPECT_FALSE(list.GetNext(&n, &w));
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(w, nullptr);

  list.AddNarrow("a");
  list.Add("b", L"c");
  list.Add(nullptr, nullptr);  // a pair of empty strings, not the end
  EXPECT_EQ(list.count, 3u);

  for (int pass = 0; pass < 2; pass++) {
    list.Rewind();
    ASSERT_TRUE(list.GetNext(&n, &w));
    EXPECT_STREQ(n, "a");
    EXPECT_STREQ(w, L"");
    ASSERT_TRUE(list.GetNext(&n, &w));
    EXPECT_STREQ(n, "b");
    EXPECT_STREQ(w, L"c");
    ASSERT_TRUE(list.GetNext(&n, nullptr));
    EXPECT_STREQ(n, "");
    EXPECT_FALSE(list.GetNext(&n, &w));
  }

  list.Reset();
  EXPECT_EQ(list.count, 0u);
  EXPECT_FALSE(list.GetNext(nullptr, nullptr));
}

TEST(NamePairList, GetNextCopyIsBounded) {
  NamePairList list;
  std::string longNarrow(1500, 'n');
  std::wstring longWide(1500, L'w');
  list.Add(longNarrow.c_str(), longWide.c_str());
  char narrow[1024 + 8];
  wchar_t wide[1024 + 8];
  memset(narrow, 'G', sizeof(narrow));
  wmemset(wide, L'G', 1024 + 8);
  ASSERT_TRUE(list.GetNextCopy(narrow, wide, 1024));
  EXPECT_EQ(strlen(narrow), 1023u);
  EXPECT_EQ(wcslen(wide), 1023u);
  EXPECT_EQ(narrow[1024], 'G');  // nothing past the buffer
  EXPECT_EQ(wide[1024], L'G');

  // At the end the buffers are left untouched.
  strcpy(narrow, "keep");
  EXPECT_FALSE(list.GetNextNarrowCopy(narrow, 1024));
  EXPECT_STREQ(narrow, "keep");
}

}  // namespace
