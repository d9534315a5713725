// DateTime: DOS layout, FILETIME round trips, comparisons.
#include <gtest/gtest.h>

#include "core/date_time.h"

namespace {

// Only the date and time fields are set; dayOfWeek and dayOfYear keep their defaults.
DateTime Make(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s, int32_t sub = 0) {
  DateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  t.subSecond = sub;
  return t;
}

// The 0xAA fill makes a ToFileTime that returns without writing show up as a nonzero value. The
// zero expectations below depend on that.
uint64_t FileTimeOf(const DateTime &t) {
  FILETIME ft;
  ft.dwLowDateTime = ft.dwHighDateTime = 0xAAAAAAAAu;  // must be overwritten
  t.ToFileTime(&ft);
  return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

TEST(DateTime, DosLayout) {
  struct Case {
    int32_t y, mo, d, h, mi, s;
    uint32_t dos;
    int32_t secondBack;  // second after FromDos (an odd second loses its last bit)
    int32_t yearBack;    // year after FromDos (years wrap modulo 128)
  };
  // A DOS time stores seconds halved, so 59 comes back as 58. The year is 7 bits from 1980: 1970
  // gives -10, which wraps modulo 128 to 118, giving 1980 + 118 = 2098. 2107 is 1980 + 127, the
  // last year that fits.
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000u, 0, 1980},
      {2024, 2, 29, 13, 45, 59, 0x585D6DBDu, 58, 2024},
      {1970, 1, 1, 0, 0, 0, 0xEC210000u, 0, 2098},
      {2107, 12, 31, 23, 59, 58, 0xFF9FBF7Du, 58, 2107},
  };
  for (const Case &c : cases) {
    DateTime t = Make(c.y, c.mo, c.d, c.h, c.mi, c.s, 1234567);  // subSecond is dropped
    EXPECT_EQ(t.AsDosTime(), c.dos) << c.y;
    DateTime back;
    back.FromDos(c.dos);
    EXPECT_EQ(back.year, c.yearBack);
    EXPECT_EQ(back.month, c.mo);
    EXPECT_EQ(back.day, c.d);
    EXPECT_EQ(back.hour, c.h);
    EXPECT_EQ(back.minute, c.mi);
    EXPECT_EQ(back.second, c.secondBack);
    EXPECT_EQ(back.subSecond, 0);
    EXPECT_EQ(back.AsDosTime(), c.dos);
  }
}

TEST(DateTime, FileTimeRoundTrips) {
  // DOS times through FILETIME and back, including the odd corners of the
  // calendar; FromFileTime restores every field.
  const uint32_t dosTimes[] = {0x00210000u, 0x585D6DBDu & ~1u, 0x2C2E7BAEu, 0xFF9FBF7Du,
                               0x38210000u, 0x585D0000u};
  for (uint32_t dos : dosTimes) {
    DateTime t;
    t.FromDos(dos);
    uint64_t ft = FileTimeOf(t);
    // 0 is the unconvertible result, so every valid DOS time must give a nonzero FILETIME.
    ASSERT_NE(ft, 0u) << std::hex << dos;
    FILETIME f;
    f.dwLowDateTime = uint32_t(ft);
    f.dwHighDateTime = uint32_t(ft >> 32);
    DateTime back;
    back.FromFileTime(f);
    EXPECT_TRUE(back.Equals(t)) << std::hex << dos;
    EXPECT_EQ(back.AsDosTime(), dos);
    // ToUInt64 is the same 64-bit FILETIME count.
    EXPECT_EQ(back.ToUInt64(), ft);
  }
  // The part below one second survives the round trip.
  DateTime fine = Make(2010, 6, 15, 12, 30, 45, 9999999);
  uint64_t ft = FileTimeOf(fine);
  // FILETIME counts 100 ns units, 10,000,000 to the second, so subSecond is the remainder.
  EXPECT_EQ(ft % 10000000u, 9999999u);
  FILETIME f;
  f.dwLowDateTime = uint32_t(ft);
  f.dwHighDateTime = uint32_t(ft >> 32);
  DateTime back;
  back.FromFileTime(f);
  EXPECT_EQ(back.subSecond, 9999999);
  EXPECT_TRUE(back.Equals(fine));
}

