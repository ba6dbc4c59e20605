#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "card/CardResult.h"
#include "perso/Personalisation.h"
#include "tests/support/StationRig.h"

namespace tessel {
namespace {

using test::StationRig;
using vreader::CardMemory;
using vreader::CardSize;

constexpr int kHidden = StationRig::kHidden;  // a Write Perso, logged without its bytes
constexpr int kCommitPerso = 0xAA;
constexpr int kAuthenticatePart1 = 0x70;
constexpr int kAuthenticatePart2 = 0x72;

const std::string kOk =
    "\xD0\x9E"
    "K!";  // Cyrillic О, Latin K
const std::string kNoCard = "Нет карты";
const std::string kKeyWriteFailed = "Ошибка записи ключей! Попробуйте повторить.";
const std::string kTrailerWriteFailed = "Ошибка записи прав доступа! Попробуйте повторить.";
const std::string kCommitFailed = "Ошибка перевода SL0>>SL1! Попробуйте повторить.";
const std::string kCardLost = "Потеря карты! Попробуйте повторить.";
const std::string kSwitchFailed = "Ошибка перевода SL1>>SL3! Попробуйте повторить.";
const std::string kFinalCheckFailed = "Ошибка финальной проверки! Попробуйте повторить.";
const std::string kAlreadySL3 = "Уже SL3!";

const AesKey kForeignKey = {0x5A, 0x17, 0xC3, 0x08, 0x9E, 0x41, 0x2D, 0xB6,
                            0x73, 0xE0, 0x1F, 0x84, 0x6B, 0xD9, 0x32, 0xA5};

vreader::Block Trailer(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t user) {
    vreader::Block block{};
    std::copy(kTrailerKeyA.begin(), kTrailerKeyA.end(), block.begin());
    block[6] = a0;
    block[7] = a1;
    block[8] = a2;
    block[9] = user;
    std::copy(kTrailerKeyB.begin(), kTrailerKeyB.end(), block.begin() + 10);
    return block;
}

// A card that went through an earlier run: keys written, at the given level.
CardMemory PersonalisedCard(int level, const AesKey& sector0KeyA) {
    CardMemory card = StationRig::Level3Memory(kTransportKey);
    card.SecurityLevel = level;
    card.Keys[0x4000] = sector0KeyA;
    return card;
}

int Count(const std::vector<int>& codes, int code) {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

std::string HexText(const AesKey& key, size_t bytes) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < bytes; ++i) {
        std::snprintf(digits, sizeof digits, "%2.2X ", key[i]);
        text += digits;
    }
    return text;
}

void ExpectOneMessage(const StationRig& rig, const std::string& text, MessageIcon icon) {
    ASSERT_EQ(rig.Ui.Messages.size(), 1u);
    EXPECT_EQ(rig.Ui.Messages[0].Text, text);
    EXPECT_EQ(rig.Ui.Messages[0].Icon, icon);
    EXPECT_EQ(rig.Ui.Messages[0].Buttons, MessageButtons::Ok);
    ASSERT_FALSE(rig.Ui.Progress.empty());
    EXPECT_EQ(rig.Ui.Progress.back(), std::make_pair(0, 0));
}

TEST(PersonaliseToSL3, FactoryFreshCardEndsAtLevel3WithEveryKeyAndTrailer) {
    struct Case {
        CardSize Size;
        int Sectors;
    };
    // A 2K card answers kInvalidAddress for the upper sectors' keys and trailers; that counts as
    // written.
    for (const Case c : {Case{CardSize::FourK, 40}, Case{CardSize::TwoK, 32}}) {
        SCOPED_TRACE(c.Sectors);
        StationRig rig;
        rig.PutFreshCard(c.Size);

        PersonaliseToSL3(rig.Channel, rig.Ui);

        ExpectOneMessage(rig, kOk, MessageIcon::Information);
        const CardMemory& card = rig.CardInField();
        EXPECT_EQ(card.SecurityLevel, 3);
        EXPECT_EQ(card.Keys.size(), static_cast<size_t>(2 * c.Sectors + 5));
        for (const auto& [address, key] : card.Keys) EXPECT_EQ(key, kTransportKey) << address;
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(card.Keys.count(0x9000 + k));
        const vreader::Block working = Trailer(0x78, 0x77, 0x88, 0x69);
        for (int s = 0; s < c.Sectors; ++s) {
            EXPECT_EQ(card.Blocks[vreader::TrailerOfSector(s)], working) << s;
        }

        // 125 Write Perso, Commit Perso, the switch, the check; none repeated.
        const std::vector<int> codes = rig.CardCommandCodes();
        std::vector<int> expected(125, kHidden);
        expected.insert(expected.end(), {kCommitPerso, kAuthenticatePart1, kAuthenticatePart2,
                                         kAuthenticatePart1, kAuthenticatePart2});
        EXPECT_EQ(codes, expected);
        EXPECT_TRUE(rig.LogContains("70 03 90 06 "));  // the switch goes to key 0x9003

        // No key or trailer bytes reach the log.
        EXPECT_FALSE(rig.LogContains("FF FF FF FF", "TX "));
        EXPECT_FALSE(rig.LogContains("78 77 88"));

        const auto& progress = rig.Ui.Progress;
        ASSERT_EQ(progress.size(), 127u);
        for (int step = 1; step <= 126; ++step) {
            EXPECT_EQ(progress[step - 1], std::make_pair(step, 126));
        }
    }
}

TEST(PersonaliseToSL3, CardNoLongerAtLevel0SkipsToTheLevelSwitch) {
    StationRig rig;
    rig.PutCard(PersonalisedCard(1, kTransportKey));

    PersonaliseToSL3(rig.Channel, rig.Ui);

    // The card itself answers the first Write Perso with kNotAllowed: nothing more is written.
    ExpectOneMessage(rig, kOk, MessageIcon::Information);
    EXPECT_EQ(rig.CardCommandCodes(),
              (std::vector<int>{kHidden, kAuthenticatePart1, kAuthenticatePart2, kAuthenticatePart1,
                                kAuthenticatePart2}));
    EXPECT_EQ(rig.CardInField().SecurityLevel, 3);
}

TEST(PersonaliseToSL3, CardAlreadyAtLevel3IsCheckedWithBothKeys) {
    struct Case {
        const char* Name;
        AesKey Sector0KeyA;
        std::string Message;
    };
    const Case cases[] = {
        {"transport key", kTransportKey, kAlreadySL3},
        {"alternative check key", kAlternativeCheckKey, kAlreadySL3},
        {"foreign key", kForeignKey, kFinalCheckFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StationRig rig;
        rig.PutCard(PersonalisedCard(3, c.Sector0KeyA));

        PersonaliseToSL3(rig.Channel, rig.Ui);

        // kNotAllowed to the first Write Perso, kInvalidAddress to the switch: both bits.
        ExpectOneMessage(rig, c.Message, MessageIcon::Error);
        const std::vector<int> codes = rig.CardCommandCodes();
        EXPECT_EQ(Count(codes, kHidden), 1);
        EXPECT_EQ(Count(codes, kCommitPerso), 0);
        EXPECT_FALSE(rig.LogContains(HexText(kAlternativeCheckKey, 4)));
        EXPECT_FALSE(rig.LogContains(HexText(kForeignKey, 4)));
    }
}

TEST(PersonaliseToSL3, LevelSwitchAnswer) {
    struct Case {
        uint8_t Status;
        std::string Message;
        int LevelAfter;
    };
    // kInvalidAddress alone (full run, switch refused) still runs the ordinary check.
    const Case cases[] = {{CardResult::kInvalidAddress, kOk, 1},
                          {CardResult::kAuthenticationError, kSwitchFailed, 1},
                          {CardResult::kNotAllowed, kSwitchFailed, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Status));
        StationRig rig;
        rig.PutFreshCard();
        rig.Reader.AnswerLevelSwitch(c.Status);

        PersonaliseToSL3(rig.Channel, rig.Ui);

        ExpectOneMessage(rig, c.Message,
                         c.Message == kOk ? MessageIcon::Information : MessageIcon::Error);
        EXPECT_EQ(rig.CardInField().SecurityLevel, c.LevelAfter);
        const int checks = c.Message == kOk ? 1 : 0;
        EXPECT_EQ(Count(rig.CardCommandCodes(), kAuthenticatePart2), checks);
    }
}

TEST(PersonaliseToSL3, FailedStepStopsWithItsMessage) {
    struct Case {
        const char* Name;
        std::function<void(vreader::VirtualReader&)> Fault;
        std::string Message;
        int WritePersosSent;
        int CommitsSent;
    };
    const Case cases[] = {
        {"sector key",
         [](auto& r) { r.AnswerWritePersoAt(0x4010, CardResult::kAuthenticationError); },
         kKeyWriteFailed, 17, 0},
        // kNotAllowed skips only from a sector key write; elsewhere it is a failure like any other.
        {"trailer of sector 5", [](auto& r) { r.AnswerWritePersoAt(23, CardResult::kNotAllowed); },
         kTrailerWriteFailed, 86, 0},
        {"trailer of sector 39",
         [](auto& r) { r.AnswerWritePersoAt(255, CardResult::kAuthenticationError); },
         kTrailerWriteFailed, 120, 0},
        {"card-level key", [](auto& r) { r.AnswerWritePersoAt(0x9002, CardResult::kNotAllowed); },
         kKeyWriteFailed, 123, 0},
        {"commit", [](auto& r) { r.AnswerCommitPerso(CardResult::kInvalidAddress); }, kCommitFailed,
         125, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StationRig rig;
        rig.PutFreshCard();
        c.Fault(rig.Reader);

        PersonaliseToSL3(rig.Channel, rig.Ui);

        ExpectOneMessage(rig, c.Message, MessageIcon::Error);
        const std::vector<int> codes = rig.CardCommandCodes();
        EXPECT_EQ(Count(codes, kHidden), c.WritePersosSent);
        EXPECT_EQ(Count(codes, kCommitPerso), c.CommitsSent);
        EXPECT_EQ(Count(codes, kAuthenticatePart1), 0);
        EXPECT_EQ(rig.CardInField().SecurityLevel, 0);
    }
}

TEST(PersonaliseToSL3, CardLeavingTheField) {
    // Card commands as the reader counts them: the release that ends the reader search, then
    // release, detection and RATS, 125 Write Perso, Commit Perso; release, detection and RATS
    // again, the two parts of the switch.
    constexpr uint32_t kThroughCommit = 1 + 3 + 125 + 1;
    constexpr uint32_t kThroughSwitch = kThroughCommit + 3 + 2;
    struct Case {
        uint32_t AnsweredCommands;
        std::string Message;
        int LevelAfter;
    };
    // A loss after the switch is only seen by the final check.
    const Case cases[] = {{kThroughCommit, kCardLost, 1}, {kThroughSwitch, kFinalCheckFailed, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AnsweredCommands);
        StationRig rig;
        auto card = rig.PutFreshCard();
        rig.Reader.RemoveCardAfterCardCommands(c.AnsweredCommands);

        PersonaliseToSL3(rig.Channel, rig.Ui);

        ExpectOneMessage(rig, c.Message, MessageIcon::Error);
        EXPECT_EQ(card->Memory().SecurityLevel, c.LevelAfter);
    }
}

TEST(PersonaliseToSL3, NoCard) {
    StationRig rig;

    PersonaliseToSL3(rig.Channel, rig.Ui);

    ExpectOneMessage(rig, kNoCard, MessageIcon::Error);
    EXPECT_TRUE(rig.CardCommandCodes().empty());
}

TEST(PersonaliseToSL1, LeavesLevel1WithTransportTrailers) {
    StationRig rig;
    rig.PutFreshCard();

    PersonaliseToSL1(rig.Channel, rig.Ui);

    ExpectOneMessage(rig, kOk, MessageIcon::Information);
    const CardMemory& card = rig.CardInField();
    EXPECT_EQ(card.SecurityLevel, 1);
    EXPECT_EQ(card.Keys.size(), 85u);
    const vreader::Block transport = Trailer(0xFF, 0x07, 0x80, 0x00);
    for (int s = 0; s < 40; ++s) EXPECT_EQ(card.Blocks[vreader::TrailerOfSector(s)], transport);
    std::vector<int> expected(125, kHidden);
    expected.insert(expected.end(), {kCommitPerso, kAuthenticatePart1, kAuthenticatePart2});
    EXPECT_EQ(rig.CardCommandCodes(), expected);
    EXPECT_FALSE(rig.LogContains("70 03 90 "));  // no level switch
}

}  // namespace
}  // namespace tessel
