#include "app/window/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/bridge/BatchIssuer.h"
#include "app/bridge/CodeFollower.h"
#include "app/bridge/OperationRunner.h"
#include "app/bridge/RegisterThread.h"
#include "app/journal/JournalSource.h"
#include "app/journal/RegisterJournal.h"
#include "app/tabs/CardTestTab.h"
#include "app/tabs/HelpTab.h"
#include "app/tabs/IssuingTab.h"
#include "app/tabs/MadeControls.h"
#include "app/tabs/PersonalisationTab.h"
#include "app/tabs/SettingsTab.h"
#include "app/window/CompactTabStyle.h"
#include "app/window/GuiLinkWindow.h"
#include "app/window/RegisterPanel.h"
#include "app/window/WindowStatusBar.h"
#include "issue/CardRecording.h"
#include "issue/FormDefaults.h"
#include "issue/IssuingOperations.h"
#include "issue/SectorKeyReport.h"
#include "issue/SettingsTab.h"
#include "perso/Personalisation.h"

namespace {

constexpr int kClientWidth = 567;
constexpr int kClientHeight = 563;
// The largest size at which every caption of the fixed-size window fits.
constexpr int kFontPixels = 12;

}  // namespace

MainWindow::MainWindow(tessel::ReaderLink& link, tessel::Workstation& station, GuiOperator& ui,
                       RegisterThread* cardRegister, QWidget* parent)
    : QMainWindow(parent),
      link_(link),
      station_(station),
      ui_(ui),
      register_(cardRegister),
      search_(link) {
    setObjectName("MainWindow");
    setWindowTitle("TESSEL v3.0");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont windowFont = font();
    windowFont.setPixelSize(kFontPixels);
    setFont(windowFont);

    auto* panel = Named(new QWidget, "Panel2");
    tabs_ = Named(new QTabWidget, "PageControl1");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(tabs_);
    setCentralWidget(panel);

    personalisationTab_ = new PersonalisationTab;
    tabs_->addTab(personalisationTab_, tr("Инициализация карт"));
    issuingTab_ = new IssuingTab;
    tabs_->addTab(issuingTab_, tr("Эмиссия"));
    settingsTab_ = new SettingsTab;
    tabs_->addTab(settingsTab_, tr("Настройки"));
    cardTestTab_ = new CardTestTab;
    tabs_->addTab(cardTestTab_, tr("Тест карты"));
    // The help page is looked up beside the executable only.
    tabs_->addTab(new HelpTab(QCoreApplication::applicationDirPath() + "/HELP.rtf"), tr("Помощь"));
    BuildJournalTab();
    statusBar_ = new WindowStatusBar(register_ != nullptr);
    setStatusBar(statusBar_);
    operations_ = new OperationController(
        link_, register_, statusBar_->CancelButton(),
        [this](bool running) { ShowControlsRunning(running); }, this);
    operationControls_.append(issuingTab_->OperationGroups());
    operationControls_.append(personalisationTab_->OperationButtons());
    operationControls_.append(cardTestTab_->TestButton());
    batch_ = new BatchIssuer(station_, operations_->Runner(), issuingTab_->BatchIssueBox(),
                             issuingTab_->BatchTally(), statusBar_->BatchPanel(), this);

    ShowForm(tessel::StartFormValues());
    settingsTab_->StartOnSettingsWorkKey(station_);
    ui_.Attach(
        {this, this, statusBar_->CardPanel(), cardTestTab_->Report(), statusBar_->Progress()},
        FormLimits());
    // Each work starts on the form as shown when it was queued: no operation waits for the
    // window to read its controls.
    operations_->Runner().PrepareEachWork([this] { return ui_.StartOnFormShown(); });
    tabs_->setCurrentWidget(issuingTab_);

    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ConnectHandlers();
    ConnectRegister();
    linkWindow_ = std::make_unique<GuiLinkWindow>(link_, station_, statusBar_->ReaderPanel(),
                                                  personalisationTab_->TrafficLog());
    search_.AtStart(linkWindow_->Feed());

    connect(operations_, &OperationController::Idle, this, [this] {
        if (closing_) close();
    });
}

MainWindow::~MainWindow() {
    // Normally the window has closed after its operation; a window destroyed without closing
    // ends the operation first, since the operation calls into it.
    closing_ = true;
    ui_.Close();
    issuingTab_->BatchIssueBox()->setChecked(false);
    operations_->EndNow();
    ui_.Detach();
    linkWindow_.reset();
}

void MainWindow::BuildJournalTab() {
    journal_ = new RegisterJournal(JournalOnRegister());
    tabs_->addTab(journal_, tr("Журнал"));
    // With the journal's tab the captions need a little more room than the window has.
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(tabs_->tabBar());
    tabs_->tabBar()->setStyle(tabStyle);
}

// The journal asks the register on its thread; each answer comes back here later.
JournalSource MainWindow::JournalOnRegister() {
    RegisterThread* cards = register_;
    struct Read {
        std::vector<tessel::RegisterRow> Rows;
        std::string Problem;
    };
    struct Mark {
        bool Taken = false;
        std::string Problem;
    };
    JournalSource source;
    source.ReadRows = [this, cards](const tessel::RegisterFilter& filter,
                                    JournalSource::RowsDone done) {
        if (!cards) return done({}, {});
        cards->Post<Read>(
            [filter](tessel::CardRegister& opened) {
                if (const tessel::RegisterDone open = opened.EnsureOpen(); !open) {
                    return Read{{}, open.Reason()};
                }
                auto rows = opened.Rows(filter);
                if (!rows) return Read{{}, rows.Reason()};
                return Read{std::move(rows).Value(), {}};
            },
            this,
            [cards, done](std::optional<Read> read) {
                if (!read) return done({}, cards->NoAnswerReason());
                done(std::move(read->Rows), std::move(read->Problem));
            });
    };
    source.MarkLost = [this, cards](const std::string& uid, JournalSource::MarkDone done) {
        if (!cards) return done(false, {});
        cards->Post<Mark>(
            [uid](tessel::CardRegister& opened) {
                tessel::RegisterDone taken = opened.EnsureOpen();
                if (taken) taken = opened.MarkRemoved(uid, LostCardKinds());
                return Mark{static_cast<bool>(taken), taken.Reason()};
            },
            this,
            [cards, done](std::optional<Mark> mark) {
                if (!mark) return done(false, cards->NoAnswerReason());
                done(mark->Taken, std::move(mark->Problem));
            });
    };
    return source;
}

