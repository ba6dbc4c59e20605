#pragma once

#include <cstddef>

namespace tessel {

// Memory for secrets: pages locked in RAM (never written to swap), left out of core dumps where
// the system allows it, and wiped when given back. Blocks of at most one page; the pool keeps its
// pages for the life of the process. Throws std::bad_alloc when the system gives no page.
void* AllocateLocked(size_t size);
void ReleaseLocked(void* block, size_t size);

// Whether the page that holds address was locked when the pool took it: false where the system
// refused the lock (a process limit), the memory is then still wiped and kept out of dumps.
bool LockedInMemory(const void* address);

}  // namespace tessel
