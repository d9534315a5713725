// File-system functions over names: existence, attributes, deletion, folder
// creation (one folder or a whole path), times by name, the current folder.
//
// None of them reports anything: each returns a result for its caller to act
// on. A name pair goes to the wide Windows function when the wide name is
// non-null and non-empty, else to the ANSI function with the narrow name;
// with neither usable the result is the function's failure value.
#pragma once

#include <stdint.h>

struct DateTime;

constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;  // INVALID_FILE_ATTRIBUTES
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;

// Results of MakeFolder.
enum : int32_t {
  kFolderMade = 0,
  kFolderNotMade = 1,     // exists already, access denied, ...
  kFolderNoParent = 2,    // no usable name, or the parent does not exist
};

bool PathExists(const char *name, const wchar_t *wideName);
// The wide name only: an empty one gives false.
bool PathExistsWide(const wchar_t *wideName);
inline bool IsDirectoryAttr(uint32_t attributes) {
  return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}
// No attribute value marks an entry that cannot be finished as a plain file.
inline bool AttrMarksNonFileEntry(uint32_t attributes) { return false; }
uint32_t GetPathAttributes(const char *name, const wchar_t *wideName);
bool SetPathAttributes(const char *name, const wchar_t *wideName, uint32_t attributes);
// Right before an existing file is overwritten or deleted.
inline bool ClearPathAttributes(const char *name, const wchar_t *wideName) {
  return SetPathAttributes(name, wideName, 0);
}
bool RemoveFile(const char *name, const wchar_t *wideName);

// One folder; after a success with setAttributes its attributes are set
// (that result is ignored).
int32_t MakeFolder(const char *name, const wchar_t *wideName, bool setAttributes,
                   uint32_t attributes);

// Makes every folder of the path: each prefix that ends before a '\' (below
// index 1024), then - unless parentsOnly or the path ends in '\' or '/' - the
// whole path. True only when every folder tried was newly made: a prefix that
// exists already, a drive prefix "C:" or the empty prefix before a leading
// '\' count as failures. Sets no last-error code of its own.
bool BuildFolderPathWide(const wchar_t *path, bool parentsOnly);
// The same, walking a narrow path by characters of the ANSI code page.
bool BuildFolderPathNarrow(const char *path, bool parentsOnly);
bool BuildFolderPath(const char *name, const wchar_t *wideName, bool parentsOnly);

// Sets the given times (unset ones, year 0, are left alone) on an open handle.
bool SetHandleTimes(void *handle, const DateTime *modified, const DateTime *created,
                    const DateTime *accessed);

// Sets the times of an existing file or folder by name; each time is used
// when its pointer is non-null and its year non-zero. A read-only entry is
// made writable for the call and read-only again afterwards.
void SetPathTimes(const char *name, const wchar_t *wideName, const DateTime *modified,
                  const DateTime *created, const DateTime *accessed);

// False also for a folder longer than Windows takes as the current one.
bool SetWorkingDirectory(const wchar_t *path);
// True when the system returned anything, also when the buffer was too small.
bool GetWorkingDirectory(wchar_t *buffer, uint32_t length);
