// Interrupts every issuing operation at every reader frame it sends, lets the operator put the
// card back and press the same button again (at most twice), and checks that the card ends up
// exactly as an uninterrupted run leaves it: same keys, blocks and security level, nothing else
// changed. Also checks after every run that no key shows in what the program logged or said.
//
// Prints one line per operation and ends with "N passed, N failed"; the exit status is 0 only
// when every point recovered or is listed in kCannotRepair below.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "issue/CardKinds.h"
#include "issue/IssuingOperations.h"
#include "perso/CardTest.h"
#include "perso/Personalisation.h"
#include "tests/reliability/ReliabilityRig.h"

namespace tessel::test {
namespace {

using vreader::Block;
using vreader::CardMemory;
using vreader::CardSize;

constexpr int kWorkingBlock = 8;  // the Settings tab's start value
constexpr int kWorkingSector = 2;
constexpr int kMaxRepeats = 2;

const AesKey& WorkKey() {
    return kAlternativeCheckKey;  // the key list's preset selected at start
}

void SetSectorKeys(CardMemory& card, int sector, const AesKey& key) {
    card.Keys[static_cast<uint16_t>(0x4000 + 2 * sector)] = key;
    card.Keys[static_cast<uint16_t>(0x4001 + 2 * sector)] = key;
}

void Sign(CardMemory& card, int block, uint8_t cell) {
    std::copy(std::begin(CardSignature), std::end(CardSignature), card.Blocks[block].begin());
    card.Blocks[block][15] = cell;
}

// A card as the personalisation leaves it: level 3, the transport key everywhere.
CardMemory CleanCard() {
    return VirtualReaderFixture::Level3Memory(kTransportKey);
}

CardMemory WorkingCard() {
    CardMemory card = CleanCard();
    SetSectorKeys(card, kWorkingSector, WorkKey());
    card.Blocks[kWorkingBlock] = Block{0, 0, 0, 0x0C, 0x01, 0x59};
    return card;
}

CardMemory NewReaderCard() {
    CardMemory card = CleanCard();
    Sign(card, 4, 5);
    return card;
}

CardMemory SystemReaderCard() {
    CardMemory card = WorkingCard();
    Sign(card, kWorkingBlock, 5);
    return card;
}

CardMemory ProgrammingCard() {
    CardMemory card = CleanCard();
    SetSectorKeys(card, 1, kDefaultProgrammingKey);
    card.Blocks[4] = Block{0x03, 0x08, 0x00, 0x18, 0x80, 0x01, 0xFE, 0x50};
    std::copy(WorkKey().begin(), WorkKey().end(), card.Blocks[5].begin());
    card.Blocks[6] = Block{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x2C, 0x34, 0x12};
    return card;
}

struct Operation {
    const char* Name;
    std::function<CardMemory()> StartCard;
    std::function<void(ReliabilityRig&)> Press;
    bool ChecksForm = false;  // the operation's result is on the form, not on the card
    uint32_t Stride = 1;      // every frame, or every Stride-th one for the long read-only test
};

std::vector<Operation> Operations() {
    auto sl3 = [](ReliabilityRig& r) { PersonaliseToSL3(r.Link, r.Link.Context, r.Ui); };
    auto working = [](ReliabilityRig& r) { CreateWorkingCard(r.Station); };
    auto newReader = [](ReliabilityRig& r) {
        MakeInitialisationCard(r.Station, InitialisationTarget::NewReader);
    };
    auto systemReader = [](ReliabilityRig& r) {
        MakeInitialisationCard(r.Station, InitialisationTarget::SystemReader);
    };
    auto programming = [](ReliabilityRig& r) { MakeProgrammingCard(r.Station); };
    auto remove = [](ReliabilityRig& r) { RemoveCard(r.Station); };
    auto load = [](ReliabilityRig& r) { LoadProgrammingCard(r.Station); };
    auto cardTest = [](ReliabilityRig& r) { CardTestDump(r.Station); };
    return {
        {"personalisation to level 3, 4K", [] { return VirtualReaderFixture::FreshMemory(); }, sl3},
        {"personalisation to level 3, 2K",
         [] { return VirtualReaderFixture::FreshMemory(CardSize::TwoK); }, sl3},
        {"working card on a clean card", CleanCard, working},
        {"working card on a working card", WorkingCard, working},
        {"new-reader initialisation card", CleanCard, newReader},
        {"system-reader initialisation card", CleanCard, systemReader},
        {"programming card from a clean card", CleanCard, programming},
        {"programming card from a working card", WorkingCard, programming},
        {"removal of a new-reader initialisation card", NewReaderCard, remove},
        {"removal of a working card", WorkingCard, remove},
        {"removal of a system-reader initialisation card", SystemReaderCard, remove},
        {"removal of a programming card", ProgrammingCard, remove},
        {"loading settings", ProgrammingCard, load, true},
        {"card test", WorkingCard, cardTest, false, 45},
    };
}

enum class Fault { LeavesBefore, AnswerLost, ReaderStops, ReplyDropped };
constexpr Fault kFaults[] = {Fault::LeavesBefore, Fault::AnswerLost, Fault::ReaderStops,
                             Fault::ReplyDropped};

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::LeavesBefore:
            return "card leaves before the command";
        case Fault::AnswerLost:
            return "card executes, answer lost";
        case Fault::ReaderStops:
            return "reader stops answering";
        case Fault::ReplyDropped:
            return "reader's reply lost on the line";
    }
    return "";
}

