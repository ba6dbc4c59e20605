#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessel::test {

// Cyrillic letters are U+0400 to U+04FF: UTF-8 lead bytes 0xD0 to 0xD3.
inline bool HasCyrillic(const std::string& text) {
    for (const unsigned char c : text)
        if (c >= 0xD0 && c <= 0xD3) return true;
    return false;
}

// The places for values in a text, %1 to %9, each as often as it stands there.
inline std::multiset<std::string> PlacesOf(const std::string& text) {
    std::multiset<std::string> places;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            places.insert(text.substr(i, 2));
    return places;
}

// What every window needs of a text's English: no Russian left in it, the same places for values
// as its Russian text, so that no value is lost or shown twice, and words of its own where the
// Russian text is Russian.
inline ::testing::AssertionResult FitsAsEnglish(const std::string& english,
                                                const std::string& russian) {
    if (HasCyrillic(english)) return ::testing::AssertionFailure() << "Russian left: " << english;
    if (PlacesOf(english) != PlacesOf(russian))
        return ::testing::AssertionFailure() << "other places for values: " << english;
    if (HasCyrillic(russian) && english == russian)
        return ::testing::AssertionFailure() << "not translated: " << russian;
    return ::testing::AssertionSuccess();
}

}  // namespace tessel::test
