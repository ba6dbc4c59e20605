/*
 * Builds the main window with its tabs and connects the controls to the reader link, the station
 * and the card register. Handlers that work with a card go through RunCardOperation to the
 * operation controller; the form handlers read the controls into a FormValues, adjust it and show
 * it again. Status, port path and log lines may arrive from the operation thread and are passed to
 * the window's thread before a widget is touched. Closing takes two steps while an operation runs:
 * closing_ refuses new work, and the window closes when the controller reports that it is idle.
 */
#include "app/window/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>

#include "app/BatchIssuer.h"
#include "app/CodeFollower.h"
#include "app/CompactTabStyle.h"
#include "app/HelpDocument.h"
#include "app/LongMessageBox.h"
#include "app/OperationTexts.h"
#include "app/RegisterPanel.h"
#include "app/TrafficLogView.h"
#include "app/bridge/OnOwnerThread.h"
#include "app/bridge/OperationRunner.h"
#include "app/bridge/RegisterThread.h"
#include "app/journal/JournalSource.h"
#include "app/journal/RegisterJournal.h"
#include "app/tabs/IssuingTab.h"
#include "app/tabs/MadeControls.h"
#include "app/tabs/SettingsTab.h"
#include "app/window/WindowStatusBar.h"
#include "issue/CardRecording.h"
#include "issue/FormDefaults.h"
#include "issue/IssuingOperations.h"
#include "issue/SectorKeyReport.h"
#include "issue/SettingsTab.h"
#include "link/ExecuteCommand.h"
#include "link/PortProblems.h"
#include "perso/Personalisation.h"

