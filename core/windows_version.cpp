// The cached Windows version: asked of the system once, on first use.
#include <string.h>
#include <windows.h>

#include "core/text.h"

static int32_t versionPlatformId = -1;  // -1 until the first query
static uint32_t versionMajor;
static uint32_t versionMinor;

uint32_t QueryWindowsVersion() {
  if (versionPlatformId == -1) {
    OSVERSIONINFOW info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    static_assert(sizeof(OSVERSIONINFOW) == 276, "the size field the system expects");
    GetVersionExW(&info);
    versionPlatformId = int32_t(info.dwPlatformId);
    versionMajor = info.dwMajorVersion;
    versionMinor = info.dwMinorVersion;
  }
  if (versionPlatformId == VER_PLATFORM_WIN32_NT) return (versionMajor << 8) + versionMinor;
  return 0x0501;
}
