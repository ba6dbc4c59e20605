#include <gtest/gtest.h>

#include "app/KeyFilter.h"

namespace tessel {
namespace {

TEST(KeyFilter, LetsHexTextThroughAndUpperCasesLetters) {
    const struct {
        char32_t Typed;
        char32_t Kept;
    } cases[] = {
        {U'a', U'A'}, {U'f', U'F'}, {U'A', U'A'}, {U'F', U'F'}, {U'0', U'0'},
        {U'9', U'9'}, {U' ', U' '}, {U'.', U'.'}, {U'-', U'-'}, {U'\b', U'\b'},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterKeyChar(c.Typed), c.Kept) << int(c.Typed);
}

TEST(KeyFilter, DropsEverythingElse) {
    for (char32_t typed : {U'g', U'z', U'G', U'Z', U'/', U',', U':', U'\t', U'\r', U'\x16', U'\x7f',
                           U'\x1b', U'ж', U'А', U'\u00E4', U'\0'})
        EXPECT_EQ(FilterKeyChar(typed), 0u) << int(typed);
}

}  // namespace
}  // namespace tessel
