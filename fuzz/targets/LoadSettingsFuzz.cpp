// Loading the settings from a foreign programming card: sector 1 opens with the programming key
// and blocks 4 (settings), 5 (work key) and 6 (issuing values) hold anything. The load must end
// with "OK" and show the card's key as a text that reads back to the same 16 bytes.
#include <cstdlib>
#include <cstring>

#include "fuzz/targets/IssuingRig.h"
#include "issue/HexText.h"
#include "issue/IssuingOperations.h"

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
    uint8_t shown[16] = {};
    if (ParseHexBytes(rig.Ui.Form.KeyText.c_str(), shown, 16) != 16 ||
        std::memcmp(shown, key.data(), 16) != 0)
        std::abort();
    return 0;
}