void Aim(vreader::VirtualReader& reader, Fault fault, uint32_t frame) {
    switch (fault) {
        case Fault::LeavesBefore:
            reader.CardLeavesBeforeFrame(frame);
            break;
        case Fault::AnswerLost:
            reader.CardLeavesAfterFrame(frame);
            break;
        case Fault::ReaderStops:
            reader.StopAnsweringFromFrame(frame);
            break;
        case Fault::ReplyDropped:
            reader.DropReplyToFrame(frame);
            break;
    }
}

// States an interruption can leave that pressing the same button cannot bring back, and why.
// A point listed here still counts as not recovered, but does not fail the run; a key leak is
// never accepted.
struct KnownState {
    const char* Operation;
    std::vector<Fault> Kinds;
    const char* Reason;
};
const KnownState kCannotRepair[] = {
    {"removal of a new-reader initialisation card",
     {Fault::LeavesBefore, Fault::AnswerLost, Fault::ReaderStops, Fault::ReplyDropped},
     // The removal of a clean card does not look at the outcome of clearing block 4 (a plain
     // clean card may refuse that write) and reports "Карта уже чистая" either way. Interrupted
     // there, the signature stays and the operator, told the card is clean, does not press
     // again; a second press would clear it.
     "block 4 is cleared without looking at the result"},
    {"removal of a programming card",
     {Fault::ReplyDropped},
     // A lost reply makes the link repeat the request during the identification. The card
     // refuses the repeat (its authentication is no longer pending, or its command counter has
     // moved on), so the identification takes the programming card for a clean one, clears
     // only its working block and reports "Карта уже чистая". Nothing is lost; a second press
     // removes the programming card.
     "a repeated card command is refused and the card identifies as clean"},
};

