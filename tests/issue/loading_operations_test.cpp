#include <algorithm>
#include <cctype>
#include <functional>

#include "issue/FormDefaults.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationSteps.h"
#include "issue/SettingsTab.h"
#include "link/LinkState.h"
#include "tests/issue/issuing_operations_fixture.h"

namespace tessel::test {
namespace {

using LoadingTest = IssuingTest;

constexpr auto kError = MessageIcon::Error;
// Byte 0 is the cell and byte 6 the working block; the bytes not listed are zero.
const Block kStartSettings = {0x00, 0x01, 0x00, 0x00, 0x01, 0x00, kWorkingBlock, 0x50};

AesKey KeyOfBlock(const Block& block) {
    AesKey key;
    std::copy(block.begin(), block.end(), key.begin());
    return key;
}

AesKey WorkKeySlot(const Workstation& station) {
    AesKey key;
    const std::span<const uint8_t, 16> slot = KeySlot(station.Channel, kWorkKeySlot);
    std::copy(slot.begin(), slot.end(), key.begin());
    return key;
}

// The key is held for the operations, behind the form's entry for it, and the form's own key
// text is left as it was.
void ExpectKeyHeldBehindEntry(const Workstation& station, const FormValues& form,
                              const AesKey& key) {
    EXPECT_TRUE(form.KeyFromCard);
    EXPECT_FALSE(form.KeyFromSettings);
    EXPECT_EQ(form.KeyText, StartFormValues().KeyText);
    ASSERT_TRUE(station.LoadedWorkKey.has_value());
    EXPECT_TRUE(*station.LoadedWorkKey == key);
    EXPECT_EQ(WorkKeySlot(station), key);
}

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

    Ui.Form = StartFormValues();
    Ui.Form.Facility = 999;
    Put(made);
    LoadProgrammingCard(Station);

    EXPECT_EQ(Messages(), (Said{{"OK", MessageIcon::Information}}));
    EXPECT_EQ(Ui.CardStatuses, std::vector<std::string>{"Programming card"});
    const AesKey loaded = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                           0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    ExpectKeyHeldBehindEntry(Station, Ui.Form, loaded);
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

    Put(CleanCard(kSevenByteUid));
    MakeProgrammingCard(Station);
    for (int block : {4, 5, 6}) EXPECT_EQ(BlockAt(block), made.Blocks[block]) << block;

    // A working card takes the loaded key for its sector (block 12: sector 3).
    Put(CleanCard());
    CreateWorkingCard(Station);
    EXPECT_EQ(Messages().back().second, MessageIcon::Information);
    EXPECT_EQ(KeyA(3), loaded);
    EXPECT_EQ(KeyB(3), loaded);
}

TEST_F(LoadingTest, ChecksumOverKeyAndIssuingBlocks) {
    struct Case {
        Block Fill;
        std::string Checksum;
        std::string Mask;
        int Facility;
        int Code;
    };
    Block ones;
    ones.fill(0xFF);
    const Case cases[] = {
        {Block{}, "0000", "00.00.00.00.00.00.00.00", 0, 0},
        {ones, "1FE0", "FF.FF.FF.FF.FF.FF.FF.FF", 255, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Checksum);
        Ui.Form = StartFormValues();
        Put(ProgrammingCard(CleanCard(), kStartSettings, c.Fill, c.Fill));
        LoadProgrammingCard(Station);
        EXPECT_EQ(Ui.Form.ChecksumText, c.Checksum);
        ExpectKeyHeldBehindEntry(Station, Ui.Form, KeyOfBlock(c.Fill));
        EXPECT_EQ(Ui.Form.Mask, c.Mask);
        EXPECT_EQ(Ui.Form.Facility, c.Facility);
        EXPECT_EQ(Ui.Form.Code, c.Code);
    }
}

TEST_F(LoadingTest, OnlyAProgrammingCardHasData) {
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
    EXPECT_FALSE(Ui.Form.KeyFromCard);
    EXPECT_FALSE(Station.LoadedWorkKey.has_value());
}

TEST_F(LoadingTest, FailedReadKeepsWhatEarlierStepsLoaded) {
    Block settings = kStartSettings;
    settings[0] = 6;  // the cell
    const CardMemory card =
        ProgrammingCard(CleanCard(), settings, Block{0x11}, {0x22, 0, 0, 0, 0, 0, 0, 0, 7});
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
        EXPECT_EQ(Ui.Form.KeyFromCard, failing != 2);
        EXPECT_EQ(Station.LoadedWorkKey.has_value(), failing != 2);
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
    for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(0xC1 + i);
    const CardMemory card = ProgrammingCard(CleanCard(), kStartSettings, key, Block{});
    const uint32_t identification = CardCommandsOfIdentification(card);
    for (bool cardLeaves : {false, true}) {
        SCOPED_TRACE(cardLeaves ? "card leaves before block 6" : "whole load");
        Put(card);
        Reader.ResetCounters();
        if (cardLeaves) Reader.CardLeavesBeforeCardCommand(identification + 3);
        LoadProgrammingCard(Station);
        ExpectKeyHeldBehindEntry(Station, Ui.Form, KeyOfBlock(key));
        const uint8_t* reply = StateOf(Link).LastReply;
        const uint8_t* end = reply + sizeof StateOf(Link).LastReply;
        EXPECT_EQ(std::search(reply, end, key.begin(), key.end()), end);
    }
}

// Whatever the operations say or show after a load, no form of the key's digits is in it; and
// once another entry of the key list is chosen, the key is gone from the station and the slot.
TEST_F(LoadingTest, LoadedKeyNeverBecomesTextAndGoesWithAnotherEntry) {
    const Block keyBlock = {0x3C, 0x5A, 0x96, 0x0F, 0xE1, 0x2D, 0x78, 0xB4,
                            0x4B, 0x87, 0xD2, 0x1E, 0x69, 0xA5, 0xF0, 0xC3};
    const AesKey key = KeyOfBlock(keyBlock);
    Put(ProgrammingCard(CleanCard(), kStartSettings, keyBlock, Block{}));
    LoadProgrammingCard(Station);
    ASSERT_EQ(Messages(), (Said{{"OK", MessageIcon::Information}}));
    ExpectKeyHeldBehindEntry(Station, Ui.Form, key);
    // An operation after the load keeps it.
    ASSERT_TRUE(ReadSettingsTab(Station));
    ExpectKeyHeldBehindEntry(Station, Ui.Form, key);

    std::vector<std::string> texts = {Ui.Form.KeyText, Ui.Form.Mask, Ui.Form.CheckMask,
                                      Ui.Form.ChecksumText};
    for (const auto& message : Ui.Messages) texts.push_back(message.Text);
    for (const std::string& status : Ui.CardStatuses) texts.push_back(status);
    for (const std::string& line : Window.LogLines) texts.push_back(line);
    for (const std::string& text : texts)
        EXPECT_EQ(HexDigitsOf(text).find(HexOf(key)), std::string::npos) << text;

    Ui.Form.KeyFromCard = false;
    Ui.Form.KeyText = KeyPresetTexts()[3];
    ASSERT_TRUE(ReadSettingsTab(Station));
    EXPECT_FALSE(Station.LoadedWorkKey.has_value());
    EXPECT_NE(WorkKeySlot(Station), key);
}

}  // namespace
}  // namespace tessel::test
