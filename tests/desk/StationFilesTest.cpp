// Which settings file a workstation reads, and where it keeps its register file and outbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "desk/StationFiles.h"

namespace tessel {
namespace {

// A path of these parts, as the platform writes it.
std::string Joined(std::initializer_list<std::string> parts) {
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += static_cast<char>(std::filesystem::path::preferred_separator);
        path += part;
    }
    return path;
}

TEST(StationFiles, InstalledSettingsKeepTheInstalledRegisterElseTheUsersFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "tessel-station-files-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "with");
    std::ofstream(dir / "with" / "tessel.ini") << "[ports]\n";
    const std::string root = dir.string();
    const std::string without = Joined({root, "without"});
    const std::string with = Joined({root, "with"});
    const InstalledFiles installed{Joined({root, "etc", "tessel.ini"}),
                                   Joined({root, "var", "register.sqlite"})};
    const std::string home = Joined({root, "home"});
    const StationFiles installedFiles{installed.Settings, false, installed.Register,
                                      Joined({root, "var", "register-outbox.jsonl"})};
    const std::string usersRegister = Joined({home, "tessel", "register.sqlite"});
    const std::string usersOutbox = Joined({home, "tessel", "register-outbox.jsonl"});

    const struct {
        std::string Named;
        std::string ProgramDir;
        InstalledFiles Installed;
        StationFiles Expected;
    } cases[] = {
        // The package's program without a file beside it: the package's settings and register.
        {"", without, installed, installedFiles},
        // A file beside the program wins over the package's; the register is the user's.
        {"", with, installed, {Joined({with, "tessel.ini"}), false, usersRegister, usersOutbox}},
        // Named on the command line: it must exist, and it is not the package's.
        {"/srv/desk.ini", without, installed, {"/srv/desk.ini", true, usersRegister, usersOutbox}},
        // Naming the package's own file is reading the package's settings.
        {installed.Settings,
         with,
         installed,
         {installed.Settings, true, installed.Register, installedFiles.Outbox}},
        // A build without a package: nothing stands in for a missing file.
        {"", without, {}, {Joined({without, "tessel.ini"}), false, usersRegister, usersOutbox}},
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
    EXPECT_EQ(files.Register, Joined({"data", "tessel", "register.sqlite"}));
    EXPECT_EQ(files.Outbox, Joined({std::filesystem::current_path().string(), "data", "tessel",
                                    "register-outbox.jsonl"}));
}

}  // namespace
}  // namespace tessel
