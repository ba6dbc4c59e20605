// Loading the settings from a foreign programming card: sector 1 opens with the programming key
// and blocks 4 (settings), 5 (work key) and 6 (issuing values) hold anything. The load must end
// with "OK" and hold the card's key in the work key slot, with no text of it in the form.
#include <cstdlib>
#include <cstring>

#include "fuzz/targets/IssuingRig.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationSteps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessel;
    fuzz::Input input(data, size);
    fuzz::IssuingRig rig;
    vreader::CardMemory card = fuzz::LevelThreeCard(kTransportKey);
    test::SetSectorKeys(card, 1, rig.Station.ProgrammingKey.Value());
    for (int block : {4, 5, 6}) input.Fill(card.Blocks[block]);
    const vreader::Block key = card.Blocks[5];
    rig.Reader.PutCard(std::move(card));

    LoadProgrammingCard(rig.Station);
    if (rig.Ui.Messages.size() != 1 || rig.Ui.Messages[0].Text != "OK") std::abort();
    if (!rig.Ui.Form.KeyFromCard || !rig.Station.LoadedWorkKey ||
        std::memcmp(rig.Station.LoadedWorkKey->data(), key.data(), 16) != 0 ||
        std::memcmp(KeySlot(rig.Station.Channel, kWorkKeySlot).data(), key.data(), 16) != 0)
        std::abort();
    return 0;
}
