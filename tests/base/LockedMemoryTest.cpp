#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "base/LockedMemory.h"
#include "base/SecretKey.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tessel {
namespace {

using Bytes16 = SecretKey::Bytes16;

constexpr Bytes16 kKey = {0x3A, 0x91, 0x5C, 0x07, 0xE2, 0x48, 0xB6, 0x1D,
                          0x7F, 0x20, 0xC4, 0x99, 0x05, 0x6E, 0xAB, 0x13};

bool AllZero(const uint8_t* bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

#ifdef __linux__
// The VmFlags line of the mapping of /proc/self/smaps that holds address; empty if none does.
std::string VmFlagsAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > 12) {
            inside = at >= start && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}
#endif

TEST(LockedMemory, BlocksAreSeparateAcrossPagesAndWipedWhenGivenBack) {
    // More blocks than one page holds, of the sizes the program uses, each filled with its own
    // byte: no block overlaps another.
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    for (int i = 0; i < 150; ++i) {
        const size_t size = i % 10 == 0 ? 620 : 16;
        auto* block = static_cast<uint8_t*>(AllocateLocked(size));
        std::memset(block, i + 1, size);
        blocks.emplace_back(block, size);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto [block, size] = blocks[i];
        EXPECT_TRUE(std::all_of(block, block + size, [&](uint8_t b) { return b == i + 1; })) << i;
    }
    // A block given back is wiped; its cells are taken again before new pages are.
    auto [first, firstSize] = blocks[3];
    ReleaseLocked(first, firstSize);
    EXPECT_TRUE(AllZero(first, firstSize));
    void* again = AllocateLocked(firstSize);
    EXPECT_EQ(again, first);
    ReleaseLocked(again, firstSize);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i == 3) continue;
        ReleaseLocked(blocks[i].first, blocks[i].second);
        EXPECT_TRUE(AllZero(blocks[i].first, blocks[i].second)) << i;
    }
}

TEST(LockedMemory, BlockLargerThanAPageIsRefused) {
    EXPECT_THROW(AllocateLocked(1 << 20), std::bad_alloc);
    EXPECT_THROW(AllocateLocked(0), std::bad_alloc);
}

#ifdef __linux__
// Locked pages need the right (root) or room under the process's lock limit; the program runs
// with the default limit, far above the few pages it locks.
TEST(LockedMemory, PagesAreLockedAndLeftOutOfCoreDumps) {
    SecretKey key = kKey;
    const std::string flags = VmFlagsAt(key.data());
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
    EXPECT_TRUE(LockedInMemory(key.data()));
    EXPECT_NE(flags.find(" lo"), std::string::npos) << flags;
    Bytes16 onStack = kKey;
    EXPECT_FALSE(LockedInMemory(onStack.data()));
}
#endif

static_assert(!std::is_copy_constructible_v<SecretKey> && !std::is_copy_assignable_v<SecretKey>,
              "a key is never copied by accident");
static_assert(std::is_nothrow_move_constructible_v<SecretKey>);

TEST(SecretKey, HoldsItsBytesInLockedMemoryAndWipesThemWhenItGoes) {
    alignas(SecretKey) unsigned char storage[sizeof(SecretKey)];
    auto* key = new (storage) SecretKey(kKey);
    const uint8_t* held = key->data();
    EXPECT_TRUE(*key == kKey);
    EXPECT_EQ(std::memcmp(held, kKey.data(), 16), 0);
    EXPECT_EQ(key->Bytes().data(), held);
    // The key's bytes are not inside the object: a copy of the object copies no key.
    EXPECT_TRUE(held < storage || held >= storage + sizeof storage);
    key->~SecretKey();
    EXPECT_TRUE(AllZero(held, 16));
}

TEST(SecretKey, MoveHandsTheSameMemoryOver) {
    SecretKey source = kKey;
    const uint8_t* held = source.data();
    SecretKey moved = std::move(source);
    EXPECT_EQ(moved.data(), held);
    EXPECT_TRUE(moved == kKey);

    SecretKey other;
    EXPECT_TRUE(AllZero(other.data(), 16));
    const uint8_t* otherHeld = other.data();
    other = std::move(moved);
    EXPECT_EQ(other.data(), held);
    // What the target held before is given back wiped.
    EXPECT_TRUE(AllZero(otherHeld, 16));
}

TEST(SecretKey, ComparesEveryByte) {
    const SecretKey key = kKey;
    for (size_t i = 0; i < 16; ++i) {
        Bytes16 changed = kKey;
        changed[i] ^= 0x01;
        EXPECT_FALSE(key == changed) << i;
    }
    EXPECT_TRUE(key == SecretKey(kKey));
    SecretKey assigned;
    assigned = kKey;
    EXPECT_TRUE(assigned == key);
}

TEST(Locked, ObjectStartsZeroAndIsWipedWhenItGoes) {
    struct Record {
        uint8_t Bytes[600];
        uint32_t Counter;
    };
    const Record* held = nullptr;
    {
        Locked<Record> record;
        held = &*record;
        EXPECT_TRUE(AllZero(record->Bytes, sizeof record->Bytes));
        EXPECT_EQ(record->Counter, 0u);
        std::memset(record->Bytes, 0x5A, sizeof record->Bytes);
        record->Counter = 7;
    }
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(held), sizeof(Record)));
}

}  // namespace
}  // namespace tessel
