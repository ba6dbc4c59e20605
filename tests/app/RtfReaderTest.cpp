#include <gtest/gtest.h>

#include <random>

#include "app/text/RtfReader.h"

namespace tessel {
namespace {

// The paragraphs' text, one line each.
std::string PlainText(const RtfDocument& document) {
    std::string text;
    for (const auto& paragraph : document.Paragraphs) {
        if (!text.empty()) text += '\n';
        for (const auto& run : paragraph.Runs) text += run.Text;
    }
    return text;
}

TEST(RtfReader, ReadsTheText) {
    const struct {
        const char* Rtf;
        const char* Text;
    } cases[] = {
        {R"({\rtf1 Hello\par World\par})", "Hello\nWorld"},
        {R"({\rtf1 no trailing paragraph mark})", "no trailing paragraph mark"},
        {"{\\rtf1 split\r\nline}", "splitline"},
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'ec\'e5\'f0 \'b8\'a8})", "Пример ёЁ"},
        {R"({\rtf1 \u1055?\u1088?\u1080?\uc2\u1074??x\uc0\u1084 y})", "Привxмy"},
        {R"({\rtf1 \u-4064?})", "\xEF\x80\xA0"},               // negative: + 65536
        {R"({\rtf1 \u-10179?\u-8704?})", "\xF0\x9F\x98\x80"},  // surrogate pair
        {R"({\rtf1 a\u-10179?b})",
         "a\xEF\xBF\xBD"
         "b"},                               // lone high surrogate
        {R"({\rtf1 \u1055\'cf x})", "П x"},  // the escape is the fallback
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}}{\info{\title T}}Body})", "Body"},
        {R"({\rtf1{\*\generator Writer;}{\*\unknown{nested}text}Body})", "Body"},
        {R"({\rtf1 a\{b\}c\\d\~e\tab f\line g})", "a{b}c\\d\u00A0e\tf\u2028g"},
        {R"({\rtf1{\field{\*\fldinst HYPERLINK x}{\fldrslt shown}}})", "shown"},
        {R"({\rtf1 \unknownword123 kept})", "kept"},
    };
    for (const auto& c : cases) {
        const auto document = ReadRtf(c.Rtf);
        ASSERT_TRUE(document) << c.Rtf;
        EXPECT_EQ(PlainText(*document), c.Text) << c.Rtf;
    }
}

TEST(RtfReader, ReadsCharacterFormatsAndColours) {
    const auto document = ReadRtf(
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue128;})"
        R"(\qc\fs32\b Title\b0\par\pard {\i it}{\ul under}\cf1 red\cf2 navy\plain plain\par})");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->Paragraphs.size(), 2u);
    const auto& title = document->Paragraphs[0];
    EXPECT_EQ(title.Alignment, RtfAlignment::Centre);
    ASSERT_EQ(title.Runs.size(), 1u);
    EXPECT_TRUE(title.Runs[0].Bold);
    EXPECT_EQ(title.Runs[0].HalfPoints, 32);

    const auto& body = document->Paragraphs[1];
    EXPECT_EQ(body.Alignment, RtfAlignment::Left);
    ASSERT_EQ(body.Runs.size(), 5u);
    EXPECT_EQ(body.Runs[0].Text, "it");
    EXPECT_TRUE(body.Runs[0].Italic);
    EXPECT_FALSE(body.Runs[0].Bold);  // \b0 came before
    EXPECT_EQ(body.Runs[1].Text, "under");
    EXPECT_TRUE(body.Runs[1].Underline);
    EXPECT_FALSE(body.Runs[1].Italic);  // the group ended
    EXPECT_EQ(body.Runs[2].Text, "red");
    EXPECT_EQ(body.Runs[2].Color, (RtfColor{255, 0, 0}));
    EXPECT_EQ(body.Runs[3].Color, (RtfColor{0, 0, 128}));
    EXPECT_EQ(body.Runs[4].Text, "plain");
    EXPECT_FALSE(body.Runs[4].Color);
    EXPECT_EQ(body.Runs[4].HalfPoints, 24);
}

TEST(RtfReader, RefusesWhatIsNotRtf) {
    for (const char* text : {"", "plain text", "{\\rt", "{rtf1 x}", "<html>"})
        EXPECT_FALSE(ReadRtf(text)) << text;
    EXPECT_TRUE(ReadRtf("\r\n {\\rtf1 x}"));
}

TEST(RtfReader, SurvivesMalformedInput) {
    const std::string cases[] = {
        "{\\rtf1 unclosed {\\b group",
        "{\\rtf1 x}}}}} y",
        "{\\rtf1 \\",
        "{\\rtf1 \\'",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\'zz",
        "{\\rtf1 \\u",
        "{\\rtf1 \\u99999999999999999999 \\fs-99999999999999 \\fs99999999999 x",
        "{\\rtf1 \\uc99999999 \\u65 abc",
        "{\\rtf1{\\colortbl\\red999;\\red-1\\green",
        "{\\rtf1 \\cf99999 \\cf-5 x",
        "{\\rtf1 \\" + std::string(10000, 'a') + " x}",
        "{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}') + " after}",
        "{\\rtf1 " + std::string(100000, '}') + "x",
        std::string("{\\rtf1 a\0b}", 11),
    };
    for (const auto& rtf : cases) {
        const auto document = ReadRtf(rtf);
        ASSERT_TRUE(document) << rtf.substr(0, 60);
        EXPECT_FALSE(document->Paragraphs.empty());
    }
    EXPECT_EQ(PlainText(*ReadRtf(cases[12])), "deep after");

    // Random bytes after the header.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string rtf = "{\\rtf1 ";
        const int length = static_cast<int>(random() % 200);
        for (int j = 0; j < length; ++j) rtf += "{}\\'u0a9 bxz-;"[random() % 14];
        ASSERT_TRUE(ReadRtf(rtf)) << rtf;
    }
}

TEST(RtfReader, Cp1251) {
    EXPECT_EQ(Cp1251ToUnicode(0x41), U'A');
    EXPECT_EQ(Cp1251ToUnicode(0xC0), U'А');
    EXPECT_EQ(Cp1251ToUnicode(0xFF), U'я');
    EXPECT_EQ(Cp1251ToUnicode(0xA8), U'Ё');
    EXPECT_EQ(Cp1251ToUnicode(0xB9), U'№');
    EXPECT_EQ(Cp1251ToUnicode(0x88), U'€');
}

}  // namespace
}  // namespace tessel
