#pragma once

#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/bridge/GuiOperator.h"
#include "app/bridge/OperationController.h"
#include "issue/IssuingOperations.h"
#include "link/LinkWindow.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QWidget;
class TrafficLogView;
class BatchIssuer;
class IssuingTab;
class SettingsTab;
class CodeFollower;
class RegisterJournal;
class RegisterThread;
class WindowStatusBar;
struct JournalSource;

// The main window: five tabs, the status bar, the traffic log and the help page. It is the
// reader link's window and shows the form that the card operations' operator reads and writes.
// The operations run on a thread of their own.
class MainWindow : public QMainWindow, public tessel::LinkWindow, public FormView {
    Q_OBJECT

  public:
    // Loads the help page, shows the operator's views, becomes the link's window and searches for
    // the reader before it is first shown. The station works on the link through its channel and
    // talks to the operator ui. Without a register nothing is recorded and the journal stays
    // empty. All of them must outlive the window.
    MainWindow(tessel::ReaderLink& link, tessel::Workstation& station, GuiOperator& ui,
               RegisterThread* cardRegister = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    // tessel::LinkWindow
    void SetStatusText(const std::string& text) override;
    void AppendLog(const std::string& line) override;
    void SetPortPath(const std::string& path) override;

    // FormView
    tessel::FormValues FormShown() const override;
    void ShowForm(const tessel::FormValues& form) override;

    void Quit();

    // A card operation is queued or running (batch issuing's polls included).
    bool OperationRunning() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildTabSheet0();
    void BuildTabSheet3();
    void BuildTabSheet2();
    void BuildJournalTab();
    JournalSource JournalOnRegister();
    void ConnectHandlers();
    void LoadHelpPage();
    void UpdateStatusToolTip(const std::vector<std::string>& portProblems);
    void TellPortProblems(const std::string& problems);
    // What the form's controls make of values written to them.
    FormSnapshot::Limits FormLimits() const;
    void ShowPendingLog();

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
    bool portProblemsRetold_ = false;
    std::string portPath_;
    // Log lines from the operation thread not yet shown; one call to show them is queued.
    std::mutex pendingLogMutex_;
    std::vector<std::string> pendingLog_;
    QList<QWidget*> operationControls_;  // disabled while an operation runs

    QWidget* Panel2;
    QTabWidget* PageControl1;
    QWidget* TabSheet0;
    QWidget* TabSheet3;
    QWidget* TabSheet2;
    RegisterJournal* Journal;

    // Tab "Инициализация карт"
    QPushButton* Button8;
    QPushButton* Button12;
    TrafficLogView* Memo2;

    IssuingTab* issuingTab_;
    BatchIssuer* batch_;

    SettingsTab* settingsTab_;

    // Tab "Тест карты"
    QPushButton* Button7;
    QPlainTextEdit* Memo1;

    // Tab "Помощь"
    QTextEdit* RichEdit1;

    WindowStatusBar* statusBar_;
};