namespace {

// The size is fixed, so a control or caption that grows must still find room within it.
constexpr int kClientWidth = 567;
constexpr int kClientHeight = 563;
// The largest size at which every caption of the fixed-size window fits.
constexpr int kFontPixels = 12;
constexpr int kLogHeight = 250;

// Stays on the help tab when the help file cannot be opened or does not start as RTF.
const char* const kNotFoundHelp = "Not found HELP.rtf";

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

// The card register may be null: the journal then answers with no rows and no code follower is
// made. The order of the steps below matters, since later ones use the tabs, the status bar and
// the controller made by earlier ones.
MainWindow::MainWindow(tessel::ReaderLink& link, tessel::Workstation& station, GuiOperator& ui,
                       RegisterThread* cardRegister, QWidget* parent)
    : QMainWindow(parent), link_(link), station_(station), ui_(ui), register_(cardRegister) {
    setObjectName("MainWindow");
    setWindowTitle("TESSEL v3.0");
    // CustomizeWindowHint turns the default title bar buttons off, so the wanted ones are listed.
    // The maximise button is left out, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Set in pixels because the window's size is in pixels too. The child widgets inherit it from
    // the window.
    QFont windowFont = font();
    windowFont.setPixelSize(kFontPixels);
    setFont(windowFont);

    Panel2 = Named(new QWidget, "Panel2");
    PageControl1 = Named(new QTabWidget, "PageControl1");
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(PageControl1);
    setCentralWidget(Panel2);

    // The order of these calls is the order of the tabs on the screen. PageControl1 must exist
    // before them, since they add their pages to it.
    BuildTabSheet0();
    issuingTab_ = new IssuingTab;
    PageControl1->addTab(issuingTab_, tr("Эмиссия"));
    settingsTab_ = new SettingsTab;
    PageControl1->addTab(settingsTab_, tr("Настройки"));
    BuildTabSheet3();
    BuildTabSheet2();
    BuildJournalTab();
    // Made before the controller and the batch issuer, which take its Cancel button and its batch
    // panel.
    statusBar_ = new WindowStatusBar(register_ != nullptr);
    setStatusBar(statusBar_);
    operations_ = new OperationController(
        link_, register_, statusBar_->CancelButton(),
        [this](bool running) { ShowControlsRunning(running); }, this);
    // Collects what ShowControlsRunning disables during an operation. A new control that starts an
    // operation belongs here as well.
    operationControls_.append(issuingTab_->OperationGroups());
    operationControls_.append({Button8, Button12, Button7});
    batch_ = new BatchIssuer(station_, operations_->Runner(), issuingTab_->BatchIssueBox(),
                             issuingTab_->BatchTally(), statusBar_->BatchPanel(), this);

    // The start values must be on the controls before the window is attached to ui_ and before an
    // operation reads the form.
    ShowForm(tessel::StartFormValues());
    settingsTab_->StartOnSettingsWorkKey(station_);
    ui_.Attach({this, this, statusBar_->CardPanel(), Memo1, statusBar_->Progress()}, FormLimits());
    // Each work starts on the form as shown when it was queued: no operation waits for the
    // window to read its controls.
    operations_->Runner().PrepareEachWork([this] { return ui_.StartOnFormShown(); });
    PageControl1->setCurrentWidget(issuingTab_);

    // Comes before the move, which centres by the current size. On a free area of 1920 x 1040 the
    // centre (959, 519) less the window's own (283, 281) puts the corner at (676, 238).
    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // After the form is filled and the start tab chosen, so that setting the facility and the
    // current tab does not run OnFacilityChanged or OnTabChanged during set-up.
    ConnectHandlers();
    ConnectRegister();
    LoadHelpPage();
    // Registered before the search, so that what the link reports while searching reaches this
    // window.
    tessel::SetLinkWindow(link_, this);
    // Before the window shows and before any operation: the search holds this thread alone.
    tessel::FindReader(link_);
    // At start the start-up report tells the port problems; the tooltip keeps them.
    UpdateStatusToolTip(tessel::PortProblemLines(link_));

    // The second half of a close that closeEvent had to refuse: when the operation has ended, the
    // window is closed again.
    connect(operations_, &OperationController::Idle, this, [this] {
        if (closing_) close();
    });
}

MainWindow::~MainWindow() {
    // Normally the window has closed after its operation; a window destroyed without closing
    // ends the operation first, since the operation calls into it.
    closing_ = true;
    // Same order as in closeEvent: the operator interface is closed and the batch switched off
    // before the operation is ended. Both detach calls come after EndNow, because until then the
    // operation may still report through them.
    ui_.Close();
    issuingTab_->BatchIssueBox()->setChecked(false);
    operations_->EndNow();
    ui_.Detach();
    tessel::DetachLinkWindow(link_, this);
}

// The tab for bringing cards into their working configuration, with the traffic log below the
// buttons.
void MainWindow::BuildTabSheet0() {
    TabSheet0 = Named(new QWidget, "TabSheet0");
    auto* group = Group("GroupBox1", tr(" Перевод карт из транспортной в рабочую конфигурацию "));
    Button8 = Button("Button8", tr("Перевести карту в рабочую конфигурацию"));
    Button12 = Button("Button12", "Button12");
    // Hidden, yet still connected to PersonaliseToLevel1 and listed among the controls disabled
    // during an operation.
    Button12->setVisible(false);
    // Receives the link's lines from AppendLog, so it must exist before the window is registered
    // with the link.
    Memo2 = Named(new TrafficLogView, "Memo2");
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setFixedHeight(kLogHeight);
    Memo2->AppendLine(tr("Карты Mifare Plus поставляются в специальной конфигурации"));

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Button8, 0, Qt::AlignLeft);
    layout->addWidget(Button12, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(Memo2);
    auto* tabLayout = new QVBoxLayout(TabSheet0);
    tabLayout->addWidget(group);
    PageControl1->addTab(TabSheet0, tr("Инициализация карт"));
}

void MainWindow::BuildTabSheet3() {
    TabSheet3 = Named(new QWidget, "TabSheet3");
    auto* group = Group("GroupBox11", tr("Тест карты"));
    Button7 = Button("Button7", tr("Прочесть карту"));
    // The constructor hands this memo to ui_.Attach, so the tab has to be built before that call.
    Memo1 = Named(new QPlainTextEdit("Memo1"), "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Button7, 0, Qt::AlignLeft);
    layout->addWidget(Memo1, 1);
    auto* tabLayout = new QVBoxLayout(TabSheet3);
    tabLayout->addWidget(group);
    PageControl1->addTab(TabSheet3, tr("Тест карты"));
}

void MainWindow::BuildTabSheet2() {
    TabSheet2 = Named(new QWidget, "TabSheet2");
    RichEdit1 = Named(new QTextEdit, "RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Placeholder that LoadHelpPage replaces once the page has been read.
    RichEdit1->setPlainText(kNotFoundHelp);
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1);
    PageControl1->addTab(TabSheet2, tr("Помощь"));
}

void MainWindow::BuildJournalTab() {
    Journal = new RegisterJournal(JournalOnRegister());
    PageControl1->addTab(Journal, tr("Журнал"));
    // With the journal's tab the captions need a little more room than the window has.
    auto* tabStyle = new CompactTabStyle;
    // setStyle does not take ownership, so the tab bar is made the parent and deletes the style
    // with itself. The style saves 4 pixels on each of the six tabs, 24 in all.
    tabStyle->setParent(PageControl1->tabBar());
    PageControl1->tabBar()->setStyle(tabStyle);
}

// The journal asks the register on its thread; each answer comes back here later.
JournalSource MainWindow::JournalOnRegister() {
    // A local copy of the pointer, so that the answer lambdas can capture it without capturing the
    // window.
    RegisterThread* cards = register_;
    // Carries one answer from the register's thread to the window. An empty Problem means that the
    // read succeeded, even with no rows.
    struct Read {
        std::vector<tessel::RegisterRow> Rows;
        std::string Problem;
    };
    // The same for marking a card: whether the register took the mark, and if not, why.
    struct Mark {
        bool Taken = false;
        std::string Problem;
    };
    JournalSource source;
    source.ReadRows = [this, cards](const tessel::RegisterFilter& filter,
                                    JournalSource::RowsDone done) {
        // Without a register the answer comes at once with no rows and no problem, so the journal
        // is empty and shows no error.
        if (!cards) return done({}, {});
        cards->Post<Read>(
            [filter](tessel::CardRegister& opened) {
                // The register may not be open yet, so it is opened on demand; a failure here is
                // reported as a problem instead of an empty list.
                if (!opened.EnsureOpen()) return Read{{}, opened.Problem()};
                std::vector<tessel::RegisterRow> rows = opened.Rows(filter);
                // No rows is also how a failed read ends.
                std::string problem = rows.empty() ? opened.Problem() : std::string();
                return Read{std::move(rows), std::move(problem)};
            },
            this,
            [cards, done](std::optional<Read> read) {
                // An empty optional means that the register's thread gave no answer at all, which
                // differs from an answer that holds a problem.
                if (!read) return done({}, cards->NoAnswerReason());
                done(std::move(read->Rows), std::move(read->Problem));
            });
    };
    source.MarkLost = [this, cards](const std::string& uid, JournalSource::MarkDone done) {
        if (!cards) return done(false, {});
        cards->Post<Mark>(
            [uid](tessel::CardRegister& opened) {
                // The mark is tried only on an open register. Whichever of the two calls fails,
                // the reason is taken from Problem().
                const bool taken = opened.EnsureOpen() && opened.MarkRemoved(uid, LostCardKinds());
                return Mark{taken, taken ? std::string() : opened.Problem()};
            },
            this,
            [cards, done](std::optional<Mark> mark) {
                if (!mark) return done(false, cards->NoAnswerReason());
                done(mark->Taken, std::move(mark->Problem));
            });
    };
    return source;
}

// Connects the controls that the window handles itself. Control signals may fire from here on, so
// the form has to be complete by now.
void MainWindow::ConnectHandlers() {
    const auto click = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    click(Button7, &MainWindow::TestCard);
    click(Button8, &MainWindow::PersonaliseToLevel3);
    click(Button12, &MainWindow::PersonaliseToLevel1);
    connect(settingsTab_, &SettingsTab::ProgrammingCardPressed, this,
            &MainWindow::MakeProgrammingCard);
    connect(settingsTab_, &SettingsTab::InitialisationCardPressed, this,
            &MainWindow::MakeInitialisationCard);
    connect(settingsTab_, &SettingsTab::FormatKindClicked, this, &MainWindow::OnFormatKindChanged);
    connect(settingsTab_, &SettingsTab::NumberModeChosen, this, &MainWindow::OnNumberModeChanged);
    connect(settingsTab_, &SettingsTab::WorkingBlockChanged, this,
            &MainWindow::OnWorkingBlockChanged);
    // A spin box emits valueChanged for values set by code as well as for typed ones, so showing a
    // form with another facility can also lead to a new code proposal.
    connect(issuingTab_->FacilitySpin(), &QSpinBox::valueChanged, this,
            &MainWindow::OnFacilityChanged);
    const auto pressed = [this](void (IssuingTab::*signal)(), void (MainWindow::*handler)()) {
        connect(issuingTab_, signal, this, handler);
    };
    pressed(&IssuingTab::CreateWorkingCardPressed, &MainWindow::CreateWorkingCard);
    pressed(&IssuingTab::WriteUidCardPressed, &MainWindow::WriteUidCard);
    pressed(&IssuingTab::ReadCardPressed, &MainWindow::ReadCard);
    pressed(&IssuingTab::CopyCheckedValuesUpPressed, &MainWindow::CopyCheckedValuesUp);
    pressed(&IssuingTab::RemoveCardPressed, &MainWindow::RemoveCard);
    pressed(&IssuingTab::LoadProgrammingCardPressed, &MainWindow::LoadProgrammingCard);
    pressed(&IssuingTab::LockPressed, &MainWindow::LockSettings);
    connect(PageControl1, &QTabWidget::currentChanged, this, &MainWindow::OnTabChanged);
}

// Returns early on a missing or unreadable page and leaves the placeholder on the tab. The page is
// looked for beside the program and not in the working directory.
void MainWindow::LoadHelpPage() {
    QFile file(QCoreApplication::applicationDirPath() + "/HELP.rtf");
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    // The view refers to the bytes without copying them, so they must stay alive during the call.
    // The document that comes back holds its own strings.
    const auto document =
        tessel::ReadRtf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!document) return;
    FillTextDocument(*RichEdit1->document(), *document);
    // Filling counts as an edit, so the mark is cleared again.
    RichEdit1->document()->setModified(false);
    // Makes the page open at its top.
    RichEdit1->moveCursor(QTextCursor::Start);
}

// May run on the operation thread. The text and the problems are captured by value, because the
// panel can be updated after this call has returned.
void MainWindow::SetStatusText(const std::string& text) {
    // The search results are read here, on the thread that uses the link.
    TellOwnerThread(this, [this, text, problems = tessel::PortProblemLines(link_)] {
        statusBar_->ReaderPanel()->setText(Text(text));
        UpdateStatusToolTip(problems);
    });
}

// Panel 0's tooltip: the device of the open port, or why no port could be used, and why the
// programming key is unavailable.
void MainWindow::UpdateStatusToolTip(const std::vector<std::string>& portProblems) {
    QStringList lines;
    // portPath_ is written and read on the window's thread alone, so it needs no lock.
    if (!portPath_.empty()) lines.append(Text(portPath_));
    for (const std::string& line : portProblems) lines.append(Text(line));
    if (!station_.ProgrammingKeyProblem.empty())
        lines.append(Text("Programming key unavailable: " + station_.ProgrammingKeyProblem));
    if (const QString note = SettingsTab::SettingsWorkKeyNote(station_); !note.isEmpty())
        lines.append(note);
    // With no lines the tooltip is empty, and Qt then shows none.
    statusBar_->ReaderPanel()->setToolTip(lines.join(QLatin1Char('\n')));
}

void MainWindow::TellPortProblems(const std::string& problems) {
    if (problems.empty() || closing_) return;
    const auto firstBreak = problems.find('\n');
    ShowLongMessage(this, QMessageBox::Critical, Text(problems.substr(0, firstBreak)),
                    Text(problems.substr(problems.find_first_not_of('\n', firstBreak))));
}

// The common way in for the handlers that work with a card. The first lambda does the work and
// then collects the port problems; the last one shows them after the operation. Cancel tells the
// controller whether the operation may be cancelled.
template <class Operation>
void MainWindow::RunCardOperation(Operation operation, Cancel cancel) {
    // Once closing has begun no new operation may start, or the close would have to wait for that
    // one too.
    if (closing_) return;
    // Read where the link is used, after the operation.
    auto problems = std::make_shared<std::string>();
    // Both lambdas outlive this call, so the string they share is held by a shared pointer: the
    // first fills it and the last reads it.
    operations_->Start(
        [this, operation, problems] {
            operation();
            *problems = tessel::PortProblemsText(link_);
        },
        cancel,
        [this, problems] {
            // The first operation after start tells the port problems again.
            if (portProblemsRetold_) return;
            // Set even when there is nothing to tell, so only the first operation after start can
            // show the message. It is set before the box opens, because events go on being handled
            // while the box is up.
            portProblemsRetold_ = true;
            TellPortProblems(*problems);
        });
}

void MainWindow::ShowControlsRunning(bool running) {
    for (QWidget* control : operationControls_) control->setEnabled(!running);
    // The end of an operation must not open the settings again after LockSettings, so the lock is
    // checked as well.
    settingsTab_->setEnabled(!running && !locked_);
}

void MainWindow::ConnectRegister() {
    // Without a register follower_ is left unset, which OnFacilityChanged checks.
    if (!register_) return;
    follower_ = new CodeFollower(
        *register_, issuingTab_->FacilitySpin(), issuingTab_->CodeSpin(),
        [this] { return OperationRunning(); }, this);
    connect(operations_, &OperationController::Idle, follower_, &CodeFollower::OperationEnded);
    connect(register_, &RegisterThread::StateChanged, this,
            [this] { statusBar_->Register()->Show(register_->State()); });
    // StateChanged reports later changes only, so the present state is shown once by hand.
    statusBar_->Register()->Show(register_->State());
    // Gives a first code for the facility that the form shows at start.
    follower_->Propose();
}

// A checked batch box counts as busy even when no operation runs at the moment, so the work is
// then queued with the runner.
void MainWindow::RunOnStation(const std::function<void()>& work) {
    // Idle, the work runs here and now, as the operator expects; otherwise after what runs.
    if (!operations_->Busy() && !issuingTab_->BatchIssueBox()->isChecked())
        work();
    else
        operations_->Runner().Run(work);
}

// From the operation thread the lines gather and go over in one call, so that a card's seventy
// lines wake the window a few times rather than seventy.
void MainWindow::AppendLog(const std::string& line) {
    // Already on the window's thread, so the line can go straight to the log.
    if (QThread::currentThread() == thread()) {
        Memo2->AppendLine(Text(line));
        return;
    }
    bool flushQueued = false;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        // Read before the line is added and under the same lock. If three lines arrive before the
        // window wakes, the first finds the list empty and queues the one call; the other two find
        // it filled and queue none.
        flushQueued = !pendingLog_.empty();
        pendingLog_.push_back(line);
    }
    // Queued outside the lock, which ShowPendingLog needs in turn.
    if (!flushQueued) TellOwnerThread(this, [this] { ShowPendingLog(); });
}