void MainWindow::ConnectHandlers() {
    connect(personalisationTab_, &PersonalisationTab::PersonaliseToLevel3Pressed, this,
            &MainWindow::PersonaliseToLevel3);
    connect(personalisationTab_, &PersonalisationTab::PersonaliseToLevel1Pressed, this,
            &MainWindow::PersonaliseToLevel1);
    connect(cardTestTab_, &CardTestTab::TestCardPressed, this, &MainWindow::TestCard);
    connect(settingsTab_, &SettingsTab::ProgrammingCardPressed, this,
            &MainWindow::MakeProgrammingCard);
    connect(settingsTab_, &SettingsTab::InitialisationCardPressed, this,
            &MainWindow::MakeInitialisationCard);
    connect(settingsTab_, &SettingsTab::FormatKindClicked, this, &MainWindow::OnFormatKindChanged);
    connect(settingsTab_, &SettingsTab::NumberModeChosen, this, &MainWindow::OnNumberModeChanged);
    connect(settingsTab_, &SettingsTab::WorkingBlockChanged, this,
            &MainWindow::OnWorkingBlockChanged);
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
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::OnTabChanged);
}

template <class Operation>
void MainWindow::RunCardOperation(Operation operation, Cancel cancel) {
    if (closing_) return;
    // Read where the link is used, after the operation.
    auto problems = std::make_shared<std::string>();
    operations_->Start(
        [this, operation, problems] {
            operation();
            *problems = search_.Problems();
        },
        cancel,
        [this, problems] {
            // The first operation after start tells the port problems again; a closing window
            // tells nothing.
            search_.TellOnce(closing_ ? std::string() : *problems);
        });
}

void MainWindow::ShowControlsRunning(bool running) {
    for (QWidget* control : operationControls_) control->setEnabled(!running);
    settingsTab_->setEnabled(!running && !locked_);
}

void MainWindow::ConnectRegister() {
    if (!register_) return;
    follower_ = new CodeFollower(
        *register_, issuingTab_->FacilitySpin(), issuingTab_->CodeSpin(),
        [this] { return OperationRunning(); }, this);
    connect(operations_, &OperationController::Idle, follower_, &CodeFollower::OperationEnded);
    connect(register_, &RegisterThread::StateChanged, this,
            [this] { statusBar_->Register()->Show(register_->State()); });
    statusBar_->Register()->Show(register_->State());
    follower_->Propose();
}

void MainWindow::RunOnStation(const std::function<void()>& work) {
    // Idle, the work runs here and now, as the operator expects; otherwise after what runs.
    if (!operations_->Busy() && !issuingTab_->BatchIssueBox()->isChecked())
        work();
    else
        operations_->Runner().Run(work);
}

FormSnapshot::Limits MainWindow::FormLimits() const {
    FormSnapshot::Limits limits;
    settingsTab_->FillLimits(limits);
    issuingTab_->FillLimits(limits);
    return limits;
}

tessel::FormValues MainWindow::FormShown() const {
    tessel::FormValues form;
    settingsTab_->FillForm(form);
    issuingTab_->FillForm(form);
    return form;
}

void MainWindow::ShowForm(const tessel::FormValues& form) {
    settingsTab_->ShowForm(form);
    issuingTab_->ShowForm(form, locked_);
}

void MainWindow::Quit() {
    close();
}

bool MainWindow::OperationRunning() const {
    return operations_->Busy();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    ui_.Close();
    issuingTab_->BatchIssueBox()->setChecked(false);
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
void MainWindow::ReadCard() {
    RunCardOperation([this] { tessel::ReadWorkingCard(station_); }, Cancel::Offered);
}
void MainWindow::RemoveCard() {
    RunCardOperation([this] { tessel::RemoveCard(station_); });
}
void MainWindow::CopyCheckedValuesUp() {
    tessel::CopyCheckedValuesUp(station_);
}
void MainWindow::TestCard() {
    RunCardOperation([this] { tessel::ReportSectorKeys(station_); }, Cancel::Offered);
}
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

void MainWindow::MakeInitialisationCard(tessel::InitialisationTarget target) {
    RunCardOperation([this, target] { tessel::MakeInitialisationCard(station_, target); });
}

// Freezes the issuing settings for the rest of the run; nothing is written to a card.
void MainWindow::LockSettings() {
    const int settingsTab = tabs_->indexOf(settingsTab_);
    tabs_->setTabVisible(settingsTab, false);
    tabs_->setTabEnabled(settingsTab, false);
    settingsTab_->Lock();
    issuingTab_->Lock();
    journal_->SetLocked(true);
    locked_ = true;
    ui_.LockForm();
}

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

void MainWindow::OnFacilityChanged() {
    if (follower_) follower_->Propose();
}

// Every change of tab takes the Settings tab in; a refused value shows its message here.
void MainWindow::OnTabChanged() {
    RunOnStation([this] { tessel::ReadSettingsTab(station_); });
    if (tabs_->currentWidget() == journal_) journal_->Refresh();
}
