#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

struct RtfColor {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const RtfColor&) const = default;
};

// A stretch of text with one character format.
struct RtfRun {
    std::string Text;  // UTF-8
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 24;            // font size in half points
    std::optional<RtfColor> Color;  // none: the default text colour
};

enum class RtfAlignment { Left, Centre, Right, Justify };

struct RtfParagraph {
    RtfAlignment Alignment = RtfAlignment::Left;
    std::vector<RtfRun> Runs;
};

struct RtfDocument {
    std::vector<RtfParagraph> Paragraphs;
};

// Reads the part of RTF that a help page needs: paragraphs and line breaks, bold, italic,
// underline, font size, colours of the colour table, alignment, \'hh escapes in code page 1251
// and \uN with its \ucN skip count. Destinations it does not show (font and style tables,
// document info, pictures, {\*...}) are skipped. Any input gives a result without a crash;
// nullopt when the text does not start as RTF.
std::optional<RtfDocument> ReadRtf(std::string_view rtf);

// The character of code page 1251 byte b.
char32_t Cp1251ToUnicode(uint8_t b);

}  // namespace tessel
