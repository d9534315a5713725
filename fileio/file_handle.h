// The file object: the program's only way to open, create, read, write,
// position, size, time-stamp, close and delete a file.
//
// A FileHandle keeps its name pair next to the handle so that every failure
// can name the file, and so that an output can still be deleted after it was
// closed. While a file is open the object is registered in the OpenFileTable;
// a fatal exit closes every registered file and deletes each one that was
// created here and is still open - half-written output never survives a
// fatal error. Failures of Close, Tell, Seek, Read and Write go to the error
// reporter (and are fatal) unless reportErrors is cleared; Open and Create
// never report, their callers decide.
//
// The only virtual member is the destructor: ArchiveReader derives from this
// class and is destroyed through it.
#pragma once

#include <windows.h>
#include <stdint.h>

struct DateTime;

class FileHandle {
 public:
  static constexpr uint32_t kNameSize = 1024;

  FileHandle();
  // An output made by Create and still open is deleted; any other open file
  // is closed.
  virtual ~FileHandle();
  FileHandle(const FileHandle &) = delete;
  FileHandle &operator=(const FileHandle &) = delete;

  // Opens an existing file for reading (and writing when forUpdate). On
  // failure: false, nothing reported, handle and names unchanged.
  bool Open(const char *narrowName, const wchar_t *wideName, bool shareWrite, bool forUpdate);
  // Open for reading; on failure "Cannot open %s" (not fatal) and false.
  bool OpenOrReport(const char *narrowName, const wchar_t *wideName);
  // Creates or truncates. Names are stored and createdHere set whatever the
  // result; only a valid handle is registered. Nothing reported.
  bool Create(const char *narrowName, const wchar_t *wideName, bool shareRead);

  // True when nothing was open or the close succeeded. closeCounter grows on
  // every call, so a position keeper can see that the file went away.
  bool Close();
  // Closes (when open), then deletes by the stored names when deleteAllowed;
  // the result is whether the file was deleted.
  bool CloseAndDelete();

  // Bytes read, 0 at the end of the file, -1 on a failure while reportErrors
  // is clear (with it set a failure is fatal). n must fit in int32_t.
  int32_t Read(void *buffer, uint32_t n);
  // Writes all n bytes, or asks Retry/Cancel and ends the process with exit
  // code 5 on Cancel. A short count counts as a failure to finish: the rest
  // is written again. With reportErrors clear a failure is silent.
  void Write(const void *buffer, uint32_t n);

  // Current position; no file or a failure: fatal (2) when reporting, else -1.
  int64_t Tell();
  // method is FILE_BEGIN, FILE_CURRENT or FILE_END. A negative offset from
  // the current position or the end is made absolute first. True without a
  // file; false when the system refuses.
  bool SeekRaw(int64_t offset, uint32_t method);
  // SeekRaw; a failure is fatal (2) when reporting, else silent.
  void Seek(int64_t offset, uint32_t method);
  // The file's length; the position is left where it was.
  int64_t Length();
  bool TruncateHere();
  // Gives an output its final length before it is written, then rewinds.
  // A failure to position does nothing and reports nothing.
  void Presize(int64_t size);

  // Each time is used when its pointer is non-null and its year is non-zero.
  bool SetTimes(const DateTime *modified, const DateTime *created, const DateTime *accessed);
  // Times are set before the close by SetTimes; nothing is left to do after it.
  void ApplyTimesAfterClose(const DateTime *modified, const DateTime *accessed) {}
  // A character device or pipe (not a disk file) is open.
  bool IsStreamDevice();

  bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }

  HANDLE handle;
  uint8_t createdHere;    // made by Create (cleared by Open)
  uint8_t deleteAllowed;  // CloseAndDelete may delete
  uint8_t reportErrors;   // failures go to the error reporter
  uint8_t shareWrite;     // Open shares for writing, Create shares for reading
  char name[kNameSize];          // narrow (ANSI) name
  wchar_t wideName[kNameSize];   // wide name; empty when the caller gave none
  int32_t closeCounter;   // +1 on every Close

 private:
  void StoreNames(const char *narrowName, const wchar_t *wideName);
};
