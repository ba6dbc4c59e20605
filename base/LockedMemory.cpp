#include "base/LockedMemory.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "base/Wipe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#endif

namespace tessel {
namespace {

// Pages are cut into cells of this size; a block takes consecutive cells of one page.
constexpr size_t kCellBytes = 64;

struct Page {
    uint8_t* Start;
    bool Locked;
    std::vector<bool> Used;
};

size_t PageBytes() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

Page MapPage(size_t bytes) {
#ifdef _WIN32
    void* start = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (start == nullptr) throw std::bad_alloc();
    const bool locked = VirtualLock(start, bytes) != 0;
#else
    void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw std::bad_alloc();
#ifdef __linux__
    // The system call itself: the address sanitizer makes mlock() a no-op that reports success.
    const bool locked = syscall(SYS_mlock, start, bytes) == 0;
#else
    const bool locked = mlock(start, bytes) == 0;
#endif
#ifdef MADV_DONTDUMP
    madvise(start, bytes, MADV_DONTDUMP);
#endif
#endif
    return {static_cast<uint8_t*>(start), locked, std::vector<bool>(bytes / kCellBytes, false)};
}

class Pool {
  public:
    void* Allocate(size_t size) {
        const size_t cells = (size + kCellBytes - 1) / kCellBytes;
        if (size == 0 || cells * kCellBytes > pageBytes_) throw std::bad_alloc();
        const std::lock_guard<std::mutex> lock(mutex_);
        for (Page& page : pages_) {
            if (void* block = Take(page, cells)) return block;
        }
        pages_.push_back(MapPage(pageBytes_));
        return Take(pages_.back(), cells);
    }

    void Release(void* block, size_t size) {
        if (block == nullptr) return;
        Wipe(block, size);
        const size_t cells = (size + kCellBytes - 1) / kCellBytes;
        const std::lock_guard<std::mutex> lock(mutex_);
        Page* page = PageOf(block);
        if (page == nullptr) return;
        const size_t first =
            static_cast<size_t>(static_cast<uint8_t*>(block) - page->Start) / kCellBytes;
        for (size_t i = first; i < first + cells && i < page->Used.size(); ++i)
            page->Used[i] = false;
    }

    bool Locked(const void* address) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const Page* page = PageOf(address);
        return page != nullptr && page->Locked;
    }

  private:
    static void* Take(Page& page, size_t cells) {
        size_t run = 0;
        for (size_t i = 0; i < page.Used.size(); ++i) {
            run = page.Used[i] ? 0 : run + 1;
            if (run == cells) {
                const size_t first = i + 1 - cells;
                for (size_t j = first; j <= i; ++j) page.Used[j] = true;
                return page.Start + first * kCellBytes;
            }
        }
        return nullptr;
    }

    Page* PageOf(const void* address) {
        const auto* byte = static_cast<const uint8_t*>(address);
        for (Page& page : pages_) {
            if (byte >= page.Start && byte < page.Start + pageBytes_) return &page;
        }
        return nullptr;
    }

    const size_t pageBytes_ = PageBytes();
    std::mutex mutex_;
    std::vector<Page> pages_;
};

// Never destroyed: keys in static objects may be released after every other destructor ran.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

}  // namespace

void* AllocateLocked(size_t size) {
    return ThePool().Allocate(size);
}

void ReleaseLocked(void* block, size_t size) {
    ThePool().Release(block, size);
}

bool LockedInMemory(const void* address) {
    return ThePool().Locked(address);
}

}  // namespace tessel
