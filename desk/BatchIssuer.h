#pragma once

#include <optional>
#include <string>

#include "desk/OperationThread.h"
#include "desk/WhileAlive.h"
#include "desk/WindowThread.h"
#include "desk/WindowTimer.h"
#include "station/Workstation.h"

namespace tessel {

// What the last poll of batch issuing found, as the status bar's batch panel tells it.
struct BatchReport {
    enum class Kind {
        None,      // nothing to tell
        Stopped,   // "Серийная выдача остановлена"
        Issued,    // "Карта %1 выдана с кодом %2"
        NotClean,  // "Карта %1 не чистая и не тронута"
    };
    Kind What = Kind::None;
    std::string Uid;
    int Code = 0;
};

// The batch box, its tally and the status bar's batch panel. Window's thread.
class BatchView {
  public:
    virtual ~BatchView() = default;
    virtual bool BatchTicked() const = 0;
    // Unticks the box without telling the issuer.
    virtual void UntickBatch() = 0;
    // "Выдано: %1, последний код: %2"; no code yet shows "-".
    virtual void ShowTally(int issued, std::optional<int> lastCode) = 0;
    virtual void ShowBatchReport(const BatchReport& report) = 0;
    virtual void ShowBatchPanel(bool shown) = 0;
};

// "Серийная выдача": while the box is ticked, the reader is polled and each clean card put on it
// is issued as a working card with the next code. Any other card is left alone and reported.
// Used on the window's thread.
class BatchIssuer {
  public:
    // Between polls, so that a card put on the reader or taken off is seen soon; a poll that
    // finds no card keeps the reader about 65 ms, so the idle reader stays free most of the time.
    static constexpr int kPollMs = 150;

    // Each poll runs on the runner's operation thread, after the operations queued before it.
    BatchIssuer(Workstation& station, OperationThread& runner, WindowThread& window,
                BatchView& view);

    // The operator ticked the box (on) or unticked it.
    void Toggled(bool on);
    // The window closes: the box goes off as if unticked.
    void TurnOff();
    bool On() const { return view_.BatchTicked(); }

  private:
    struct PollResult;
    void Start(bool allowed);
    void Poll();
    void ShowPoll(const PollResult& result);
    void ShowTally();
    void Stop();

    Workstation& station_;
    OperationThread& runner_;
    BatchView& view_;
    WindowTimer timer_;
    std::string lastUid_;  // used where the polls run: on the operation thread, or here when idle
    int issued_ = 0;
    std::optional<int> lastCode_;
    WhileAlive alive_;
};

}  // namespace tessel
