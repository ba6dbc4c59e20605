#pragma once

#include <string>

namespace tessel {

// Where the installed package keeps the administrator's settings and the shared register.
struct InstalledFiles {
    std::string Settings;
    std::string Register;
};

// The files a workstation reads and keeps.
struct StationFiles {
    std::string Settings;
    bool SettingsNamed = false;  // named by the operator: it must exist
    std::string Register;        // the SQLite register file unless the settings name another
    std::string Outbox;          // results the register could not take yet
};

// The settings file is the one named (--settings), else tessel.ini in programDir, else the
// installed package's. The installed program, reading the package's settings, keeps the register
// where the package made room for the operators' group; a program run from its build folder
// keeps it in the user's data folder (userDataDir, as the desktop names it). The outbox is local,
// beside that register file.
StationFiles ChooseStationFiles(const std::string& named, const std::string& programDir,
                                const std::string& userDataDir, const InstalledFiles& installed);

}  // namespace tessel
