/*
 * Runs ReportSectorKeys on virtual cards of different sizes, UIDs and keys and compares the report
 * line by line. A full report has 43 lines: the search line, the card line, 40 sector lines and
 * the end line, so sector s stands at index 2 + s. The last two tests cover runs that stop early,
 * without a card and with a refused key text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "issue/SectorKeyReport.h"
#include "tests/support/StationRig.h"

namespace tessel {
namespace {

using test::StationRig;
using vreader::CardMemory;
using vreader::CardSize;

// The work key the form starts with.
const AesKey& kWorkKey = kAlternativeCheckKey;

// A personalised card whose keys were never changed.
CardMemory Level3Card(CardSize size, std::vector<uint8_t> uid) {
    CardMemory card = StationRig::Level3Memory(kTransportKey, size);
    card.Uid = std::move(uid);
    return card;
}

// The number must arrive padded to three characters. "*", the number and ": " then take six
// characters, which the substr(6) comparisons skip.
std::string SectorLine(const char* number, const char* keyA, const char* keyB) {
    return std::string("*") + number + ": " + keyA + " / " + keyB;
}

TEST(SectorKeyReport, FreshLevel3CardShowsTransportKeysEverywhere) {
    StationRig rig;
    rig.PutCard(Level3Card(CardSize::FourK, {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}));

    ReportSectorKeys(rig.Station);

    const auto& report = rig.Ui.Report;
    // Has to end the test on a mismatch, since the indexes up to 42 below would run past the end
    // of a shorter report.
    ASSERT_EQ(report.size(), 43u);
    EXPECT_EQ(report[0], "== Searching... ==");
    EXPECT_EQ(report[1], "Found Mifare Plus 7-byte UID card 04A1B2C3D4E5F6");
    EXPECT_EQ(report[2], SectorLine("  0", "Transport Key A", "Transport Key B"));
    for (int s = 0; s < 40; ++s) {
        EXPECT_EQ(report[2 + s].substr(6), "Transport Key A / Transport Key B") << s;
    }
    EXPECT_EQ(report[41], SectorLine(" 39", "Transport Key A", "Transport Key B"));
    EXPECT_EQ(report[42], "== End reading ==");

    // Forty steps, one for each sector, with (40, 40) at index 39, and then a closing (0, 0).
    ASSERT_EQ(rig.Ui.Progress.size(), 41u);
    EXPECT_EQ(rig.Ui.Progress[39], std::make_pair(40, 40));
    EXPECT_EQ(rig.Ui.Progress.back(), std::make_pair(0, 0));
    EXPECT_TRUE(rig.Ui.Messages.empty());
}

TEST(SectorKeyReport, LabelsNameTheKeyThatOpenedEachKeyAddress) {
    StationRig rig;
    CardMemory card = Level3Card(CardSize::FourK, {0x1A, 0x2B, 0x3C, 0x4D});
    // Key A of sector s is at 0x4000 + 2 * s and key B one above it, so sector 1 has 0x4002 and
    // 0x4003.
    card.Keys[0x4002] = kDefaultProgrammingKey;  // sector 1, key A
    card.Keys[0x4003] = kDefaultProgrammingKey;
    card.Keys[0x4004] = kWorkKey;  // sector 2
    card.Keys[0x4005] = kWorkKey;
    card.Keys[0x4007] = {};  // sector 3, key B: none of the three
    rig.PutCard(card);

    ReportSectorKeys(rig.Station);

    const auto& report = rig.Ui.Report;
    ASSERT_EQ(report.size(), 43u);
    EXPECT_EQ(report[1], "Found Mifare Plus 4-byte UID card 1A2B3C4D");
    EXPECT_EQ(report[3], SectorLine("  1", "Key A Programming", "Key B Programming"));
    EXPECT_EQ(report[4], SectorLine("  2", "Work Key A", "Work Key B"));
    // The two keys of a sector are tested separately: key A at 0x4006 still holds the transport
    // key, while key B gets a question mark.
    EXPECT_EQ(report[5], SectorLine("  3", "Transport Key A", "B?"));
}

TEST(SectorKeyReport, TwoKilobyteCardLacksTheUpperSectors) {
    StationRig rig;
    rig.PutCard(Level3Card(CardSize::TwoK, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));

    ReportSectorKeys(rig.Station);

    const auto& report = rig.Ui.Report;
    ASSERT_EQ(report.size(), 43u);
    // Sector 31 is the last one of a 2K card. The eight sectors above it still get their lines,
    // with both keys unknown, so the report keeps its length.
    EXPECT_EQ(report[33], SectorLine(" 31", "Transport Key A", "Transport Key B"));
    for (int s = 32; s < 40; ++s) EXPECT_EQ(report[2 + s].substr(6), "A? / B?") << s;
    EXPECT_EQ(report[42], "== End reading ==");
}

TEST(SectorKeyReport, TenByteUidIsReportedByLengthAndStillTested) {
    StationRig rig;
    rig.PutCard(
        Level3Card(CardSize::FourK, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}));

    ReportSectorKeys(rig.Station);

    const auto& report = rig.Ui.Report;
    ASSERT_EQ(report.size(), 43u);
    // 0A is the UID length of 10 in hex; the UID itself is not shown. The sector lines follow as
    // for other cards.
    EXPECT_EQ(report[1], "Found unknown card with UID len 0A");
    EXPECT_EQ(report[2], SectorLine("  0", "Transport Key A", "Transport Key B"));
}

TEST(SectorKeyReport, NoCard) {
    StationRig rig;

    ReportSectorKeys(rig.Station);

    // The report holds this one line: no search line stays before it and no end line follows.
    EXPECT_EQ(rig.Ui.Report, std::vector<std::string>{"== No card =="});
}

TEST(SectorKeyReport, RefusedSettingsTabLeavesTheReportAlone) {
    StationRig rig;
    rig.PutCard(Level3Card(CardSize::FourK, {0x04, 0x11, 0x22, 0x33}));
    // Three bytes are too few for a 16-byte key, so the settings are refused before the old report
    // is touched.
    rig.Ui.Form.KeyText = "00-11-22";
    rig.Ui.Report = {"Memo1"};

    ReportSectorKeys(rig.Station);

    EXPECT_EQ(rig.Ui.Report, std::vector<std::string>{"Memo1"});
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    EXPECT_EQ(rig.Ui.Messages[0].Icon, MessageIcon::Error);
}

}  // namespace
}  // namespace tessel
