// DateTime conversions. UTC <-> local always goes through the system's current
// time-zone bias (FileTimeToLocalFileTime / LocalFileTimeToFileTime), so a
// round trip is exact whatever the zone.
#include "core/date_time.h"

// DOS date-time layout, least significant bit first:
//   bits 0-4 second/2, 5-10 minute, 11-15 hour, 16-20 day, 21-24 month,
//   25-31 year - 1980.
static const int kDosMinuteShift = 5;
static const int kDosHourShift = 11;
static const int kDosDayShift = 16;
static const int kDosMonthShift = 21;
static const int kDosYearShift = 25;
static_assert(kDosYearShift + 7 == 32, "the year field fills the top of the word");

static uint64_t FileTimeToUInt64(const FILETIME &ft) {
  return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

static FILETIME UInt64ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(value);
  ft.dwHighDateTime = DWORD(value >> 32);
  return ft;
}

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

DateTime &DateTime::FromFileTime(const FILETIME &utc) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) {
    year = 0;  // nothing the system can name: leave the record unset
    return *this;
  }
  year = st.wYear;
  month = st.wMonth;
  day = st.wDay;
  hour = st.wHour;
  minute = st.wMinute;
  second = st.wSecond;
  dayOfWeek = st.wDayOfWeek;

  static const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  dayOfYear = day - 1;
  for (int32_t m = 1; m < month && m <= 12; m++) dayOfYear += kMonthDays[m - 1];
  if (month > 2 && IsLeapYear(year)) dayOfYear++;

  // The 100 ns part of the local time below one second.
  FILETIME whole;
  st.wMilliseconds = 0;
  SystemTimeToFileTime(&st, &whole);
  subSecond = int32_t(local.dwLowDateTime - whole.dwLowDateTime);
  return *this;
}

void DateTime::SetCurrent() {
  SYSTEMTIME st;
  FILETIME ft;
  GetSystemTime(&st);
  SystemTimeToFileTime(&st, &ft);
  FromFileTime(ft);
}

static bool FitsWord(int32_t v) { return v >= 0 && v <= 0xFFFF; }

void DateTime::ToFileTime(FILETIME *out) const {
  *out = UInt64ToFileTime(0);
  // Values that a SYSTEMTIME cannot even hold are rejected here, the rest by
  // the system (month 0, day 0, years before 1601, ...).
  if (!FitsWord(year) || !FitsWord(month) || !FitsWord(day) || !FitsWord(hour) ||
      !FitsWord(minute) || !FitsWord(second))
    return;
  SYSTEMTIME st;
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDayOfWeek = 0;
  st.wDay = WORD(day);
  st.wHour = WORD(hour);
  st.wMinute = WORD(minute);
  st.wSecond = WORD(second);
  st.wMilliseconds = 0;
  FILETIME local;
  if (!SystemTimeToFileTime(&st, &local)) return;
  local = UInt64ToFileTime(FileTimeToUInt64(local) + uint64_t(int64_t(subSecond)));
  FILETIME utc;
  if (!LocalFileTimeToFileTime(&local, &utc)) return;
  *out = utc;
}

uint64_t DateTime::ToUInt64() const {
  if (year == 0) return 0;
  FILETIME ft;
  ToFileTime(&ft);
  return FileTimeToUInt64(ft);
}

bool DateTime::Equals(const DateTime &other) const {
  return year == other.year && month == other.month && day == other.day && hour == other.hour &&
         minute == other.minute && second == other.second && subSecond == other.subSecond;
}

uint32_t DateTime::AsDosTime() const {
  return (uint32_t(year) - 1980u) << kDosYearShift | uint32_t(month) << kDosMonthShift |
         uint32_t(day) << kDosDayShift | uint32_t(hour) << kDosHourShift |
         uint32_t(minute) << kDosMinuteShift | uint32_t(second) / 2;
}

void DateTime::FromDos(uint32_t dosTime) {
  second = int32_t(2 * (dosTime & 31));
  subSecond = 0;
  minute = int32_t((dosTime >> kDosMinuteShift) & 63);
  hour = int32_t((dosTime >> kDosHourShift) & 31);
  day = int32_t((dosTime >> kDosDayShift) & 31);
  month = int32_t((dosTime >> kDosMonthShift) & 15);
  year = int32_t(dosTime >> kDosYearShift) + 1980;
}