// Takes the gathered lines in one swap and shows them after the lock is released, so the operation
// thread does not wait for the widget. The emptied list makes the next AppendLog queue a new call.
void MainWindow::ShowPendingLog() {
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        lines.swap(pendingLog_);
    }
    for (const std::string& line : lines) Memo2->AppendLine(Text(line));
}

// The problems are read on the caller's thread, where the link is in use, while the path is stored
// on the window's thread together with the tooltip update.
void MainWindow::SetPortPath(const std::string& path) {
    TellOwnerThread(this, [this, path, problems = tessel::PortProblemLines(link_)] {
        portPath_ = path;
        UpdateStatusToolTip(problems);
    });
}

// Asks both tabs for their limits. The constructor passes the result to ui_.Attach, so both tabs
// must exist by then.
FormSnapshot::Limits MainWindow::FormLimits() const {
    FormSnapshot::Limits limits;
    settingsTab_->FillLimits(limits);
    issuingTab_->FillLimits(limits);
    return limits;
}

// Reads the form from the controls; each tab fills its own part of the same structure. ShowForm is
// the way back.
tessel::FormValues MainWindow::FormShown() const {
    tessel::FormValues form;
    settingsTab_->FillForm(form);
    issuingTab_->FillForm(form);
    return form;
}

void MainWindow::ShowForm(const tessel::FormValues& form) {
    settingsTab_->ShowForm(form);
    // The issuing tab is told of the lock with each form, so that showing new values after
    // LockSettings takes it into account.
    issuingTab_->ShowForm(form, locked_);
}

