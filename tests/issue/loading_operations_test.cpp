/*
 * Checks that loading a programming card fills the form from blocks 4 (settings), 5 (key) and 6
 * (mask, facility, code), and that the key leaks nowhere on the way. A test puts a card on the
 * virtual reader through the fixture, runs LoadProgrammingCard and compares the form, messages,
 * log or link buffer with what the card held. Fixture state carries over within a test, so each
 * loop puts its card again. Where the card is to leave, Reader.ResetCounters comes first, because
 * the fault is aimed by command count.
 */
#include <algorithm>
#include <cctype>
#include <functional>

#include "issue/FormDefaults.h"
#include "issue/IssuingOperations.h"
#include "link/LinkState.h"
#include "tests/issue/issuing_operations_fixture.h"

namespace tessel::test {
namespace {

using LoadingTest = IssuingTest;

constexpr auto kError = MessageIcon::Error;
// Byte 0 is the cell and byte 6 the working block; the bytes not listed are zero.
const Block kStartSettings = {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, kWorkingBlock, 0x50};

// Settings unlike the start values in every field the programming card carries.
void OwnSettings(FormValues& f) {
    f.Cell = 5;
    f.WorkingBlock = 12;
    f.FormatIndex = 3;  // "KSF (Wiegand 33)"
    f.NumberModeIndex = 2;
    f.EnabledCells[0] = f.EnabledCells[6] = true;
    f.MifareStandard = true;
    f.KeyText = KeyPresetTexts()[3];  // A0 A1 .. AF
    f.Mask = "12.34.56";
    // The card has one byte for the facility: 300 is 0x12C, so 0x2C, or 44, comes back from the
    // load.
    f.Facility = 300;
    // Lies in block 6 low byte first, as 34 12.
    f.Code = 0x1234;
}

TEST_F(LoadingTest, LoadedCardMakesTheSameProgrammingCard) {
    OwnSettings(Ui.Form);
    Put(CleanCard());
    MakeProgrammingCard(Station);
    const CardMemory made = Memory();

    // The form goes back to start values, with a facility the card does not hold, so the values
    // found below must come from the card.
    Ui.Form = StartFormValues();
    Ui.Form.Facility = 999;
    Put(made);
    LoadProgrammingCard(Station);

    EXPECT_EQ(Messages(), (Said{{"OK", MessageIcon::Information}}));
    EXPECT_EQ(Ui.CardStatuses, std::vector<std::string>{"Programming card"});
    EXPECT_EQ(Ui.Form.KeyText, "A0.A1.A2.A3-A4.A5.A6.A7-A8.A9.AA.AB-AC.AD.AE.AF");
    EXPECT_EQ(Ui.Form.Mask, "12.34.56.00.00.00.00.00");
    EXPECT_EQ(Ui.Form.Facility, 44);
    EXPECT_EQ(Ui.Form.Code, 0x1234);
    EXPECT_EQ(Ui.Form.Cell, 5);
    EXPECT_EQ(Ui.Form.WorkingBlock, 12);
    EXPECT_EQ(Ui.Form.FormatIndex, 3);
    EXPECT_EQ(Ui.Form.NumberModeIndex, 2);
    EXPECT_TRUE(Ui.Form.MifareStandard);
    // A0..AF sum to 0xA78; 12 34 56, 2C, 34 12 to 0x10E.
    EXPECT_EQ(Ui.Form.ChecksumText, "0B86");

    // The loaded form is written to a second card. Equal blocks 4 to 6 also cover settings that
    // have no check of their own above, such as the enabled cells.
    Put(CleanCard(kSevenByteUid));
    MakeProgrammingCard(Station);
    for (int block : {4, 5, 6}) EXPECT_EQ(BlockAt(block), made.Blocks[block]) << block;
}

TEST_F(LoadingTest, ChecksumOverKeyAndIssuingBlocks) {
    struct Case {
        Block Fill;
        std::string Checksum;
        std::string Key;
        std::string Mask;
        int Facility;
        int Code;
    };
    Block ones;
    ones.fill(0xFF);
    // The sum runs over all 32 bytes of blocks 5 and 6 and is kept wider than one byte: 32 times
    // 255 is 8160, or 0x1FE0.
    const Case cases[] = {
        {Block{}, "0000", "00.00.00.00-00.00.00.00-00.00.00.00-00.00.00.00",
         "00.00.00.00.00.00.00.00", 0, 0},
        {ones, "1FE0", "FF.FF.FF.FF-FF.FF.FF.FF-FF.FF.FF.FF-FF.FF.FF.FF", "FF.FF.FF.FF.FF.FF.FF.FF",
         255, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Checksum);
        Ui.Form = StartFormValues();
        Put(ProgrammingCard(CleanCard(), kStartSettings, c.Fill, c.Fill));
        LoadProgrammingCard(Station);
        EXPECT_EQ(Ui.Form.ChecksumText, c.Checksum);
        EXPECT_EQ(Ui.Form.KeyText, c.Key);
        EXPECT_EQ(Ui.Form.Mask, c.Mask);
        EXPECT_EQ(Ui.Form.Facility, c.Facility);
        EXPECT_EQ(Ui.Form.Code, c.Code);
    }
}

TEST_F(LoadingTest, OnlyAProgrammingCardHasData) {
    // A working card whose block 4 looks like settings: the load must go by the kind of card. Cell
    // 6 stays out of the form, yet the old checksum is cleared.
    CardMemory card = WorkingCard();
    card.Blocks[4] = kStartSettings;
    card.Blocks[4][0] = 6;  // a cell that a load would show
    Ui.Form.ChecksumText = "0B86";
    Put(card);

    LoadProgrammingCard(Station);

    EXPECT_EQ(Messages(), (Said{{"Нет данных", kError}}));
    EXPECT_EQ(Ui.Form.ChecksumText, "");
    EXPECT_EQ(Ui.Form.Cell, 0);
    EXPECT_EQ(Ui.Form.KeyText, StartFormValues().KeyText);
}

TEST_F(LoadingTest, FailedReadKeepsWhatEarlierStepsLoaded) {
    Block settings = kStartSettings;
    settings[0] = 6;  // the cell
    const CardMemory card =
        ProgrammingCard(CleanCard(), settings, Block{0x11}, {0x22, 0, 0, 0, 0, 0, 0, 0, 7});
    // After the identification the load reads block 4 as command 1, block 5 as command 2 and block
    // 6 as command 3.
    const uint32_t identification = CardCommandsOfIdentification(card);

    for (uint32_t failing : {2u, 3u}) {  // the read of block 5, then of block 6
        SCOPED_TRACE(failing == 2 ? "block 5" : "block 6");
        Ui.Form = StartFormValues();
        Ui.Form.ChecksumText = "0B86";
        Put(card);
        Reader.ResetCounters();
        Reader.CardLeavesBeforeCardCommand(identification + failing);

        LoadProgrammingCard(Station);

        EXPECT_EQ(Messages(), (Said{{"Ошибка чтения", kError}}));
        EXPECT_EQ(Ui.Form.Cell, 6);
        // Compares two truth values: the start key must remain when block 5 fails, and must be
        // gone when only block 6 fails.
        EXPECT_EQ(Ui.Form.KeyText == StartFormValues().KeyText, failing == 2);
        EXPECT_EQ(Ui.Form.Facility, 0);
        EXPECT_EQ(Ui.Form.Mask, "00.00.00.00.00.00.00.00");
        EXPECT_EQ(Ui.Form.ChecksumText, "");
    }
}

// The log line's hex digits alone, upper-case: finds a key whatever separators or case it uses.
std::string HexDigitsOf(const std::string& line) {
    // Words keep their letters a to f, so "Card" leaves "CAD". Such leftovers stand before or
    // after a key's digits, where a substring search still finds the key.
    std::string digits;
    for (char ch : line) {
        // The cast matters: isxdigit and toupper are undefined for a negative char, which a byte
        // above 0x7F may be.
        if (std::isxdigit(static_cast<unsigned char>(ch))) {
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
    }
    return digits;
}

// Two upper-case digits for each byte, high half first, to match what HexDigitsOf returns; in
// lower case the search could not find a key.
std::string HexOf(const AesKey& key) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t byte : key) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

TEST_F(LoadingTest, KeysNeverReachTheTrafficLog) {
    Ui.Form.Facility = 300;
    Ui.Form.Code = 0x1234;
    Put(CleanCard());
    MakeProgrammingCard(Station);
    LoadProgrammingCard(Station);
    ASSERT_EQ(Ui.Form.ChecksumText.empty(), false);

    // Proves that the search can find something: facility 300 and code 0x1234 stand in block 6 as
    // 2C 34 12. Without it, an empty log would pass.
    bool blockSixLogged = false;
    for (const std::string& line : Window.LogLines) {
        const std::string digits = HexDigitsOf(line);
        EXPECT_EQ(digits.find(HexOf(kDefaultProgrammingKey)), std::string::npos) << line;
        EXPECT_EQ(digits.find(HexOf(kWorkKey)), std::string::npos) << line;
        blockSixLogged = blockSixLogged || digits.find("2C3412") != std::string::npos;
    }
    EXPECT_TRUE(blockSixLogged);  // data bytes of ordinary blocks are logged
}

// The work key read in clear does not stay in the link's buffers, also when the card leaves
// before the next read replaces the reply.
TEST_F(LoadingTest, KeyReadLeavesNoCopyInTheLink) {
    Block key;
    // Sixteen different bytes, C1 to D0, so a match in the buffer cannot be chance.
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0xC1 + i);
    const CardMemory card = ProgrammingCard(CleanCard(), kStartSettings, key, Block{});
    const uint32_t identification = CardCommandsOfIdentification(card);
    for (bool cardLeaves : {false, true}) {
        SCOPED_TRACE(cardLeaves ? "card leaves before block 6" : "whole load");
        Put(card);
        Reader.ResetCounters();
        // Command 3 is the read of block 6, so the reply carrying the key is the last one to
        // arrive.
        if (cardLeaves) Reader.CardLeavesBeforeCardCommand(identification + 3);
        LoadProgrammingCard(Station);
        ASSERT_EQ(Ui.Form.KeyText, "C1.C2.C3.C4-C5.C6.C7.C8-C9.CA.CB.CC-CD.CE.CF.D0");
        const uint8_t* reply = StateOf(Link).LastReply;
        const uint8_t* end = reply + sizeof StateOf(Link).LastReply;
        // std::search returns the end when nothing matches. The end is computed with sizeof, so
        // LastReply has to stay an array, not a pointer.
        EXPECT_EQ(std::search(reply, end, key.begin(), key.end()), end);
    }
}

}  // namespace
}  // namespace tessel::test
