#include "desk/WorkKeyNote.h"

namespace tessel {

std::optional<DeskText> SettingsWorkKeyNote(const Workstation& station) {
    if (station.SettingsWorkKey) return std::nullopt;
    if (!station.SettingsWorkKeyProblem.empty())
        return DeskText(DeskTextId::SettingsWorkKeyNote, {station.SettingsWorkKeyProblem});
    return DeskText(DeskTextId::PublishedTestKeyChosenNote);
}

}  // namespace tessel
