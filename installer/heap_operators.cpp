// The module's allocation operators: C++ objects come from the process heap,
// like every other allocation of the program. Replacing the library's
// operators also keeps its exception machinery (and the demangler its
// terminate handler drags along) out of the module, which must stay small.
// A failed plain new is the fatal out-of-memory report; the nothrow form
// returns null and leaves the report to its caller.
#include <windows.h>

#include <new>

#include "errors/error_reporter.h"

void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void *operator new[](size_t size, const std::nothrow_t &tag) noexcept {
  return operator new(size, tag);
}

void *operator new(size_t size) {
  void *p = operator new(size, std::nothrow);
  if (p == nullptr) ErrorReporter::FailOutOfMemory();
  return p;
}

void *operator new[](size_t size) { return operator new(size); }

void operator delete(void *p) noexcept {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, size_t) noexcept { operator delete(p); }
void operator delete[](void *p, size_t) noexcept { operator delete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { operator delete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { operator delete(p); }
