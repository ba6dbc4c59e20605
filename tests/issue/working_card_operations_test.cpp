/*
 * Drives CreateWorkingCard, WriteUidCard and CopyCheckedValuesUp through the form values in
 * Ui.Form and a card image placed with Put. Facility, code and mask are combined into one number,
 * cut to the format's length and stored from the first byte of the working block, after which the
 * sector keys are changed and the card is identified again. The form outlives a call: a successful
 * write with increment on advances code and counter, so tests either reset the form or count on
 * the value carried over.
 */
#include <functional>

#include "issue/IssuingOperations.h"
#include "tests/issue/issuing_operations_fixture.h"

namespace tessel::test {
namespace {

constexpr auto kInfo = MessageIcon::Information;
constexpr auto kError = MessageIcon::Error;

// Selects a format that stores 24 bits, which is three bytes of the working block.
void Wiegand26(FormValues& f) {
    f.FormatIndex = 1;
}
// The length is used only with the standard format switched off; otherwise FormatIndex decides.
void CustomLength(FormValues& f, int length) {
    f.StandardFormat = false;
    f.WiegandLength = length;
}

using WorkingCardTest = IssuingTest;

struct NewCard {
    const char* Name;
    std::function<void(FormValues&)> Form;
    std::vector<uint8_t> Bytes;  // the working block's head; the rest stays 0
    std::string Status;          // after the closing identification
    Said Messages;
    // The form's code and counter after the call, which show whether the numbering advanced.
    int CodeAfter;
    int CounterAfter;
    bool Uid = false;  // "Записать UID " instead of "Создать рабочую карту"
};

TEST_F(WorkingCardTest, CleanCardBecomesWorkingCard) {
    const NewCard cases[] = {
        {"worked example, Wiegand 26",
         [](FormValues& f) {
             Wiegand26(f);
             // The number is 12 * 65536 + 345 = 0x0C0159, which fills the three bytes exactly.
             f.Facility = 12;
             f.Code = 345;
         },
         {0x0C, 0x01, 0x59},
         "Рабочая карта 12:345",
         {{"OK", kInfo}},
         346,
         1},
        {"worked example, DS1990 is 48 bits",
         [](FormValues& f) {
             // The same number in the start form's 48-bit format: it is right-aligned in six
             // bytes, so three zero bytes come first.
             f.Facility = 12;
             f.Code = 345;
         },
         {0x00, 0x00, 0x00, 0x0C, 0x01, 0x59},
         "Рабочая карта 12:345",
         {{"OK", kInfo}},
         346,
         1},
        {"64 bits keep the whole number",
         [](FormValues& f) {
             CustomLength(f, 64);
             // A facility wider than one byte is kept in full on the card, but the status shows
             // its low byte: 0x04 is 4, and 0x0506 is 1286. The mask supplies the top byte, 0x10.
             f.Facility = 0x01020304;
             f.Code = 0x0506;
             f.Mask = "10.00.00.00.00.00.00.00";
         },
         {0x10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
         "Рабочая карта 4:1286",
         {{"OK", kInfo}},
         0x0507,
         1},
        {"7 bits keep the low bits only",
         [](FormValues& f) {
             // 345 is 0x159, whose low seven bits are 0x59, or 89. They are stored from the top
             // bit of the first byte, so 0x59 shifted left by one gives 0xB2. The facility lies
             // above bit 7 and is lost.
             CustomLength(f, 7);
             f.Facility = 12;
             f.Code = 345;
         },
         {0xB2},
         "Рабочая карта 0:89",
         {{"OK", kInfo}},
         346,
         1},
        {"facility -1 sets the bits above the code",
         [](FormValues& f) {
             Wiegand26(f);
             // The sign extends through all higher bits; 24 bits keep eight of them, so the
             // facility reads back as 255.
             f.Facility = -1;
             f.Code = 345;
         },
         {0xFF, 0x01, 0x59},
         "Рабочая карта 255:345",
         {{"OK", kInfo}},
         346,
         1},
        {"a short mask gives the top bytes",
         [](FormValues& f) {
             CustomLength(f, 64);
             f.Facility = 12;
             f.Code = 345;
             // Mask bytes count from the top of the 64-bit number, and those not given are zero.
             f.Mask = "01.02";
         },
         {0x01, 0x02, 0x00, 0x00, 0x00, 0x0C, 0x01, 0x59},
         "Рабочая карта 12:345",
         {{"OK", kInfo}},
         346,
         1},
        {"code 65535 stays at 65535",
         [](FormValues& f) {
             Wiegand26(f);
             // Code and counter both stop at their upper limit instead of wrapping to 0.
             f.Code = 65535;
             f.Counter = 65535;
         },
         {0x00, 0xFF, 0xFF},
         "Рабочая карта 0:65535",
         {{"OK", kInfo}},
         65535,
         65535},
        {"no increment: no message, nothing advances",
         [](FormValues& f) {
             Wiegand26(f);
             f.Code = 7;
             f.Increment = false;
         },
         {0x00, 0x00, 0x07},
         "Рабочая карта 0:7",
         {},
         7,
         0},
        {"UID card with a 7-byte UID and 24 bits",
         [](FormValues& f) {
             Wiegand26(f);
             // The form's code is neither written nor advanced. The block takes its bytes from the
             // UID, and 0x22 and 0x1104 read back as 34:4356.
             f.Code = 5;
         },
         {0x22, 0x11, 0x04},
         "Рабочая карта 34:4356",
         {},
         5,
         0,
         true},
        {"mode 3 writes the keys only",
         [](FormValues& f) { f.NumberModeIndex = 3; },
         {},
         "Рабочая карта 0:0",
         {{"Не требуется", kInfo}},
         0,
         0},
    };

    for (const NewCard& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous case may have advanced the code or changed the format, so the form starts
        // afresh before the case edits it.
        Ui.Form = StartFormValues();
        c.Form(Ui.Form);
        Put(CleanCard());

        if (c.Uid) {
            WriteUidCard(Station);
        } else {
            CreateWorkingCard(Station);
        }

        EXPECT_EQ(BlockAt(kWorkingBlock), BlockOf(c.Bytes));
        EXPECT_EQ(KeyA(kWorkingSector), kWorkKey);
        EXPECT_EQ(KeyB(kWorkingSector), kWorkKey);
        // The next sector must keep its transport key; the write is confined to the working
        // sector.
        EXPECT_EQ(KeyB(kWorkingSector + 1), kTransportKey);
        EXPECT_EQ(Messages(), c.Messages);
        EXPECT_EQ(Ui.LastStatus(), c.Status);
        EXPECT_EQ(Ui.Form.Code, c.CodeAfter);
        EXPECT_EQ(Ui.Form.Counter, c.CounterAfter);
    }
}

TEST_F(WorkingCardTest, UidCardRestoresModeTickAndEnabledState) {
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked);
        Ui.Form = StartFormValues();
        // A mode other than the start value, so that restoring the user's choice can be told from
        // resetting to a default.
        Ui.Form.NumberModeIndex = 2;
        Ui.Form.Increment = ticked;
        Ui.Form.Code = 100;
        Put(CleanCard());

        WriteUidCard(Station);

        EXPECT_EQ(Ui.Form.NumberModeIndex, 2);
        EXPECT_TRUE(Ui.Form.IncrementEnabled);
        EXPECT_EQ(Ui.Form.Increment, ticked);
        // The UID mode's change handler left these until the next reading of the tab.
        EXPECT_FALSE(Ui.Form.FacilityEnabled);
        EXPECT_FALSE(Ui.Form.MaskEnabled);
    }
}

// A UID card between two working cards does not stop the numbering.
TEST_F(WorkingCardTest, WorkingCardsAfterAUidCardGetTheirOwnCodes) {
    // 100 is 0x64, so the first card leaves 0x65 in the form. The UID card must not use it up, and
    // the next two cards take 0x65 and 0x66.
    Ui.Form.Code = 100;
    Put(CleanCard());
    CreateWorkingCard(Station);
    Put(CleanCard({0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    WriteUidCard(Station);
    for (const uint8_t code : {0x65, 0x66}) {
        SCOPED_TRACE(code);
        Put(CleanCard());
        CreateWorkingCard(Station);
        EXPECT_EQ(BlockAt(kWorkingBlock), BlockOf({0, 0, 0, 0, 0, code}));
        // A write without increment gives no message, so this OK also shows that the tick came
        // back after the UID card.
        EXPECT_EQ(Messages(), (Said{{"OK", kInfo}}));
    }
    EXPECT_EQ(Ui.Form.Code, 0x67);
}

TEST_F(WorkingCardTest, CopiedUpValuesReproduceTheBlock) {
    // 300 is 0x012C: the low byte 0x2C is shown as 44 and the 0x01 above it moves to the mask. The
    // mask spans eight bytes, two more than the 48-bit block, so block byte 2 is mask byte 4.
    Ui.Form.Facility = 300;  // shown as 44 with a mask carrying the bit above
    Ui.Form.Code = 345;
    Ui.Form.Increment = false;
    Put(CleanCard());
    CreateWorkingCard(Station);
    const Block first = BlockAt(kWorkingBlock);
    ASSERT_EQ(first, BlockOf({0x00, 0x00, 0x01, 0x2C, 0x01, 0x59}));
    EXPECT_EQ(Ui.Form.CheckFacility, 44);
    EXPECT_EQ(Ui.Form.CheckMask, "00.00.00.00.01.00.00.00");

    // Cleared so that the values checked below can come only from the copy.
    Ui.Form.Facility = 0;
    Ui.Form.Code = 0;
    Ui.Form.Mask = "";
    CopyCheckedValuesUp(Station);
    EXPECT_EQ(Ui.Form.Facility, 44);
    EXPECT_EQ(Ui.Form.Code, 345);
    EXPECT_EQ(Ui.Form.Mask, "00.00.00.00.01.00.00.00");

    Put(CleanCard());
    CreateWorkingCard(Station);
    // Facility 44 with the mask yields the same number as facility 300 did without one.
    EXPECT_EQ(BlockAt(kWorkingBlock), first);
}

TEST_F(WorkingCardTest, WorkingCardIsOverwrittenWithTheNextCode) {
    Ui.Form.FormatIndex = 1;
    Ui.Form.Code = 10;
    Put(CleanCard());
    CreateWorkingCard(Station);
    // No Put follows to start a new card, so the first OK is removed by hand.
    Ui.Messages.clear();

    CreateWorkingCard(Station);  // the same card, now a working card

    EXPECT_EQ(BlockAt(kWorkingBlock), BlockOf({0x00, 0x00, 0x0B}));
    EXPECT_EQ(Messages(), (Said{{"OK", kInfo}}));
    EXPECT_EQ(Ui.Form.Code, 12);
    EXPECT_EQ(Ui.Form.Counter, 2);
    EXPECT_EQ(Ui.LastStatus(), "Рабочая карта 0:11");
}

TEST_F(WorkingCardTest, CardsThatAreNotWrittenStayAsTheyAre) {
    struct Refusal {
        const char* Name;
        std::function<CardMemory()> Make;
        std::pair<std::string, MessageIcon> Message;
    };
    const Refusal refusals[] = {
        {"programming card",
         [] {
             CardMemory c = CleanCard();
             // The programming key on sector 1 is enough to have the card refused; its blocks may
             // be empty.
             SetSectorKeys(c, 1, kDefaultProgrammingKey);
             return c;
         },
         {"!!! Это карта программирования !!!", MessageIcon::Warning}},
        {"foreign card", ForeignCard, {"Неизвестная карта", kError}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.Name);
        Put(r.Make());
        const CardMemory before = Memory();
        CreateWorkingCard(Station);
        EXPECT_EQ(Memory(), before);
        EXPECT_EQ(Messages(), (Said{r.Message}));
        // A refused card must not use up a code.
        EXPECT_EQ(Ui.Form.Code, 0);
    }
}

TEST_F(WorkingCardTest, RefusedSettingsStopBeforeTheCard) {
    // Three bytes are too short for a key.
    Ui.Form.KeyText = "00.11.22";
    Put(CleanCard());
    const CardMemory before = Memory();

    CreateWorkingCard(Station);

    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(Messages(), (Said{{"Неверная длина ключа!", kError}}));
    // No status at all means the settings are checked before the card is even identified.
    EXPECT_TRUE(Ui.CardStatuses.empty());
}

TEST_F(WorkingCardTest, FailedKeyBWriteLeavesKeyAWritten) {
    // The opening identification sends card commands of its own, so their number is measured first
    // and the failure is placed relative to it.
    const uint32_t identification = CardCommandsOfIdentification(CleanCard());

    Put(CleanCard());
    // Restarts the command count, so it covers the operation under test and nothing before it.
    Reader.ResetCounters();
    Reader.CardLeavesBeforeCardCommand(identification + 2);  // key A, then key B
    CreateWorkingCard(Station);

    EXPECT_EQ(KeyA(kWorkingSector), kWorkKey);
    EXPECT_EQ(KeyB(kWorkingSector), kTransportKey);
    // The data block comes after both keys, so it is still empty when key B fails.
    EXPECT_EQ(BlockAt(kWorkingBlock), Block{});
    EXPECT_EQ(Messages(), (Said{{"Ошибка записи", kError}}));
    EXPECT_EQ(Ui.Form.Code, 0);
    // The closing identification runs after a failed write too, and by then the card is gone.
    EXPECT_EQ(Ui.LastStatus(), "Нет карты");
}

}  // namespace
}  // namespace tessel::test
