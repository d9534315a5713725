// GrowableArray: the one buffer type of the engine.
//
// A heap block of trivially copyable elements with a size and a capacity.
// Growing past the capacity reallocates to capacity + capacity/4 + 32
// elements (at least the new size), so appends are amortised; the block never
// shrinks except through Clear, so buffers reused per file or per block keep
// their size. Owners read and write `data` and `size` directly.
//
// Any allocation failure is the fatal out-of-memory error (exit code 8); it
// does not return. This header stays free of Windows headers: the decoder core
// builds natively as well.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <type_traits>

// Out of line, shared by every element type. Reallocates *data to hold at
// least `neededSize` elements of `elementSize` bytes by the growth rule and
// updates *capacity; a size that cannot be had (including one whose byte
// count does not fit in 32 bits) ends the process as out of memory.
void GrowableArrayReserve(void **data, uint32_t *capacity, uint64_t neededSize,
                          uint32_t elementSize);
// Allocates exactly `count` elements (null for 0); failure is fatal as above.
void *GrowableArrayAllocate(uint64_t count, uint32_t elementSize);
void GrowableArrayFree(void *data);

// The growth step from `capacity` for `neededSize` elements (64-bit, so it
// cannot wrap): capacity + capacity/4 + 32, or neededSize when that is more.
inline uint64_t GrowableArrayNextCapacity(uint32_t capacity, uint64_t neededSize) {
  uint64_t next = uint64_t(capacity) + capacity / 4 + 32;
  return neededSize > next ? neededSize : next;
}

// Invariant: size <= capacity; data is null exactly when capacity is 0
// (an owner that sets the fields itself keeps this).
template <class T>
class GrowableArray {
  static_assert(std::is_trivially_copyable<T>::value,
                "the block is moved by reallocation, so elements must be plain data");

 public:
  T *data;
  uint32_t size;
  uint32_t capacity;

  GrowableArray() : data(nullptr), size(0), capacity(0) {}
  // n elements with undefined contents; size = capacity = n.
  explicit GrowableArray(uint32_t n)
      : data(static_cast<T *>(GrowableArrayAllocate(n, sizeof(T)))), size(n), capacity(n) {}
  ~GrowableArray() { GrowableArrayFree(data); }

  GrowableArray(const GrowableArray &) = delete;
  GrowableArray &operator=(const GrowableArray &) = delete;

  // Appends n undefined elements.
  void Grow(uint32_t n) {
    uint64_t needed = uint64_t(size) + n;
    if (needed > capacity)
      GrowableArrayReserve(reinterpret_cast<void **>(&data), &capacity, needed, sizeof(T));
    size = uint32_t(needed);
  }

  void Push(const T &value) {
    Grow(1);
    data[size - 1] = value;
  }

  // Growing past the capacity appends by the growth rule; otherwise only the
  // size changes and elements between the old and new size keep their bytes.
  void SetSize(uint32_t n) {
    if (n > capacity)
      Grow(n - size);
    else
      size = n;
  }

  void Assign(const GrowableArray &other) {
    Clear();
    SetSize(other.size);
    if (other.size != 0)
      memcpy(data, other.data, size_t(other.size) * sizeof(T));
  }

  void Clear() {
    GrowableArrayFree(data);
    data = nullptr;
    size = 0;
    capacity = 0;
  }

  T &operator[](uint32_t i) { return data[i]; }
  const T &operator[](uint32_t i) const { return data[i]; }
};
