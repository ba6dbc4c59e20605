#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "register/RegisterLocation.h"
#include "station/CardRegister.h"

namespace tessel {
class SqlCardRegister;
struct Settlement;
}  // namespace tessel

// What the status bar shows of the register.
struct RegisterState {
    QString Name;  // the SQLite file or the PostgreSQL server
    bool Available = false;
    QDateTime Since;  // when it last became available or unavailable; invalid before first use
    QString Problem;  // why it is unavailable
    int Kept = 0;     // settlements waiting in the outbox
    QString OutboxProblem;
};

// The register on a thread of its own, so that a server that stops answering never holds the
// window or an operation for long. The SQL connection is made, opened and used only there.
//
// For the operation thread it is the CardRegister: each call goes over and is waited for, at
// most answerWithinMs. A call left unanswered, or cancelled, fails with that reason; it still runs
// when the thread gets to it, and what it did that nobody will finish is undone there (a
// reservation is released). A settlement that the register cannot take waits in the outbox and
// counts as taken. The GUI thread never waits: it posts work and gets the answer back.
class RegisterThread : public QObject, public tessel::CardRegister {
    Q_OBJECT

  public:
    static constexpr int kAnswerWithinMs = 10000;
    using Opener = std::function<std::unique_ptr<tessel::SqlCardRegister>()>;

    // open runs on the register thread; outboxPath is the outbox's file.
    RegisterThread(Opener open, std::string outboxPath, int answerWithinMs = kAnswerWithinMs,
                   QObject* parent = nullptr);
    // Waits for the work under way, at most as long as a call may take.
    ~RegisterThread() override;

    tessel::RegisterDone EnsureOpen() override;
    tessel::RegisterResult<std::optional<int>> HighestCode(int64_t facility) override;
    tessel::RegisterResult<std::optional<int>> FreeCodeAfter(int64_t facility, int after) override;
    tessel::RegisterResult<std::optional<tessel::CodeHolder>> Holder(int64_t facility,
                                                                     int code) override;
    tessel::RegisterResult<Reservation> ReserveCode(
        const tessel::CardEntry& entry,
        std::optional<int64_t> replaceHolder = std::nullopt) override;
    tessel::RegisterDone ConfirmCode(int64_t id) override;
    tessel::RegisterDone FailCode(int64_t id, const std::string& cardHolds) override;
    tessel::RegisterDone MarkUnknown(int64_t id, const std::string& cardHolds) override;
    tessel::RegisterResult<std::vector<tessel::OpenCode>> OpenCodes(
        const std::string& uid) override;
    tessel::RegisterDone Record(const tessel::CardEntry& entry) override;
    tessel::RegisterDone MarkRemoved(const std::string& uid,
                                     const std::vector<std::string>& kinds) override;
    tessel::RegisterResult<std::vector<tessel::RegisterRow>> Rows(
        const tessel::RegisterFilter& filter) override;

    // Ends every wait under way at once, and every call after it until ResumeCalls, as failed
    // ("cancelled by the operator"): the operator gave up on the operation.
    void CancelWaits();
    // The operation that was cancelled has ended; calls go to the register again.
    void ResumeCalls();

    // Runs work on the register thread; done then runs on context's thread, which must be this
    // object's. Without an answer in time done gets none, and the register counts as
    // unavailable (NoAnswerReason).
    template <class Result>
    void Post(std::function<Result(tessel::CardRegister&)> work, QObject* context,
              std::function<void(std::optional<Result>)> done) {
        PostWork(
            [work = std::move(work), done](tessel::CardRegister& cards) -> std::function<void()> {
                return [done, result = work(cards)]() mutable { done(std::move(result)); };
            },
            context, [done] { done(std::nullopt); });
    }

    // "the register did not answer within N s"
    std::string NoAnswerReason() const;
    // Where the register is; empty until its thread has made it.
    tessel::RegisterLocation Location() const;
    RegisterState State() const;

  signals:
    void StateChanged();
    // An operation waits for the register (true), or no longer does.
    void Waiting(bool waiting);
    // The register was changed, here or by another workstation.
    void Changed();

  private:
    struct Shared;
    template <class Result>
    struct Call;

    template <class Result>
    using Undo = std::function<void(tessel::CardRegister&, const Result&, const Call<Result>&)>;
    template <class Result>
    Result Ask(std::function<Result(tessel::CardRegister&)> work,
               Undo<Result> undoWhenAbandoned = {});
    template <class Result>
    Result AskWith(std::function<Result(tessel::CardRegister&)> work,
                   Undo<Result> undoWhenAbandoned,
                   std::function<void(Result&, Call<Result>&)> answered,
                   std::function<Result(Call<Result>&, const std::string& reason)> giveUp);
    tessel::RegisterDone Settle(const tessel::Settlement& settlement);
    void PostWork(std::function<std::function<void()>(tessel::CardRegister&)> work,
                  QObject* context, std::function<void()> unanswered);
    // Queues job for the register thread, behind the outbox's replay.
    void Send(std::function<void(tessel::CardRegister&)> job);
    void TellWaiting(bool waiting);

    std::shared_ptr<Shared> shared_;
    const int answerWithinMs_;
    QObject* worker_;
    class QThread* thread_;
};
