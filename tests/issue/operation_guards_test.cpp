// What the operations do when the programming key or the reader is missing: they stop before
// any card command and say why, and the operations that need neither keep working.
#include <functional>

#include "issue/BatchIssuing.h"
#include "issue/OperationGuards.h"
#include "issue/OperationSteps.h"
#include "issue/SectorKeyReport.h"
#include "link/LinkState.h"
#include "link/PortProblems.h"
#include "perso/Personalisation.h"
#include "tests/issue/issuing_operations_fixture.h"

namespace tessel::test {
namespace {

struct NamedOperation {
    const char* Name;
    std::function<void(Workstation&)> Run;
};

// Every button whose operation identifies the card, and so tries the programming key.
const NamedOperation kKeyOperations[] = {
    {"create working card", CreateWorkingCard},
    {"write UID card", WriteUidCard},
    {"read working card", ReadWorkingCard},
    {"new-reader card",
     [](Workstation& s) { MakeInitialisationCard(s, InitialisationTarget::NewReader); }},
    {"system-reader card",
     [](Workstation& s) { MakeInitialisationCard(s, InitialisationTarget::SystemReader); }},
    {"programming card", MakeProgrammingCard},
    {"remove card", RemoveCard},
    {"load programming card", LoadProgrammingCard},
    {"card test", ReportSectorKeys},
};

constexpr char kUnreadable[] =
    "/etc/tessel/tessel.ini cannot be read: Permission denied. Members of group tessel may read it";

using OperationGuards = IssuingTest;

TEST_F(OperationGuards, UnavailableKeyStopsEveryOperationThatNeedsItBeforeTheCard) {
    Station.ProgrammingKeyProblem = kUnreadable;
    for (const auto& operation : kKeyOperations) {
        Put(CleanCard());
        const CardMemory before = Memory();
        Reader.ResetCounters();
        Window.StatusTexts.clear();
        operation.Run(Station);
        EXPECT_EQ(Reader.CardCommands(), 0u) << operation.Name;
        EXPECT_TRUE(Memory() == before) << operation.Name;
        ASSERT_EQ(Ui.Messages.size(), 1u) << operation.Name;
        EXPECT_EQ(Ui.Messages[0].Icon, MessageIcon::Error);
        EXPECT_EQ(Ui.Messages[0].Said,
                  OperatorText(TextId::ProgrammingKeyUnavailable, {kUnreadable}))
            << Ui.Messages[0].Text;
        EXPECT_EQ(Window.StatusTexts, std::vector<std::string>{"No programming key"})
            << operation.Name;
    }
    // The settings tab never puts the built-in key in the programming key's slot.
    ReadSettingsTab(Station);
    const auto programmingSlot = KeySlot(Channel, 5);
    EXPECT_EQ(std::count(programmingSlot.begin(), programmingSlot.end(), 0), 16);
}

TEST_F(OperationGuards, OperationsWithoutTheProgrammingKeyKeepWorking) {
    Station.ProgrammingKeyProblem = kUnreadable;
    Put(vreader::FactoryFreshCard(vreader::CardSize::FourK, kSevenByteUid));
    PersonaliseToSL3(Channel, Ui);
    EXPECT_EQ(Ui.MessageTexts(), std::vector<std::string>{"\u041EK!"});
    EXPECT_EQ(Memory().SecurityLevel, 3);
    // A change of tab reads the settings without a word about the key.
    EXPECT_TRUE(ReadSettingsTab(Station));
    EXPECT_EQ(Ui.Messages.size(), 1u);
}

// Without a reader the operator is told so, not that the card is missing or unknown.
TEST_F(OperationGuards, NoReaderIsNamedInsteadOfTheCard) {
    Ports.Detach(1);
    for (const auto& operation : kKeyOperations) {
        Ui.Messages.clear();
        Ui.CardStatuses.clear();
        Ui.Report.clear();
        operation.Run(Station);
        for (const auto& message : Ui.Messages)
            EXPECT_EQ(message.Text, "Нет считывателя") << operation.Name;
        for (const auto& status : Ui.CardStatuses)
            EXPECT_EQ(status, "Нет считывателя") << operation.Name;
        EXPECT_FALSE(Ui.Messages.empty() && Ui.CardStatuses.empty()) << operation.Name;
    }
    EXPECT_EQ(Ui.Report, std::vector<std::string>{"== Нет считывателя =="});
    Ui.Messages.clear();
    PersonaliseToSL3(Channel, Ui);
    EXPECT_EQ(Ui.MessageTexts(), std::vector<std::string>{"Нет считывателя"});

    // With the reader back, an unknown card is unknown again.
    Ports.Attach(1, Reader);
    Put(ForeignCard());
    CreateWorkingCard(Station);
    EXPECT_EQ(Ui.MessageTexts(), std::vector<std::string>{"Неизвестная карта"});
}

// Batch issuing identifies every card with the programming key and watches the field through the
// reader: without either it does not start, and a reader lost while it runs stops it.
TEST_F(OperationGuards, BatchIssuingNeedsTheKeyAndTheReader) {
    Station.ProgrammingKeyProblem = kUnreadable;
    Put(CleanCard());
    Reader.ResetCounters();
    EXPECT_FALSE(BatchMayStart(Station));
    EXPECT_EQ(Reader.CardCommands(), 0u);
    ASSERT_EQ(Ui.Messages.size(), 1u);
    EXPECT_EQ(Ui.Messages[0].Said, OperatorText(TextId::ProgrammingKeyUnavailable, {kUnreadable}))
        << Ui.Messages[0].Text;
    Station.ProgrammingKeyProblem.clear();

    std::string lastUid;
    EXPECT_EQ(WatchField(Station, lastUid), FieldChange::NewCard);
    Ui.Messages.clear();
    EXPECT_TRUE(BatchMayStart(Station));
    EXPECT_TRUE(Ui.Messages.empty());
    // The reader unplugged while the batch runs.
    Reader.SetSilent(true);
    Ports.Detach(1);
    // The polls until the link gives the reader up see an empty field; the first one after it
    // finds no reader and stops the batch.
    FieldChange change = WatchField(Station, lastUid);
    EXPECT_TRUE(lastUid.empty());
    for (int poll = 0; poll < 20 && change == FieldChange::Empty; ++poll) {
        EXPECT_TRUE(Ui.Messages.empty());
        change = WatchField(Station, lastUid);
    }
    EXPECT_EQ(change, FieldChange::NoReader);
    EXPECT_EQ(Ui.MessageTexts(), std::vector<std::string>{"Нет считывателя"});
    ASSERT_FALSE(Ui.CardStatuses.empty());
    EXPECT_EQ(Ui.CardStatuses.back(), "Нет считывателя");
    Ui.Messages.clear();
    EXPECT_FALSE(BatchMayStart(Station));
    EXPECT_EQ(Ui.MessageTexts(), std::vector<std::string>{"Нет считывателя"});
}

OpenResult Refused(OpenFailure failure, const char* device, const char* reason,
                   const char* group = "") {
    OpenResult result;
    result.Failure = failure;
    result.Device = device;
    result.Reason = reason;
    result.Group = group;
    return result;
}

// A port whose lock another program holds.
OpenResult Held(const char* device, const char* program, int pid) {
    OpenResult result = Refused(OpenFailure::Busy, device, "Resource temporarily unavailable");
    result.Holder = PortHolder{program, pid};
    return result;
}

TEST_F(OperationGuards, PortProblemsSayWhatToDoPerDevice) {
    Ports.Detach(1);
    ReadWorkingCard(Station);
    EXPECT_TRUE(PortProblemLines(Link).empty());

    const struct {
        OpenResult Port;
        const char* Line;
    } cases[] = {
        {Refused(OpenFailure::PermissionDenied, "/dev/ttyUSB0", "Permission denied", "tessel"),
         "/dev/ttyUSB0: permission denied. Ask to be added to group tessel, then log in again"},
        {Refused(OpenFailure::PermissionDenied, "/dev/ttyS0", "Permission denied"),
         "/dev/ttyS0: permission denied. Ask to be added to group dialout"},
        {Refused(OpenFailure::Missing, "/dev/ttyMAPPED", "No such file or directory"),
         "/dev/ttyMAPPED: no such device"},
        {Refused(OpenFailure::Busy, "/dev/ttyACM0",
                 "Device or resource busy, held by minicom (process 4242)"),
         "/dev/ttyACM0: busy, in use by another program (Device or resource busy, held by "
         "minicom (process 4242))"},
        {Held("/dev/pts/7", "tessel", 5150), "/dev/pts/7: busy, held by tessel (PID 5150)"},
        {Refused(OpenFailure::Other, "/dev/ttyS1", "Inappropriate ioctl for device"),
         "/dev/ttyS1: Inappropriate ioctl for device"},
    };
    for (const auto& c : cases) {
        StateOf(Link).RefusedPorts.clear();
        OpenResult refused = Refused(c.Port.Failure, c.Port.Device.c_str(), c.Port.Reason.c_str(),
                                     c.Port.Group.c_str());
        refused.Holder = c.Port.Holder;
        StateOf(Link).RefusedPorts.push_back(std::move(refused));
        const std::vector<std::string> lines = PortProblemLines(Link);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(c.Line, 0), 0u) << lines[0];
    }
    // A connected reader leaves nothing to tell.
    Ports.Attach(1, Reader);
    Put(CleanCard());
    ReadWorkingCard(Station);
    StateOf(Link).RefusedPorts.push_back(Refused(OpenFailure::Busy, "/dev/ttyACM0", "busy"));
    EXPECT_TRUE(PortProblemLines(Link).empty());
}

}  // namespace
}  // namespace tessel::test
