/*
 * Makes initialisation and programming cards and compares the result with whole card images. A
 * test puts a card on the reader, copies its memory, applies the expected changes to the copy,
 * runs the operation and compares the two, so a stray write elsewhere fails as well.
 * Initialisation cards get one block with the signature and cell; programming cards get new keys
 * for sector 1 and then blocks 4 to 6. Refused cards and settings must leave the memory unchanged
 * and give a message.
 */
#include <functional>

#include "issue/IssuingOperations.h"
#include "tests/issue/issuing_operations_fixture.h"

namespace tessel::test {
namespace {

using ReaderCardTest = IssuingTest;
using Target = InitialisationTarget;

constexpr auto kInfo = MessageIcon::Information;
constexpr auto kError = MessageIcon::Error;

// The signature stands at the front and the cell in the last byte, with zeros between them. The
// signature must stay shorter than 16 bytes, or the cell would overwrite its end.
Block Signed(uint8_t cell) {
    Block block{};
    std::copy(std::begin(CardSignature), std::end(CardSignature), block.begin());
    block[15] = cell;
    return block;
}

struct Initialisation {
    const char* Name;
    // A function rather than a card, so that the card is built when its case runs.
    std::function<CardMemory()> Make;
    Target Sender;
    std::function<void(CardMemory&)> Expect;  // the card afterwards, from the card before
    Said Messages;
    std::string Status;
    // Cases that leave this out use the usual working block; just one moves it, to block 5.
    int WorkingBlock = kWorkingBlock;
};

TEST_F(ReaderCardTest, InitialisationCardsByKind) {
    const std::string newReader3 = "Инициализационная карта для новых считывателей, Ячейка 3";
    const std::string systemReader3 =
        "Инициализационная карта для Системных считывателей, Ячейка 3";
    const Initialisation cases[] = {
        {"new reader from a clean card",
         [] { return CleanCard(); },
         Target::NewReader,
         [](CardMemory& c) { c.Blocks[4] = Signed(3); },
         {{"OK", kInfo}},
         newReader3},
        {"new reader again on a new-reader card",
         [] { return NewReaderCard(6); },
         Target::NewReader,
         [](CardMemory& c) { c.Blocks[4] = Signed(3); },
         {{"OK", kInfo}},
         newReader3},
        {"system reader from a clean card",
         [] { return CleanCard(); },
         Target::SystemReader,
         [](CardMemory& c) {
             // A system-reader card carries its signature in the working block and needs the work
             // key on that sector. A new-reader card uses block 4 and keeps its keys.
             c.Blocks[kWorkingBlock] = Signed(3);
             SetSectorKeys(c, kWorkingSector, kWorkKey);
         },
         {{"OK", kInfo}},
         systemReader3},
        {"system reader over a working card",
         [] { return WorkingCard(); },
         Target::SystemReader,
         [](CardMemory& c) { c.Blocks[kWorkingBlock] = Signed(3); },
         {{"OK", kInfo}},
         systemReader3},
        {"system reader with the working block in sector 1",
         [] { return CleanCard(); },
         Target::SystemReader,
         [](CardMemory& c) {
             // Block 5 lies in sector 1 (5 / 4), so the keys of that sector change instead of the
             // usual working sector's.
             c.Blocks[5] = Signed(3);
             SetSectorKeys(c, 1, kWorkKey);
         },
         {{"OK", kInfo}},
         systemReader3,
         5},
        {"new reader on a working card",
         [] { return WorkingCard(); },
         Target::NewReader,
         [](CardMemory&) {},
         {{"Рабочая карта! Сначала удалите!", kError}},
         "Рабочая карта 12:345"},
        {"programming card",
         [] { return ProgrammingCard(CleanCard(), {}, {}, {}); },
         Target::SystemReader,
         [](CardMemory&) {},
         {{"!!! Это карта программирования !!!", MessageIcon::Warning}},
         "Programming card"},
        {"foreign card",
         ForeignCard,
         Target::NewReader,
         [](CardMemory&) {},
         {{"Неизвестная карта", kError}},
         "Unknown card"},
    };

    for (const Initialisation& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui.Form = StartFormValues();
        Ui.Form.Cell = 3;
        Ui.Form.WorkingBlock = c.WorkingBlock;
        Put(c.Make());
        // Copied before the operation runs; Expect then edits the copy. An empty Expect therefore
        // demands an untouched card.
        CardMemory expected = Memory();
        c.Expect(expected);

        MakeInitialisationCard(Station, c.Sender);

        EXPECT_EQ(Memory(), expected);
        EXPECT_EQ(Messages(), c.Messages);
        EXPECT_EQ(Ui.LastStatus(), c.Status);
    }
}

struct Programming {
    const char* Name;
    std::function<CardMemory()> Make;
};

TEST_F(ReaderCardTest, ProgrammingCardFromEveryKindItMayBeMadeOf) {
    // The last case begins with 1, 2 and 3 in blocks 4 to 6, so old contents must be replaced, not
    // kept.
    const Programming cases[] = {
        {"clean card", [] { return CleanCard(); }},
        {"working card", [] { return WorkingCard(); }},
        {"new-reader initialisation card", [] { return NewReaderCard(2); }},
        {"programming card", [] { return ProgrammingCard(CleanCard(), {1}, {2}, {3}); }},
    };
    for (const Programming& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui.Form = StartFormValues();
        Ui.Form.Cell = 2;
        Ui.Form.FormatIndex = 1;  // "Wiegand 26"
        Ui.Form.Facility = 300;
        Ui.Form.Code = 0x1234;
        // An empty mask is written as eight zero bytes, the first eight of block 6.
        Ui.Form.Mask = "";
        Put(c.Make());
        CardMemory expected = Memory();
        SetSectorKeys(expected, 1, kDefaultProgrammingKey);
        // Byte 0 is cell 2 from the form and byte 6 the working block; the bytes after 0x50 are
        // zero.
        expected.Blocks[4] = {0x02, 0x01, 0x83, 0x00, 0x01, 24, kWorkingBlock, 0x50};
        // The form still shows its start key, and that is the work key.
        std::copy(kWorkKey.begin(), kWorkKey.end(), expected.Blocks[5].begin());
        // Facility 300 keeps its low byte, 0x2C; code 0x1234 follows low byte first.
        expected.Blocks[6] = {0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x34, 0x12};

        MakeProgrammingCard(Station);

        EXPECT_EQ(Memory(), expected);  // the working sector is left as it was
        EXPECT_EQ(Messages(), (Said{{"OK", kInfo}}));
        EXPECT_EQ(Ui.LastStatus(), "Programming card");
    }
}

TEST_F(ReaderCardTest, ProgrammingCardNeedsAKnownCard) {
    Put(ForeignCard());
    const CardMemory before = Memory();
    MakeProgrammingCard(Station);
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(Messages(), (Said{{"Неизвестная карта", kError}}));
}

TEST_F(ReaderCardTest, FailedSettingsWriteStopsAfterTheKeys) {
    Ui.Form.Mask = "01.02.03";
    // Taken from the fixture instead of being written as a number, so the offset below counts only
    // the commands of the programming step.
    const uint32_t identification = CardCommandsOfIdentification(CleanCard());
    Put(CleanCard());
    Reader.ResetCounters();
    // sector 1 needs an authentication of its own (two commands), then key A, key B, block 4
    Reader.CardLeavesBeforeCardCommand(identification + 5);

    MakeProgrammingCard(Station);

    // Both keys were changed before the card left, so sector 1 already opens with the programming
    // key while its blocks 4 and 5 are still empty.
    EXPECT_EQ(KeyA(1), kDefaultProgrammingKey);
    EXPECT_EQ(KeyB(1), kDefaultProgrammingKey);
    EXPECT_EQ(BlockAt(4), Block{});
    EXPECT_EQ(BlockAt(5), Block{});
    EXPECT_EQ(Messages(), (Said{{"Ошибка записи", kError}}));
}

TEST_F(ReaderCardTest, RefusedSettingsStopBeforeTheCard) {
    Ui.Form.WorkingBlock = 7;  // a sector trailer
    Put(CleanCard());
    const CardMemory before = Memory();

    MakeInitialisationCard(Station, Target::SystemReader);
    MakeProgrammingCard(Station);

    EXPECT_EQ(Memory(), before);
    // One message for each of the two presses. With no card status either, neither press got as
    // far as naming the kind of card.
    EXPECT_EQ(Messages(), (Said{{"Запрещенный блок!", kError}, {"Запрещенный блок!", kError}}));
    EXPECT_TRUE(Ui.CardStatuses.empty());
}

}  // namespace
}  // namespace tessel::test
