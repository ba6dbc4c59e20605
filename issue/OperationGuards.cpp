#include "issue/OperationGuards.h"

#include "issue/OperationSteps.h"

namespace tessel {

bool ProgrammingKeyUsable(Workstation& station) {
    if (station.ProgrammingKeyProblem.empty()) return true;
    SetReaderStatus(station.Channel, "No programming key");
    ShowError(station, "Programming key unavailable: " + station.ProgrammingKeyProblem +
                           ". No card operation that needs the key runs until this is fixed.");
    return false;
}

std::string CardFaultText(const Identification& found, const std::string& cardText) {
    return found.Outcome == IdentifyOutcome::NoReader ? kMessageNoReader : cardText;
}

}  // namespace tessel
