// The few Windows types and calls that the archive reader and the core text
// files use, for the native header fuzz build only (fuzz_headers.cpp defines
// the calls: single-byte code pages, UTF-8 through MultiByteToWideChar).
// Built with -fshort-wchar so that wchar_t is 16 bits as on Windows.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef void *HANDLE;
typedef void *HINSTANCE;
typedef void *HICON;
typedef void *HBITMAP;
typedef void *HWND;
typedef void *HFONT;
typedef void *HBRUSH;
typedef void *HMODULE;
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef unsigned int UINT;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef const wchar_t *LPCWSTR;
typedef wchar_t *LPWSTR;
typedef int32_t LONG;
typedef uint32_t LCID;
#define WINAPI
#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MAX_DEFAULTCHAR 2
#define MAX_LEADBYTES 12
#define LOCALE_USER_DEFAULT 0x400
#define LOCALE_SYSTEM_DEFAULT 0x800
#define NORM_IGNORECASE 1
#define SORT_STRINGSORT 0x1000
#define CSTR_EQUAL 2
#define WC_NO_BEST_FIT_CHARS 0x400
#define MB_ERR_INVALID_CHARS 8

struct FILETIME { DWORD dwLowDateTime, dwHighDateTime; };
struct SYSTEMTIME { WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds; };
struct CPINFO { UINT MaxCharSize; BYTE DefaultChar[MAX_DEFAULTCHAR]; BYTE LeadByte[MAX_LEADBYTES]; };

int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int n, LPWSTR dst, int size);
int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int n, LPSTR dst, int size,
                        LPCSTR defaultChar, BOOL *usedDefault);
BOOL CharToOemA(LPCSTR src, LPSTR dst);
BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD n);
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD n);
LPSTR CharUpperA(LPSTR s);
LPWSTR CharUpperW(LPWSTR s);
int CompareStringA(LCID l, DWORD f, LPCSTR a, int na, LPCSTR b, int nb);
int CompareStringW(LCID l, DWORD f, LPCWSTR a, int na, LPCWSTR b, int nb);
BOOL GetCPInfo(UINT cp, CPINFO *info);
BOOL IsDBCSLeadByte(BYTE b);
UINT GetACP();
UINT GetOEMCP();
BOOL SystemTimeToFileTime(const SYSTEMTIME *st, FILETIME *ft);
BOOL FileTimeToSystemTime(const FILETIME *ft, SYSTEMTIME *st);
BOOL LocalFileTimeToFileTime(const FILETIME *l, FILETIME *u);
BOOL FileTimeToLocalFileTime(const FILETIME *u, FILETIME *l);
void GetLocalTime(SYSTEMTIME *st);
void GetSystemTime(SYSTEMTIME *st);
DWORD GetTickCount();

// With -fshort-wchar the C library's wide functions (and the sanitizer's
// interceptors of them) still count 32-bit units: the code under test gets a
// 16-bit wcslen instead.
#include <wchar.h>
inline size_t ZolWideLength(const wchar_t *s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}
#define wcslen ZolWideLength
