// DateTime: the engine's one time record, a local calendar time.
//
// Converted from and to the UTC FILETIME of the file system through the
// system's current time-zone conversion, from and to the DOS date-time of
// archive headers and found entries, and compared for the overwrite rules.
// A record is unset (year 0) until a From... operation or SetCurrent fills it.
// A record the system cannot convert (for example the DOS date-time 0, month 0
// and day 0) gives the FILETIME 0, which the file-time setters treat as "leave
// the time unchanged".
#pragma once

#include <stdint.h>
#include <windows.h>

struct DateTime {
  int32_t year;       // 0 = unset
  int32_t month;      // 1-12
  int32_t day;        // 1-31
  int32_t hour;       // 0-23
  int32_t minute;     // 0-59
  int32_t second;     // 0-59
  int32_t subSecond;  // below one second, in 100 ns units (0 to 9,999,999)
  int32_t dayOfWeek;  // 0 = Sunday; set only by FromFileTime
  int32_t dayOfYear;  // 0-based; set only by FromFileTime

  // Unset; the other fields are zeroed too, so a copy of an unset record is
  // never undefined data.
  DateTime() : year(0), month(0), day(0), hour(0), minute(0), second(0), subSecond(0),
               dayOfWeek(0), dayOfYear(0) {}

  // All nine fields from a UTC FILETIME, in local time. A FILETIME the system
  // cannot split leaves the record unset.
  DateTime &FromFileTime(const FILETIME &utc);
  void SetCurrent();
  // The record as a UTC FILETIME; 0 when the system rejects the fields.
  void ToFileTime(FILETIME *out) const;
  // 0 when unset, else ToFileTime as one 64-bit number.
  uint64_t ToUInt64() const;

  // year to subSecond equal; dayOfWeek and dayOfYear are not compared.
  bool Equals(const DateTime &other) const;
  bool IsOlderThan(const DateTime &other) const { return ToUInt64() < other.ToUInt64(); }
  bool IsNewerThan(const DateTime &other) const { return ToUInt64() > other.ToUInt64(); }
  bool IsNewerOrEqual(const DateTime &other) const { return IsNewerThan(other) || Equals(other); }

  // Fields shifted in unmasked: years outside 1980..2107 wrap modulo 128, an
  // odd second loses its last bit, subSecond is dropped.
  uint32_t AsDosTime() const;
  // year to subSecond from a DOS date-time; dayOfWeek and dayOfYear keep
  // their values.
  void FromDos(uint32_t dosTime);
};

bool IsLeapYear(int32_t year);