void MainWindow::Quit() {
    close();
}

bool MainWindow::OperationRunning() const {
    return operations_->Busy();
}

// Runs again when Idle closes the window after a refused close. closing_ is set first, so that no
// operation can start between the two passes.
void MainWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    ui_.Close();
    issuingTab_->BatchIssueBox()->setChecked(false);
    // False means that an operation is still ending; the window then stays until Idle.
    if (!operations_->Close()) {
        // The window closes once the operation has stopped (see the constructor).
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::LoadProgrammingCard() {
    RunCardOperation([this] { tessel::LoadProgrammingCard(station_); });
}
// Offers Cancel, as TestCard does; the other card handlers leave that argument at its default.
void MainWindow::ReadCard() {
    RunCardOperation([this] { tessel::ReadWorkingCard(station_); }, Cancel::Offered);
}
void MainWindow::RemoveCard() {
    RunCardOperation([this] { tessel::RemoveCard(station_); });
}
// Unlike the card handlers it works directly on the window's thread: no operation is started and
// no control is disabled.
void MainWindow::CopyCheckedValuesUp() {
    tessel::CopyCheckedValuesUp(station_);
}
void MainWindow::TestCard() {
    RunCardOperation([this] { tessel::ReportSectorKeys(station_); }, Cancel::Offered);
}
// The result of the personalisation goes on to RecordPersonalisation whatever it is, and both
// belong to one operation.
void MainWindow::PersonaliseToLevel3() {
    RunCardOperation([this] {
        tessel::RecordPersonalisation(station_, tessel::PersonaliseToSL3(station_.Channel, ui_));
    });
}
void MainWindow::PersonaliseToLevel1() {
    RunCardOperation([this] {
        tessel::RecordPersonalisation(station_, tessel::PersonaliseToSL1(station_.Channel, ui_));
    });
}
void MainWindow::MakeProgrammingCard() {
    RunCardOperation([this] { tessel::MakeProgrammingCard(station_); });
}
void MainWindow::CreateWorkingCard() {
    RunCardOperation([this] { tessel::CreateWorkingCard(station_); });
}
void MainWindow::WriteUidCard() {
    RunCardOperation([this] { tessel::WriteUidCard(station_); });
}

// The target is captured by value, because the operation may run after this handler has returned.
void MainWindow::MakeInitialisationCard(tessel::InitialisationTarget target) {
    RunCardOperation([this, target] { tessel::MakeInitialisationCard(station_, target); });
}

// Freezes the issuing settings for the rest of the run; nothing is written to a card.
void MainWindow::LockSettings() {
    // Looked up by widget, so that the order of the tabs can change without touching this.
    const int settingsTab = PageControl1->indexOf(settingsTab_);
    PageControl1->setTabVisible(settingsTab, false);
    PageControl1->setTabEnabled(settingsTab, false);
    settingsTab_->Lock();
    issuingTab_->Lock();
    Journal->SetLocked(true);
    // Keeps ShowControlsRunning from enabling the settings after the next operation. Nothing in
    // this class's code here clears it again.
    locked_ = true;
    ui_.LockForm();
}

// Pattern of the three form handlers: read what is shown, let the rule adjust the copy, show the
// result. The tessel:: qualifier is needed, since the bare name would find this method.
void MainWindow::OnFormatKindChanged() {
    tessel::FormValues form = FormShown();
    tessel::OnFormatKindChanged(form);
    ShowForm(form);
}

void MainWindow::OnNumberModeChanged() {
    tessel::FormValues form = FormShown();
    tessel::OnNumberModeChanged(form);
    ShowForm(form);
}

void MainWindow::OnWorkingBlockChanged() {
    tessel::FormValues form = FormShown();
    tessel::OnWorkingBlockChanged(form);
    ShowForm(form);
}

// Proposes a code for the new facility; without a register there is no follower and the code stays
// as it is.
void MainWindow::OnFacilityChanged() {
    if (follower_) follower_->Propose();
}

// Every change of tab takes the Settings tab in; a refused value shows its message here.
void MainWindow::OnTabChanged() {
    RunOnStation([this] { tessel::ReadSettingsTab(station_); });
    // The journal is read anew whenever its tab is opened. With a register the rows arrive later
    // through JournalOnRegister, so the tab appears before them.
    if (PageControl1->currentWidget() == Journal) Journal->Refresh();
}
