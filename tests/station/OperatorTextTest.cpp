#include <gtest/gtest.h>

#include <set>
#include <string>

#include "station/OperatorText.h"
#include "tests/support/TextChecks.h"

namespace tessel {
namespace {

// The texts as the operator has always read them, byte for byte, values put in.
TEST(OperatorText, RendersTheOperatorsTextsWithTheirValues) {
    const struct {
        OperatorText Said;
        const char* Shown;
    } cases[] = {
        {TextId::NoReader, "Нет считывателя"},
        {{TextId::WorkingCardNumber, {"239", "25604"}}, "Рабочая карта 239:25604"},
        {{TextId::NewReaderCard, {"F"}},
         "Инициализационная карта для новых считывателей, Ячейка F"},
        // The Cyrillic О, then the Latin K.
        {TextId::Personalised,
         "\xD0\x9E"
         "K!"},
        {TextId::Ok, "OK"},
        {{TextId::CodeHeld, {"345", "04.11.22.33.44.55.66", "2026-12-17 01:00"}},
         "Код 345 уже выдан карте UID 04.11.22.33.44.55.66 (2026-12-17 01:00). Если заменить, та "
         "карта сохранит этот номер, пока её не удалят кнопкой «Удалить карту из системы» или не "
         "отметят в журнале утерянной."},
        {{TextId::WriteUnproven, {"04.A1.B2.C3", "7"}},
         "Карта UID 04.A1.B2.C3 не подтвердила запись кода 7. Положите эту карту на считыватель и "
         "нажмите кнопку снова: код закреплён за ней, пока она не будет прочитана."},
        {{TextId::HoldsWorkKeyAndBlock, {"2", "9"}},
         "сектор 2: рабочий ключ; блок 9: прежнее содержимое или новый номер"},
        {{TextId::ProgrammingKeyUnavailable, {"permission denied"}},
         "Programming key unavailable: permission denied. No card operation that needs the key "
         "runs until this is fixed."},
        // A value goes in as it is, even one that looks like a place for a value.
        {{TextId::CodeJustTaken, {"%2", "04.11"}},
         "Код %2 только что выдан карте UID 04.11 на другом месте"},
        // A value the text has no place for is left out; a place without its value stays.
        {{TextId::NoCard, {"1"}}, "Нет карты"},
        {TextId::RegisterUnavailable, "Реестр карт недоступен, карта с номером не выдаётся: %1"},
    };
    for (const auto& c : cases) EXPECT_EQ(RenderText(c.Said), c.Shown);
}

// Every identifier has its text, and no two say the same: the window could not tell them apart
// in a translation.
TEST(OperatorText, EveryIdentifierHasItsOwnText) {
    for (size_t i = 0; i < kTextIdCount; ++i) {
        const std::string said = TextPattern(static_cast<TextId>(i));
        EXPECT_FALSE(said.empty()) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(said, TextPattern(static_cast<TextId>(j))) << i << " and " << j;
    }
}

// The English texts, values put in as in Russian.
TEST(OperatorText, RendersTheEnglishTextsWithTheirValues) {
    const struct {
        OperatorText Said;
        const char* Shown;
    } cases[] = {
        {TextId::NoReader, "No reader"},
        {{TextId::WorkingCardNumber, {"239", "25604"}}, "Working card 239:25604"},
        {TextId::Personalised, "OK!"},
        {{TextId::HoldsWorkKeyAndBlock, {"2", "9"}},
         "sector 2: work key; block 9: former content or the new number"},
        {{TextId::CodeHeld, {"345", "04.11", "2026-12-17 01:00"}},
         "Code 345 was issued to card UID 04.11 (2026-12-17 01:00). If you replace it, that card "
         "keeps this number until it is removed with “Remove the card from the system” or marked "
         "“Card lost” in the journal."},
        {{TextId::CodeJustTaken, {"%2", "04.11"}},
         "Code %2 has just been issued to card UID 04.11 at another workstation"},
        // Said in English: the same in both languages.
        {TextId::ReportSearching, "== Searching... =="},
        {{TextId::ProgrammingKeyUnavailable, {"permission denied"}},
         "Programming key unavailable: permission denied. No card operation that needs the key "
         "runs until this is fixed."},
    };
    for (const auto& c : cases) EXPECT_EQ(RenderText(c.Said, TextLanguage::English), c.Shown);
}

// What every window needs of the English: each Russian text has one, with no Russian left in it
// and the same places for values, so that no value is lost or shown twice.
TEST(OperatorText, EveryRussianTextHasAnEnglishOneWithTheSameValues) {
    for (size_t i = 0; i < kTextIdCount; ++i) {
        const auto id = static_cast<TextId>(i);
        EXPECT_TRUE(test::FitsAsEnglish(TextPattern(id, TextLanguage::English), TextPattern(id)));
    }
}

// The names the register keeps texts by: one of its own for each identifier, found again.
TEST(OperatorText, EveryIdentifierHasANameOfItsOwn) {
    std::set<std::string> names;
    for (size_t i = 0; i < kTextIdCount; ++i) {
        const auto id = static_cast<TextId>(i);
        const std::string name = TextName(id);
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(TextNamed(name), id) << name;
    }
    EXPECT_EQ(TextNamed("HoldsWorkKeyAndBlock"), TextId::HoldsWorkKeyAndBlock);
    for (const char* unknown : {"", "holdsworkkeyandblock", "HoldsWorkKeyAndBlock ", "Нет карты"})
        EXPECT_EQ(TextNamed(unknown), std::nullopt) << unknown;
}

}  // namespace
}  // namespace tessel
