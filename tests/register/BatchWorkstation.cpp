// One workstation issuing working cards in a batch as the window does: "Код" starts at the code
// the register proposes and moves to it again whenever another workstation's change is reported;
// it never re-reads the register before a card. A card whose write failed or was never proven is
// put back and pressed again with "Создать рабочую карту", as the operator is told. Faults that a
// real card or line brings are aimed at frames chosen from a seed.
// Prints each card's UID and the working block it ends with, one card a line.
//   batch_workstation DATABASE FACILITY COUNT WORKSTATION-NUMBER SEED
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "issue/BatchIssuing.h"
#include "issue/CardRecording.h"
#include "issue/IssuingOperations.h"
#include "register/SqlCardRegister.h"
#include "tests/support/CardWriteFrames.h"
#include "tests/support/WorkstationRig.h"

namespace {

using tessel::vreader::VirtualReader;

constexpr int kWorkingBlock = 8;
constexpr uint32_t kFramesOfACard = 30;  // a clean card's issuing, closing identification included
constexpr int kFaultPercent = 20;
// The operator presses until the card is issued; beside the other workstation's batch a press may
// lose the free code to it many times in a row.
constexpr int kPressesAfterAFault = 500;

// Most faults hit a write, where the outcome may stay unproven; the others any frame.
void AimFault(VirtualReader& reader, std::mt19937& random, const std::vector<uint32_t>& writes) {
    const uint32_t frame = !writes.empty() && random() % 4 != 0 ? writes[random() % writes.size()]
                                                                : 1 + random() % kFramesOfACard;
    switch (random() % 4) {
        case 0:
            reader.DamageAnswerMacInFrame(frame, VirtualReader::MacDamage::Changed);
            break;
        case 1:
            reader.CardLeavesAfterFrame(frame);
            break;
        case 2:
            reader.CardLeavesBeforeFrame(frame);
            break;
        default:
            reader.DropReplyToFrame(frame);
            break;
    }
}

bool HoldsNumber(const tessel::vreader::MifarePlusCard& card) {
    return card.Memory().Blocks[kWorkingBlock] != tessel::vreader::Block{};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s DATABASE FACILITY COUNT WORKSTATION-NUMBER SEED\n",
                     argv[0]);
        return 2;
    }
    std::string problem;
    const auto location = tessel::ParseRegisterDatabase(argv[1], "", problem);
    if (!location) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    const int count = std::stoi(argv[3]);
    const auto workstation = static_cast<uint8_t>(std::stoi(argv[4]));
    std::mt19937 random(static_cast<uint32_t>(std::stoul(argv[5])));
    tessel::SqlCardRegister cards(*location, {"desk " + std::to_string(workstation), "operator"});
    tessel::test::WorkstationRig rig;
    rig.Station.Register = &cards;
    rig.Ui.Form.Facility = std::stoi(argv[2]);

    const auto showProposedCode = [&] {
        // "Код" stays as it is when the register proposes nothing or cannot say, as the window's.
        if (const auto code = tessel::ProposedCode(cards, rig.Ui.Form.Facility);
            code && code.Value()) {
            rig.Ui.Form.Code = *code.Value();
        }
    };
    showProposedCode();  // as the window starts
    bool changed = false;
    cards.WatchChanges([&changed] { changed = true; });
    // Between cards the window's register thread looks for the other workstation's changes.
    const auto followRegister = [&] {
        cards.CheckChanges();
        if (!changed) return;
        changed = false;
        showProposedCode();
    };

    tessel::test::CardWriteFrames writes({0xA1, 0xA3});  // key and block writes
    rig.Reader.SetTrace(&writes);
    std::vector<uint32_t> writesOfACard;  // as the last card issued without a fault had them
    std::vector<std::shared_ptr<tessel::vreader::MifarePlusCard>> issued;
    for (int n = 0; n < count; ++n) {
        followRegister();
        auto memory = tessel::test::VirtualReaderFixture::Level3Memory(tessel::kTransportKey);
        memory.Uid = {
            0x04, workstation, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF), 0x0A,
            0x0B, 0x0C};
        auto card = rig.Reader.PutCard(memory);
        rig.Reader.ResetCounters();
        writes.Frames.clear();
        const bool fault = static_cast<int>(random() % 100) < kFaultPercent;
        if (fault) AimFault(rig.Reader, random, writesOfACard);
        const bool issuedAtOnce = tessel::IssueBatchCard(rig.Station) == tessel::BatchCard::Issued;
        if (!fault && issuedAtOnce) writesOfACard = writes.Frames;
        rig.Reader.ClearFaults();
        // After an error the operator does as told: the card back on the reader, the button.
        const auto toldOfAnError = [&rig] {
            return !rig.Ui.Messages.empty() &&
                   rig.Ui.Messages.back().Icon == tessel::MessageIcon::Error;
        };
        for (int press = 0; press < kPressesAfterAFault && (toldOfAnError() || !HoldsNumber(*card));
             ++press) {
            if (rig.Reader.CardInField() != card.get()) rig.Reader.PutCard(card);
            followRegister();
            tessel::CreateWorkingCard(rig.Station);
        }
        issued.push_back(card);
        // What the operator was told, for a failing test's log.
        for (const auto& message : rig.Ui.Messages)
            std::fprintf(stderr, "card %d: %s\n", n, message.Text.c_str());
        rig.Ui.Messages.clear();
    }
    rig.Reader.SetTrace(nullptr);
    for (const auto& card : issued) {
        std::printf("%s %s\n", tessel::test::RegisterUid(card->Memory()).c_str(),
                    tessel::WorkingBlockText(card->Memory().Blocks[kWorkingBlock]).c_str());
    }
    return 0;
}
