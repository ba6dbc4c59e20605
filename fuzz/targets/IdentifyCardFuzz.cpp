// Identification of a card whose blocks hold anything: the input picks the working block, which
// key (transport, programming, the typed work key or a foreign one) guards the settings sector
// and the working sector, and the bytes of the settings block, the working block and blocks 5
// and 6. The reader answers every exchange, so IdentifyCard must finish (a refused key is no
// failed read), name one of the kinds and show it.
#include <cstdlib>

#include "card/Addressing.h"
#include "fuzz/targets/IssuingRig.h"
#include "issue/CardKinds.h"
#include "issue/SettingsTab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessel;
    fuzz::Input input(data, size);
    fuzz::IssuingRig rig;
    rig.Ui.Form.WorkingBlock = input.Next();
    if (!ReadSettingsTab(rig.Station)) return 0;

    const AesKey foreign = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
                            0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    AesKey work;
    const auto workSlot = KeySlot(rig.Channel, 6);
    std::copy(workSlot.begin(), workSlot.end(), work.begin());
    const AesKey* keys[] = {&kTransportKey, &rig.Station.ProgrammingKey.Value(), &work, &foreign};
    const uint8_t guards = input.Next();
    vreader::CardMemory card = fuzz::LevelThreeCard(kTransportKey);
    const uint8_t workingBlock = rig.Station.Settings.WorkingBlock;
    test::SetSectorKeys(card, BlockToSector(workingBlock), *keys[guards & 3]);
    test::SetSectorKeys(card, 1, *keys[(guards >> 2) & 3]);
    for (int block : {4, static_cast<int>(workingBlock), 5, 6}) input.Fill(card.Blocks[block]);
    rig.Reader.PutCard(std::move(card));

    const Identification found = IdentifyCard(rig.Station);
    if (found.Failed()) std::abort();
    const CardKind kind = found.Kind;
    if (kind != CardKind::Unknown && kind != CardKind::Clean && kind != CardKind::Programming &&
        kind != CardKind::Working)
        std::abort();
    if (rig.Ui.CardStatuses.empty()) std::abort();
    return 0;
}
