#pragma once

#include <cstddef>
#include <type_traits>

namespace tessel {

// Overwrites size bytes at data with zeros. Built on explicit_bzero (POSIX) and SecureZeroMemory
// (Windows), which by their definition are never removed as dead stores, unlike a memset before
// the end of the object's life.
void Wipe(void* data, size_t size);

// The whole object: an array, a key or a record of plain bytes.
template <typename T>
void Wipe(T& object) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                  "only plain bytes can be wiped in place, not what a pointer points to");
    Wipe(static_cast<void*>(&object), sizeof object);
}

// Wipes a buffer when the scope ends, whichever way it is left; a null buffer is left alone.
class WipeOnExit {
  public:
    WipeOnExit(void* data, size_t size) : data_(data), size_(size) {}
    ~WipeOnExit() { Wipe(data_, size_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

  private:
    void* data_;
    size_t size_;
};

}  // namespace tessel
