/*
 * Runs tessel::RemoveCard on in-memory card images and checks what it leaves behind. A test builds
 * a card, places it with Put, calls the removal and compares card memory or keys, recorded
 * messages and reported status. The table covers the plain outcome for several kinds of card; the
 * later tests cover the two confirmations, a card that is two kinds at once, and a write that
 * fails.
 */
#include <functional>

#include "issue/IssuingOperations.h"
#include "tests/issue/issuing_operations_fixture.h"

namespace tessel::test {
namespace {

using RemovalTest = IssuingTest;

constexpr auto kInfo = MessageIcon::Information;
constexpr auto kError = MessageIcon::Error;
const std::string kSure = "!!! Это карта программирования !!!  Вы уверены?";
const std::string kReallySure = "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?";

// Lays a programming part over the given card and leaves its working sector as it was, so the same
// helper serves for a clean card and for a working card.
CardMemory WithProgrammingPart(CardMemory card) {
    return ProgrammingCard(std::move(card), {0x02, 0x01}, Block{0x2B, 0x7E}, {0x01, 0x02});
}

struct Removal {
    const char* Name;
    std::function<CardMemory()> Make;
    std::function<void(CardMemory&)> Expect;  // the card afterwards, from the card before
    // In the order shown; a question counts as a message too, so the programming card has three.
    Said Messages;
    std::string Status;
};

TEST_F(RemovalTest, EachKind) {
    const Removal cases[] = {
        {"clean card",
         [] {
             CardMemory c = CleanCard();
             // Leftover data under clean keys: the card is reported as already clean, yet both
             // blocks are expected to be zeroed.
             c.Blocks[kWorkingBlock] = {0x55};
             c.Blocks[4] = {0x66};
             return c;
         },
         [](CardMemory& c) {
             c.Blocks[kWorkingBlock] = {};
             c.Blocks[4] = {};
         },
         {{"Карта уже чистая", kInfo}},
         "Clean card"},
        {"new-reader initialisation card",
         [] { return NewReaderCard(5); },
         [](CardMemory& c) { c.Blocks[4] = {}; },
         {{"Карта уже чистая", kInfo}},
         "Clean card"},
        {"working card",
         [] { return WorkingCard(); },
         [](CardMemory& c) {
             c.Blocks[kWorkingBlock] = {};
             SetSectorKeys(c, kWorkingSector, kTransportKey);
         },
         {{"OK", kInfo}},
         "Clean card"},
        {"system-reader initialisation card",
         [] { return SystemReaderCard(4); },
         [](CardMemory& c) {
             c.Blocks[kWorkingBlock] = {};
             SetSectorKeys(c, kWorkingSector, kTransportKey);
         },
         {{"OK", kInfo}},
         "Clean card"},
        {"programming card after two confirmations",
         [] { return WithProgrammingPart(CleanCard()); },
         [](CardMemory& c) {
             // Blocks 4 to 6 are the data blocks of sector 1; its keys go back as well, or the
             // card would not identify as clean.
             c.Blocks[4] = c.Blocks[5] = c.Blocks[6] = {};
             SetSectorKeys(c, 1, kTransportKey);
         },
         {{kSure, MessageIcon::Warning}, {kReallySure, MessageIcon::Warning}, {"OK", kInfo}},
         "Clean card"},
        {"foreign card",
         ForeignCard,
         [](CardMemory&) {},
         {{"Неизвестная карта", kError}},
         "Unknown card"},
    };

    for (const Removal& c : cases) {
        SCOPED_TRACE(c.Name);
        Put(c.Make());
        // Taken after Put, so comparing all of memory also catches a stray write to a block the
        // case does not mention.
        CardMemory expected = Memory();
        c.Expect(expected);

        tessel::RemoveCard(Station);

        EXPECT_EQ(Memory(), expected);
        EXPECT_EQ(Messages(), c.Messages);
        EXPECT_EQ(Ui.LastStatus(), c.Status);
    }
}

TEST_F(RemovalTest, ConfirmationsOfferOkAndCancel) {
    Put(WithProgrammingPart(CleanCard()));
    tessel::RemoveCard(Station);
    // Must stop the test here, because the lines below index three messages.
    ASSERT_EQ(Ui.Messages.size(), 3u);
    EXPECT_EQ(Ui.Messages[0].Buttons, MessageButtons::OkCancel);
    EXPECT_EQ(Ui.Messages[1].Buttons, MessageButtons::OkCancel);
    EXPECT_EQ(Ui.Messages[2].Buttons, MessageButtons::Ok);
}

TEST_F(RemovalTest, CancelWritesNothingAndSkipsTheClosingIdentification) {
    for (int cancelled = 0; cancelled < 2; ++cancelled) {
        SCOPED_TRACE(cancelled == 0 ? "first question" : "second question");
        Put(WithProgrammingPart(CleanCard()));
        const CardMemory before = Memory();
        // The second round confirms the first question and cancels the second.
        Ui.Answers = cancelled == 0 ? std::deque{MessageAnswer::Cancel}
                                    : std::deque{MessageAnswer::Ok, MessageAnswer::Cancel};

        tessel::RemoveCard(Station);

        EXPECT_EQ(Memory(), before);
        // One message for the first round and two for the second: questions alone, with no result
        // message after a cancel.
        EXPECT_EQ(Ui.Messages.size(), static_cast<size_t>(cancelled + 1));
        // The single entry comes from the opening identification; a closing one would add another.
        EXPECT_EQ(Ui.CardStatuses, std::vector<std::string>{"Programming card"});
    }
}

TEST_F(RemovalTest, ProgrammingCardThatIsAlsoAWorkingCardTakesTwoPresses) {
    Put(WithProgrammingPart(WorkingCard()));

    // The first press removes the programming part alone, and the closing identification then
    // finds the working card underneath.
    tessel::RemoveCard(Station);
    EXPECT_EQ(KeyB(1), kTransportKey);
    EXPECT_EQ(KeyB(kWorkingSector), kWorkKey);
    EXPECT_EQ(Ui.LastStatus(), "Рабочая карта 12:345");

    // The second press meets an ordinary working card and asks nothing of the programming kind.
    tessel::RemoveCard(Station);
    EXPECT_EQ(KeyA(kWorkingSector), kTransportKey);
    EXPECT_EQ(KeyB(kWorkingSector), kTransportKey);
    EXPECT_EQ(BlockAt(kWorkingBlock), Block{});
    EXPECT_EQ(Ui.LastStatus(), "Clean card");
}

TEST_F(RemovalTest, NewReaderCardWhoseWorkingSectorIsForeignKeepsItsSignature) {
    CardMemory card = ForeignCard();
    // Sector 1 opens with the transport key while the working sector keeps foreign keys, so the
    // failure comes from the working sector.
    SetSectorKeys(card, 1, kTransportKey);
    PutSignature(card, 4, 1);
    Put(card);

    tessel::RemoveCard(Station);

    // Block 4 could be written, so an unchanged card shows that the signature is not erased ahead
    // of the failing working sector.
    EXPECT_EQ(Memory(), card);
    EXPECT_EQ(Messages(), (Said{{"Ошибка записи", kError}}));
}

}  // namespace
}  // namespace tessel::test
