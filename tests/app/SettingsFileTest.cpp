#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/SettingsFile.h"

namespace tessel {
namespace {

constexpr AesKey kSample = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

TEST(SettingsFile, ReadsKeyAndPortsWithCommentsAndSeparators) {
    const AppSettings settings = ParseSettingsText(
        "\xEF\xBB\xBF; workstation 3\r\n"
        "[Keys]\r\n"
        "programming = 00.11.22.33-44.55.66.77-88.99.aa.bb-CC:DD EE FF\r\n"
        "\n"
        "# the reader on the front desk\n"
        "[ports]\n"
        "COM1=/dev/ttyUSB3\n"
        "com255 = /dev/pts/7\n");
    EXPECT_TRUE(settings.Problems.empty()) << settings.Problems.front();
    EXPECT_EQ(settings.ProgrammingKey, kSample);
    const std::map<uint32_t, std::string> ports = {{1, "/dev/ttyUSB3"}, {255, "/dev/pts/7"}};
    EXPECT_EQ(settings.Ports, ports);
}

TEST(SettingsFile, EmptyTextGivesTheDefaults) {
    const AppSettings settings = ParseSettingsText("");
    EXPECT_EQ(settings.ProgrammingKey, kDefaultProgrammingKey);
    EXPECT_TRUE(settings.Ports.empty());
    EXPECT_TRUE(settings.Problems.empty());
}

TEST(SettingsFile, MalformedEntriesAreReportedAndKeepTheDefaults) {
    const struct {
        const char* Text;
        const char* Problem;  // part of the one expected problem line
    } cases[] = {
        {"[keys]\nprogramming=00112233445566778899AABBCCDDEE\n", "30 hex digits"},
        {"[keys]\nprogramming=00112233445566778899AABBCCDDEEFF00\n", "34 hex digits"},
        {"[keys]\nprogramming=00112233445566778899AABBCCDDEEFG\n", "neither a hex digit"},
        {"[keys]\nprogramming=\n", "0 hex digits"},
        {"[keys]\nsystem=00\n", "unknown entry"},
        {"[ports]\nCOM0=/dev/ttyS0\n", "not a port name"},
        {"[ports]\nCOM256=/dev/ttyS0\n", "not a port name"},
        {"[ports]\nttyS0=/dev/ttyS0\n", "not a port name"},
        {"[ports]\nCOM2=\n", "no usable device path"},
        {"[ports]\nCOM2\n", "not of the form"},
        {"[ports\nCOM2=/dev/ttyS1\n", "without \"]\""},
        {"[colours]\nred=1\n", "unknown section"},
        {"programming=00112233445566778899AABBCCDDEEFF\n", "outside a section"},
    };
    for (const auto& c : cases) {
        const AppSettings settings = ParseSettingsText(c.Text);
        ASSERT_EQ(settings.Problems.size(), 1u) << c.Text;
        EXPECT_NE(settings.Problems[0].find(c.Problem), std::string::npos)
            << c.Text << " gave " << settings.Problems[0];
        EXPECT_EQ(settings.ProgrammingKey, kDefaultProgrammingKey) << c.Text;
        EXPECT_TRUE(settings.Ports.empty()) << c.Text;
    }
}

TEST(SettingsFile, ProblemsNeverQuoteTheKey) {
    const AppSettings settings =
        ParseSettingsText("[keys]\nprogramming=C0FFEE11223344556677889900AABBC\n");
    ASSERT_EQ(settings.Problems.size(), 1u);
    EXPECT_EQ(settings.Problems[0].find("C0FFEE"), std::string::npos) << settings.Problems[0];
}

TEST(SettingsFile, RepeatedEntriesKeepTheFirst) {
    const AppSettings settings =
        ParseSettingsText("[keys]\nprogramming=00112233445566778899AABBCCDDEEFF\nprogramming=" +
                          std::string(32, '1') + "\n[ports]\nCOM1=/dev/a\nCOM1=/dev/b\n");
    EXPECT_EQ(settings.Problems.size(), 2u);
    EXPECT_EQ(settings.ProgrammingKey, kSample);
    EXPECT_EQ(settings.Ports.at(1), "/dev/a");
}

TEST(SettingsFile, FileNamedOnTheCommandLineMustExist) {
    EXPECT_EQ(SettingsPath({}, "/opt/tessel"), "/opt/tessel/tessel.ini");
    EXPECT_TRUE(ReadSettingsFile("/nonexistent/tessel.ini", false).Problems.empty());

    EXPECT_EQ(SettingsPath("/tmp/x.ini", "/opt/tessel"), "/tmp/x.ini");
    EXPECT_EQ(ReadSettingsFile("/nonexistent/x.ini", true).Problems.size(), 1u);
}

TEST(SettingsFile, SystemFileStandsInOnlyWhenNoneIsBesideTheProgram) {
    const auto dir = std::filesystem::temp_directory_path() / "tessel-settings-lookup-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string beside = (dir / "tessel.ini").string();
    const std::string system = "/etc/tessel/tessel.ini";

    EXPECT_EQ(SettingsPath({}, dir.string(), system), system);
    EXPECT_EQ(SettingsPath({}, dir.string()), beside);
    EXPECT_EQ(SettingsPath("/tmp/none.ini", dir.string(), system), "/tmp/none.ini");

    std::ofstream(beside) << "[ports]\n";
    EXPECT_EQ(SettingsPath({}, dir.string(), system), beside);
    std::filesystem::remove_all(dir);
}

TEST(SettingsFile, ReadsAFileAndNamesItInProblems) {
    const auto path = std::filesystem::temp_directory_path() / "tessel-settings-test.ini";
    std::ofstream(path) << "[ports]\nCOM3=/dev/ttyACM0\nCOM4\n";
    const AppSettings settings = ReadSettingsFile(path.string(), true);
    std::filesystem::remove(path);
    EXPECT_EQ(settings.Ports.at(3), "/dev/ttyACM0");
    ASSERT_EQ(settings.Problems.size(), 1u);
    EXPECT_EQ(settings.Problems[0].rfind(path.string() + ", line 3", 0), 0u)
        << settings.Problems[0];
}

}  // namespace
}  // namespace tessel