TEST(DateTime, UnconvertibleTimesGiveFileTimeZero) {
  // DOS time 0: month 0 and day 0, which no FILETIME names. Such a record
  // must give 0 (time left unchanged), not leftover bytes.
  struct Case {
    const char *what;
    DateTime t;
  };
  DateTime dosZero;
  dosZero.FromDos(0);
  const Case cases[] = {
      {"DOS 0", dosZero},
      {"month 13", Make(2000, 13, 1, 0, 0, 0)},
      {"day 32", Make(2000, 1, 32, 0, 0, 0)},
      {"30 February", Make(2001, 2, 30, 0, 0, 0)},
      {"hour 24", Make(2000, 1, 1, 24, 0, 0)},
      {"year 1600", Make(1600, 1, 1, 0, 0, 0)},
      {"negative month", Make(2000, -1, 1, 0, 0, 0)},
      {"month 65537 (fits no WORD)", Make(2000, 65537, 1, 0, 0, 0)},
      {"unset", DateTime()},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FileTimeOf(c.t), 0u) << c.what;
    if (c.t.year != 0) EXPECT_EQ(c.t.ToUInt64(), 0u) << c.what;
  }
}

TEST(DateTime, DayOfYearAndWeek) {
  struct Case {
    int32_t y, mo, d;
    int32_t dayOfYear, dayOfWeek;
  };
  // dayOfYear counts from 0 and dayOfWeek counts from Sunday = 0. For example, 2024-03-01 is 31 +
  // 29 = 60 and a Friday (5). 1900 is not a leap year, so its 1 March is 59.
  const Case cases[] = {{2024, 3, 1, 60, 5}, {2023, 3, 1, 59, 3}, {2024, 1, 1, 0, 1},
                        {2000, 12, 31, 365, 0}, {1900, 3, 1, 59, 4}};
  for (const Case &c : cases) {
    FILETIME f;
    uint64_t ft = FileTimeOf(Make(c.y, c.mo, c.d, 12, 0, 0));
    f.dwLowDateTime = uint32_t(ft);
    f.dwHighDateTime = uint32_t(ft >> 32);
    DateTime t;
    t.FromFileTime(f);
    EXPECT_EQ(t.dayOfYear, c.dayOfYear) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_EQ(t.dayOfWeek, c.dayOfWeek) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(DateTime, LeapYears) {
  // 1900 divides by 100 but not by 400, so it is not a leap year; 2000 divides by 400, so it is.
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
}

TEST(DateTime, Comparisons) {
  DateTime a = Make(2020, 5, 5, 10, 0, 0, 100);
  DateTime b = a;
  b.subSecond = 200;
  // Equality and ordering compare subSecond too: 100 against 200 decides the order.
  EXPECT_FALSE(a.Equals(b));  // subSecond counts
  EXPECT_TRUE(a.IsOlderThan(b));
  EXPECT_TRUE(b.IsNewerThan(a));
  EXPECT_TRUE(b.IsNewerOrEqual(a));
  EXPECT_FALSE(a.IsNewerOrEqual(b));

  DateTime c = a;
  c.dayOfWeek = 3;
  c.dayOfYear = 77;
  EXPECT_TRUE(a.Equals(c));  // dayOfWeek and dayOfYear do not
  EXPECT_TRUE(a.IsNewerOrEqual(c));

  DateTime unset1, unset2;
  // An unset record sorts before any set one. Two unset records are neither older nor newer than
  // each other.
  EXPECT_TRUE(unset1.IsOlderThan(a));
  EXPECT_EQ(unset1.ToUInt64(), 0u);
  EXPECT_FALSE(unset1.IsOlderThan(unset2));
  EXPECT_FALSE(unset1.IsNewerThan(unset2));
}

TEST(DateTime, SetCurrentIsSet) {
  DateTime now;
  now.SetCurrent();
  // The year comes from the system clock, so the test only requires a plausible year and a
  // convertible time.
  EXPECT_GE(now.year, 2020);
  EXPECT_NE(now.ToUInt64(), 0u);
}

}  // namespace
