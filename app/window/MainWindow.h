#pragma once

#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/bridge/GuiOperator.h"
#include "app/bridge/OperationController.h"
#include "desk/ReaderSearch.h"
#include "issue/IssuingOperations.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"

class QTabWidget;
class QWidget;
class BatchIssuer;
class CardTestTab;
class GuiLinkWindow;
class IssuingTab;
class PersonalisationTab;
class SettingsTab;
class CodeFollower;
class RegisterJournal;
class RegisterThread;
class WindowStatusBar;
struct JournalSource;

// The main window: the shell that holds the tabs and the status bar, makes the reader link's
// window and shows the form that the card operations' operator reads and writes. The operations
// run on a thread of their own.
class MainWindow : public QMainWindow, public FormView {
    Q_OBJECT

  public:
    // Builds the tabs, shows the operator's views, makes the link's window and searches for the
    // reader before it is first shown. The station works on the link through its channel and
    // talks to the operator ui. Without a register nothing is recorded and the journal stays
    // empty. All of them must outlive the window.
    MainWindow(tessel::ReaderLink& link, tessel::Workstation& station, GuiOperator& ui,
               RegisterThread* cardRegister = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // FormView
    tessel::FormValues FormShown() const override;
    void ShowForm(const tessel::FormValues& form) override;

    void Quit();

    // A card operation is queued or running (batch issuing's polls included).
    bool OperationRunning() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildJournalTab();
    JournalSource JournalOnRegister();
    void ConnectHandlers();
    // What the form's controls make of values written to them.
    FormSnapshot::Limits FormLimits() const;

    using Cancel = OperationController::Cancel;
    // Starts a card operation on the operation thread unless one is already under way; the
    // first one after start tells the port problems again.
    template <class Operation>
    void RunCardOperation(Operation operation, Cancel cancel = Cancel::NotOffered);
    // While an operation runs, nothing that starts another one or changes what it reads can be
    // used; the tabs, the log and the journal stay.
    void ShowControlsRunning(bool running);
    // The register's panel and the "Код" follower.
    void ConnectRegister();
    // Work on the workstation outside the card buttons (the settings tab, the next code).
    void RunOnStation(const std::function<void()>& work);

    void LoadProgrammingCard();
    void ReadCard();
    void RemoveCard();
    void LockSettings();
    void CopyCheckedValuesUp();
    void TestCard();
    void PersonaliseToLevel3();
    void PersonaliseToLevel1();
    void MakeInitialisationCard(tessel::InitialisationTarget target);
    void MakeProgrammingCard();
    void CreateWorkingCard();
    void WriteUidCard();
    void OnFormatKindChanged();
    void OnNumberModeChanged();
    void OnWorkingBlockChanged();
    void OnFacilityChanged();
    void OnTabChanged();

    tessel::ReaderLink& link_;
    tessel::Workstation& station_;
    GuiOperator& ui_;
    RegisterThread* register_;  // the register as the operations reach it
    OperationController* operations_ = nullptr;
    CodeFollower* follower_ = nullptr;
    bool locked_ = false;   // LockSettings froze the issuing settings for the rest of the run
    bool closing_ = false;  // the window was closed; no message may hold the program any more
    tessel::ReaderSearch search_;
    QList<QWidget*> operationControls_;  // disabled while an operation runs

    QTabWidget* tabs_;
    PersonalisationTab* personalisationTab_;
    IssuingTab* issuingTab_;
    BatchIssuer* batch_;
    SettingsTab* settingsTab_;
    CardTestTab* cardTestTab_;
    RegisterJournal* journal_;
    WindowStatusBar* statusBar_;
    std::unique_ptr<GuiLinkWindow> linkWindow_;
};
