#include "issue/BatchIssuing.h"

#include "card/CardPresence.h"
#include "issue/CardRecording.h"
#include "issue/OperationSteps.h"

namespace tessel {

FieldChange WatchField(Workstation& station, std::string& lastUid) {
    BeginOperation(station.Link);
    // A card that was activated before may have been swapped: ask the reader afresh.
    ReleaseCard(station.Link, Card(station));
    if (!ActivateCard(station.Link, Card(station)).Ok()) {
        lastUid.clear();
        return FieldChange::Empty;
    }
    const std::string uid = CardUidText(station.Link.Card);
    if (uid == lastUid) return FieldChange::SameCard;
    lastUid = uid;
    return FieldChange::NewCard;
}

}  // namespace tessel
