// Card files: what a card holds survives a save and a load; a bad file is refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "vreader/CardFile.h"

namespace tessel::vreader {
namespace {

CardMemory SampleCard(CardSize size, std::vector<uint8_t> uid, int level) {
    CardMemory card = FactoryFreshCard(size, std::move(uid));
    card.SecurityLevel = level;
    card.Keys[0x4001] = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    card.Keys[0x9003] = AesKey{};
    card.Blocks[BlockCount(size) - 2] = {0xFF, 0, 0xFE, 0, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return card;
}

TEST(CardFile, RoundTripKeepsEverything) {
    const CardMemory cards[] = {
        SampleCard(CardSize::FourK, {0x04, 1, 2, 3, 4, 5, 6}, 3),
        SampleCard(CardSize::TwoK, {0xA1, 0xB2, 0xC3, 0xD4}, 0),
        SampleCard(CardSize::FourK, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1),
    };
    const auto path = std::filesystem::temp_directory_path() / "vreader-card-file-test.json";
    for (const CardMemory& card : cards) {
        std::string error;
        ASSERT_TRUE(SaveCardFile(path.string(), card, error)) << error;
        CardMemory loaded;
        ASSERT_TRUE(LoadCardFile(path.string(), loaded, error)) << error;
        EXPECT_EQ(loaded, card);
    }
    std::filesystem::remove(path);
}

TEST(CardFile, LayoutIsReadableByAPerson) {
    const auto json =
        nlohmann::json::parse(CardToJson(SampleCard(CardSize::TwoK, {0xA1, 0xB2, 0xC3, 0xD4}, 3)));
    EXPECT_EQ(json["uid"], "A1B2C3D4");
    EXPECT_EQ(json["size"], "2k");
    EXPECT_EQ(json["securityLevel"], 3);
    EXPECT_EQ(json["keys"]["4001"], "DEADBEEF0102030405060708090A0B0C");
    EXPECT_EQ(json["blocks"]["003"], "FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
    EXPECT_EQ(json["blocks"].size(), 128u);
}

TEST(CardFile, BadFilesAreRefusedWithAReason) {
    const char* good = R"({"uid":"A1B2C3D4","size":"2k","securityLevel":0})";
    CardMemory card;
    std::string error;
    ASSERT_TRUE(CardFromJson(good, card, error)) << error;
    // Each bad text with the field its reason names.
    const struct {
        const char* Text;
        const char* Field;
    } bad[] = {
        {"", "JSON object"},
        {"[1,2]", "JSON object"},
        {R"({"uid":"A1B2C3","securityLevel":0})", "\"uid\""},
        {R"({"uid":"A1B2C3DG","securityLevel":0})", "\"uid\""},
        {R"({"uid":16909060,"securityLevel":0})", "\"uid\""},
        {R"({"uid":"A1B2C3D4","securityLevel":2})", "\"securityLevel\""},
        {R"({"uid":"A1B2C3D4","securityLevel":"3"})", "\"securityLevel\""},
        {R"({"uid":"A1B2C3D4","securityLevel":3.0})", "\"securityLevel\""},
        {R"({"uid":"A1B2C3D4","size":"1k","securityLevel":0})", "\"size\""},
        {R"({"uid":"A1B2C3D4","size":4,"securityLevel":0})", "\"size\""},
        {R"({"uid":"A1B2C3D4","size":null,"securityLevel":0})", "\"size\""},
        {R"({"uid":"A1B2C3D4","size":["2k"],"securityLevel":0})", "\"size\""},
        {R"({"uid":"A1B2C3D4","size":"2k","securityLevel":0,"keys":{"4040":"00000000000000000000000000000000"}})",
         "\"keys\": no such key address: \"4040\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"keys":{"9000":"0011"}})", "key \"9000\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"keys":{"9000":7}})", "key \"9000\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"keys":{"x":"00000000000000000000000000000000"}})",
         "\"keys\": no such key address: \"x\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"keys":["4000"]})", "\"keys\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"blocks":{"256":"00000000000000000000000000000000"}})",
         "\"blocks\": no such block: \"256\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"blocks":{"7":5}})", "block \"7\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"blocks":{"7":"0G000000000000000000000000000000"}})",
         "block \"7\""},
        {R"({"uid":"A1B2C3D4","securityLevel":0,"blocks":"none"})", "\"blocks\""},
    };
    for (const auto& c : bad) {
        CardMemory untouched = card;
        error.clear();
        EXPECT_FALSE(CardFromJson(c.Text, untouched, error)) << c.Text;
        EXPECT_NE(error.find(c.Field), std::string::npos) << c.Text << " gave: " << error;
        EXPECT_EQ(untouched, card) << c.Text;
    }
    EXPECT_FALSE(LoadCardFile("/nonexistent/card.json", card, error));
}

}  // namespace
}  // namespace tessel::vreader
