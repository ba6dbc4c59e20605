#include <gtest/gtest.h>

#include <string>

#include "station/OperatorText.h"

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

}  // namespace
}  // namespace tessel
