// Which settings file a workstation reads, and where it keeps its register file and outbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desk/StationFiles.h"

namespace tessel {
namespace {

TEST(StationFiles, InstalledSettingsKeepTheInstalledRegisterElseTheUsersFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "tessel-station-files-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "with");
    std::ofstream(dir / "with" / "tessel.ini") << "[ports]\n";
    const std::string without = (dir / "without").string();
    const std::string with = (dir / "with").string();
    const InstalledFiles installed{"/etc/tessel/tessel.ini", "/var/lib/tessel/register.sqlite"};
    const std::string home = "/home/anna/.local/share";

    const struct {
        std::string Named;
        std::string ProgramDir;
        InstalledFiles Installed;
        StationFiles Expected;
    } cases[] = {
        // The package's program without a file beside it: the package's settings and register.
        {"",
         without,
         installed,
         {"/etc/tessel/tessel.ini", false, "/var/lib/tessel/register.sqlite",
          "/var/lib/tessel/register-outbox.jsonl"}},
        // A file beside the program wins over the package's; the register is the user's.
        {"",
         with,
         installed,
         {with + "/tessel.ini", false, home + "/tessel/register.sqlite",
          home + "/tessel/register-outbox.jsonl"}},
        // Named on the command line: it must exist, and it is not the package's.
        {"/srv/desk.ini",
         without,
         installed,
         {"/srv/desk.ini", true, home + "/tessel/register.sqlite",
          home + "/tessel/register-outbox.jsonl"}},
        // Naming the package's own file is reading the package's settings.
        {"/etc/tessel/tessel.ini",
         with,
         installed,
         {"/etc/tessel/tessel.ini", true, "/var/lib/tessel/register.sqlite",
          "/var/lib/tessel/register-outbox.jsonl"}},
        // A build without a package: nothing stands in for a missing file.
        {"",
         without,
         {},
         {without + "/tessel.ini", false, home + "/tessel/register.sqlite",
          home + "/tessel/register-outbox.jsonl"}},
    };
    for (const auto& c : cases) {
        const StationFiles files = ChooseStationFiles(c.Named, c.ProgramDir, home, c.Installed);
        SCOPED_TRACE(c.Named + " in " + c.ProgramDir);
        EXPECT_EQ(files.Settings, c.Expected.Settings);
        EXPECT_EQ(files.SettingsNamed, c.Expected.SettingsNamed);
        EXPECT_EQ(files.Register, c.Expected.Register);
        EXPECT_EQ(files.Outbox, c.Expected.Outbox);
    }
    std::filesystem::remove_all(dir);
}

TEST(StationFiles, OutboxOfARelativeDataFolderIsAbsolute) {
    const StationFiles files = ChooseStationFiles("/srv/desk.ini", "/opt", "data", {});
    EXPECT_EQ(files.Register, "data/tessel/register.sqlite");
    EXPECT_EQ(
        files.Outbox,
        (std::filesystem::current_path() / "data/tessel/register-outbox.jsonl").generic_string());
}

}  // namespace
}  // namespace tessel
