/*
 * Pins the card's address arithmetic with tables of known pairs: block to sector and back, the
 * role of a block, and where a sector's keys live. Many pairs sit around block 128, where sectors
 * grow from 4 blocks to 16.
 */
#include <gtest/gtest.h>

#include "card/Addressing.h"

namespace tessel {
namespace {

struct Case {
    int in, out;
};

TEST(Addressing, BlockToSector) {
    // From block 128 on, 16 blocks make a sector: 143 gives 32 + (143 - 128) / 16 = 32, and 144
    // gives 33.
    for (auto c :
         {Case{0, 0}, {3, 0}, {4, 1}, {127, 31}, {128, 32}, {143, 32}, {144, 33}, {255, 39}})
        EXPECT_EQ(BlockToSector(c.in), c.out) << c.in;
}

TEST(Addressing, SectorBlocks) {
    for (auto c : {Case{0, 0}, {1, 4}, {31, 124}, {32, 128}, {33, 144}, {39, 240}})
        EXPECT_EQ(SectorFirstBlock(c.in), c.out) << c.in;
    for (auto c : {Case{0, 1}, {1, 4}, {32, 128}, {39, 240}})
        EXPECT_EQ(SectorFirstDataBlock(c.in), c.out) << c.in;
    for (auto c : {Case{0, 3}, {1, 7}, {31, 127}, {32, 143}, {39, 255}})
        EXPECT_EQ(SectorTrailerBlock(c.in), c.out) << c.in;
}

TEST(Addressing, DataAndTrailerBlocks) {
    // Block 0 is neither data nor trailer, so sector 0 has its first data block at 1.
    const struct {
        int block;
        bool data, trailer;
    } cases[] = {{0, false, false},  {1, true, false},   {3, false, true},   {4, true, false},
                 {8, true, false},   {127, false, true}, {128, true, false}, {142, true, false},
                 {143, false, true}, {255, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsDataBlock(c.block), c.data) << c.block;
        EXPECT_EQ(IsTrailerBlock(c.block), c.trailer) << c.block;
    }
    for (int block : {-1, 256, 1000}) EXPECT_FALSE(IsDataBlock(block)) << block;
}

TEST(Addressing, SectorKeyAddresses) {
    EXPECT_EQ(SectorKeyA(0), 0x4000);
    EXPECT_EQ(SectorKeyB(0), 0x4001);
    EXPECT_EQ(SectorKeyA(1), 0x4002);
    EXPECT_EQ(SectorKeyB(1), 0x4003);
    // Two addresses per sector: 0x4000 + 2 * 39 = 0x404E, with key B one above.
    EXPECT_EQ(SectorKeyA(39), 0x404E);
    EXPECT_EQ(SectorKeyB(39), 0x404F);
}

}  // namespace
}  // namespace tessel
