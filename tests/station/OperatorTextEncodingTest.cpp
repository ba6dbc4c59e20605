#include <gtest/gtest.h>

#include <string>

#include "station/OperatorTextEncoding.h"

namespace tessel {
namespace {

TEST(OperatorTextEncoding, KeepsTheIdentifiersNameAndItsValues) {
    EXPECT_EQ(EncodeOperatorText({TextId::HoldsWorkKeyAndBlock, {"2", "9"}}),
              R"({"text":"HoldsWorkKeyAndBlock","values":["2","9"]})");
    EXPECT_EQ(EncodeOperatorText(TextId::HoldsProgrammingPartCleared),
              R"({"text":"HoldsProgrammingPartCleared","values":[]})");

    // Values of any kind come back as they went in: quotes, line ends, places for values,
    // Cyrillic, something that looks like the encoding itself.
    const OperatorText cases[] = {
        {TextId::HoldsBlockOrNumber, {"8"}},
        {TextId::HoldsOtherNumber},
        {TextId::CodeHeld, {"345", "04.11 \"A\"\r\n\\", "2026-12-17 01:00"}},
        {TextId::RegisterUnavailable, {"%1 нет связи"}},
        {TextId::ConfirmLost, {R"({"text":"NoCard","values":[]})"}},
        {TextId::WorkingCardNumber, {"", "-1"}},
    };
    for (const OperatorText& text : cases) {
        const std::string stored = EncodeOperatorText(text);
        EXPECT_EQ(DecodeOperatorText(stored), text) << stored;
    }
}

// A text that the register kept as it was shown, or anything else that is not an encoded text,
// is told apart and never half read.
TEST(OperatorTextEncoding, AnythingElseIsNoEncodedText) {
    const char* const others[] = {
        "",
        "сектор 2: рабочий ключ; блок 9: прежнее содержимое или новый номер",
        "block 8 unknown",
        "{",
        R"({"text":"HoldsBlockOrNumber","values":["8"])",
        R"({"text":"HoldsBlockOrNumber","values":["8"]} trailing)",
        R"({"text":"NoSuchText","values":[]})",
        R"({"text":"HoldsBlockOrNumber","values":[8]})",
        R"({"text":"HoldsBlockOrNumber","values":"8"})",
        R"({"text":"HoldsBlockOrNumber"})",
        R"({"text":"HoldsBlockOrNumber","values":[],"more":1})",
        R"({"text":"HoldsBlockOrNumber","values":["1","2","3","4","5","6","7","8","9","10"]})",
        R"({"text":7,"values":[]})",
        R"( {"text":"HoldsBlockOrNumber","values":["8"]})",
        R"({"text":"HoldsBlockOrNumber","values":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
    };
    for (const char* other : others) EXPECT_EQ(DecodeOperatorText(other), std::nullopt) << other;

    // A value that is no valid UTF-8 is kept with its bad bytes replaced.
    const auto damaged =
        DecodeOperatorText(EncodeOperatorText({TextId::HoldsBlockOrNumber, {"\xFF"}}));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->Args, std::vector<std::string>{"\xEF\xBF\xBD"});
}

}  // namespace
}  // namespace tessel