bool Accepted(const Operation& op, Fault fault) {
    for (const KnownState& known : kCannotRepair) {
        if (std::strcmp(known.Operation, op.Name) == 0 &&
            std::find(known.Kinds.begin(), known.Kinds.end(), fault) != known.Kinds.end()) {
            return true;
        }
    }
    return false;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// The first difference between two cards, for the report.
std::string Difference(const CardMemory& want, const CardMemory& got) {
    if (want.SecurityLevel != got.SecurityLevel) {
        return "level " + std::to_string(got.SecurityLevel) + " instead of " +
               std::to_string(want.SecurityLevel);
    }
    for (int block = 0; block < 256; ++block) {
        if (want.Blocks[block] != got.Blocks[block]) {
            return "block " + std::to_string(block) + " " + Hex(got.Blocks[block].data(), 16) +
                   " instead of " + Hex(want.Blocks[block].data(), 16);
        }
    }
    for (const auto& [address, key] : want.Keys) {
        auto found = got.Keys.find(address);
        if (found == got.Keys.end() || found->second != key) {
            char text[32];
            std::snprintf(text, sizeof text, "key %04X differs", address);
            return text;
        }
    }
    if (want.Keys.size() != got.Keys.size()) return "extra keys";
    return want == got ? "" : "identity differs";
}

std::string FormDifference(const FormValues& want, const FormValues& got) {
    if (want.KeyText != got.KeyText) return "key text";
    if (want.Mask != got.Mask || want.Facility != got.Facility || want.Code != got.Code) {
        return "issuing values";
    }
    if (want.WorkingBlock != got.WorkingBlock || want.Cell != got.Cell ||
        want.EnabledCells != got.EnabledCells || want.NumberModeIndex != got.NumberModeIndex ||
        want.MifareStandard != got.MifareStandard) {
        return "settings";
    }
    return want.ChecksumText == got.ChecksumText ? "" : "checksum";
}

// The operator presses again after an error (or after no message at all, as the card test ends),
// but not after "Уже SL3!", which reports the card as done.
bool OperatorRepeats(const ScriptedOperator& ui) {
    if (ui.Messages.empty()) return true;
    const auto& last = ui.Messages.back();
    return last.Icon == MessageIcon::Error && last.Text != "Уже SL3!";
}

struct Reference {
    CardMemory Card;
    FormValues Form;
    uint32_t Frames = 0;
};

Reference RunUninterrupted(const Operation& op, std::vector<std::string>& problems) {
    ReliabilityRig rig;
    auto card = rig.PutCard(op.StartCard());
    op.Press(rig);
    for (const auto& leak : rig.Leaks()) problems.push_back("uninterrupted run: " + leak);
    if (!rig.Ui.Messages.empty() && OperatorRepeats(rig.Ui)) {
        problems.push_back("uninterrupted run ends with \"" +
                           (rig.Ui.Messages.empty() ? "" : rig.Ui.Messages.back().Text) + "\"");
    }
    return {card->Memory(), rig.Ui.Form, rig.Reader.FramesReceived()};
}

// One point: the fault at one frame, then the card back and up to two more presses. Empty when
// the card (and the form, for a load) ends as the reference says; else what went wrong.
std::string RunInterrupted(const Operation& op, const Reference& want, Fault fault,
                           uint32_t frame) {
    ReliabilityRig rig;
    auto card = rig.PutCard(op.StartCard());
    Aim(rig.Reader, fault, frame);
    op.Press(rig);

    rig.Reader.ClearFaults();
    if (rig.Reader.CardInField() == nullptr) rig.Reader.PutCard(card);
    for (int repeat = 0; repeat < kMaxRepeats && OperatorRepeats(rig.Ui); ++repeat) {
        op.Press(rig);
    }

    const auto leaks = rig.Leaks();
    if (!leaks.empty()) return "key leak: " + leaks.front();
    std::string difference = Difference(want.Card, card->Memory());
    if (difference.empty() && op.ChecksForm) difference = FormDifference(want.Form, rig.Ui.Form);
    if (!difference.empty() && !rig.Ui.Messages.empty()) {
        difference += " (last message \"" + rig.Ui.Messages.back().Text + "\")";
    }
    return difference;
}

}  // namespace
}  // namespace tessel::test

int main(int argc, char** argv) {
    using namespace tessel::test;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // An optional argument picks the operations whose names contain it.
    const std::string only = argc > 1 ? argv[1] : "";
    int passed = 0, failed = 0;
    long totalPoints = 0, totalRecovered = 0;
    for (const Operation& op : Operations()) {
        if (!only.empty() && std::string(op.Name).find(only) == std::string::npos) continue;
        std::vector<std::string> problems;
        const Reference want = RunUninterrupted(op, problems);
        int points = 0, recovered = 0, accepted = 0;
        for (Fault fault : kFaults) {
            for (uint32_t frame = 1; frame <= want.Frames; frame += op.Stride) {
                ++points;
                const std::string outcome = RunInterrupted(op, want, fault, frame);
                if (outcome.empty()) {
                    ++recovered;
                } else if (Accepted(op, fault) && outcome.rfind("key leak", 0) != 0) {
                    ++accepted;
                } else {
                    problems.push_back(std::string(FaultName(fault)) + " at frame " +
                                       std::to_string(frame) + ": " + outcome);
                }
            }
        }
        std::printf("%s: %u frames, %d points, %d recovered, %d not recovered (%d known)\n",
                    op.Name, want.Frames, points, recovered, points - recovered, accepted);
        for (size_t i = 0; i < problems.size() && i < 10; ++i) {
            std::printf("    %s\n", problems[i].c_str());
        }
        if (problems.size() > 10) std::printf("    ... %zu more\n", problems.size() - 10);
        totalPoints += points;
        totalRecovered += recovered;
        problems.empty() ? ++passed : ++failed;
    }
    std::printf(
        "fault kinds: card leaves before the command; card executes, answer lost; reader "
        "stops answering; reader's reply lost on the line\n");
    std::printf("%ld points, %ld recovered\n", totalPoints, totalRecovered);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
