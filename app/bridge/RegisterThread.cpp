#include "app/bridge/RegisterThread.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "register/RegisterOutbox.h"
#include "register/SqlCardRegister.h"

using tessel::CardRegister;
using tessel::RegisterDone;
using tessel::RegisterFailure;
using tessel::RegisterResult;
using tessel::Settlement;

namespace {

// How often kept settlements are offered to the register while any wait.
constexpr int kReplayEveryMs = 5000;
constexpr char kCancelled[] = "cancelled by the operator";

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// What a call's result shows of the register: answering (true), failing (false), or nothing
// certain. A read that answered is not enough: SQLite answers reads while another program holds
// its write lock, and no numbered card can be issued then.
std::optional<bool> Evidence(const RegisterDone& done) {
    return static_cast<bool>(done);
}
std::optional<bool> Evidence(const RegisterResult<CardRegister::Reservation>& reservation) {
    return static_cast<bool>(reservation);
}
template <class T>
std::optional<bool> Evidence(const RegisterResult<T>& read) {
    if (read) return std::nullopt;
    return false;
}

}  // namespace

struct RegisterThread::Shared {
    std::mutex Mutex;
    std::condition_variable Answered;
    uint64_t Cancels = 0;    // CancelWaits so far
    bool Cancelled = false;  // from CancelWaits until ResumeCalls
    // A call was left unanswered and the thread has not come back since: later calls end at
    // once instead of queueing behind it.
    bool Stuck = false;
    int Waiting = 0;                  // calls being waited for
    RegisterThread* Owner = nullptr;  // none once it is gone
    RegisterState State;
    tessel::RegisterLocation Location;

    // Register thread only.
    std::unique_ptr<tessel::SqlCardRegister> Cards;
    QTimer* Replay = nullptr;
    QTimer* WatchPoll = nullptr;
    QSocketNotifier* WatchNotice = nullptr;  // on the register's notice socket, when it has one
    // Made on the register thread before any call; safe from any thread.
    std::unique_ptr<tessel::RegisterOutbox> Outbox;

    // Runs on the owner's thread, if the owner is still there then. Under Mutex.
    template <class Work>
    void TellOwner(Work work) {
        if (Owner) QMetaObject::invokeMethod(Owner, std::move(work), Qt::QueuedConnection);
    }

    // Takes what a call showed of the register into the state, and shows a change. Under Mutex.
    void Judge(std::optional<bool> answered, const std::string& problem,
               const QDateTime& when = QDateTime::currentDateTime()) {
        bool changed = false;
        if (answered) {
            const QString reason = *answered ? QString() : Text(problem);
            if (State.Available != *answered || !State.Since.isValid()) {
                State.Since = when;
                changed = true;
            }
            changed = changed || State.Problem != reason;
            State.Available = *answered;
            State.Problem = reason;
        }
        if (Outbox) {
            const int kept = static_cast<int>(Outbox->Pending());
            const QString outboxProblem = Text(Outbox->Problem());
            changed = changed || kept != State.Kept || outboxProblem != State.OutboxProblem;
            State.Kept = kept;
            State.OutboxProblem = outboxProblem;
        }
        if (changed) TellOwner([owner = Owner] { emit owner->StateChanged(); });
    }

    // Gives the kept settlements to the register first, so that they keep their order before
    // anything that comes after them. Register thread.
    void ReplayKept() {
        if (!Outbox || Outbox->Pending() == 0) return;
        const RegisterDone all = Outbox->Replay(*Cards);
        const std::lock_guard lock(Mutex);
        Judge(static_cast<bool>(all), all.Reason());
    }

    // The register's change watch, looked at when its socket is readable and on every poll.
    void StartWatching(QObject* worker) {
        WatchPoll = new QTimer(worker);
        WatchPoll->setInterval(tessel::SqlCardRegister::kWatchPollMs);
        QObject::connect(WatchPoll, &QTimer::timeout, worker, [this, worker] {
            Cards->CheckChanges();
            FollowWatchSocket(worker);
        });
        WatchPoll->start();
        FollowWatchSocket(worker);
    }
    // The socket changes with every new connection.
    void FollowWatchSocket(QObject* worker) {
        if (!WatchPoll) return;
        const int socket = Cards->WatchSocket();
        if (WatchNotice && WatchNotice->socket() == socket) return;
        delete WatchNotice;
        WatchNotice = nullptr;
        if (socket < 0) return;
        WatchNotice = new QSocketNotifier(socket, QSocketNotifier::Read, worker);
        QObject::connect(WatchNotice, &QSocketNotifier::activated, worker, [this, worker] {
            Cards->CheckChanges();
            FollowWatchSocket(worker);
        });
    }

    void ScheduleReplay() {
        if (!Replay || !Outbox) return;
        const bool pending = Outbox->Pending() > 0;
        if (pending && !Replay->isActive()) Replay->start();
        if (!pending) Replay->stop();
    }
};

template <class Result>
struct RegisterThread::Call {
    enum class Stage { Queued, Running, Answered, Abandoned } Now = Stage::Queued;
    std::optional<Result> Answer;
    uint64_t Kept = 0;  // the outbox entry that the caller made when it gave up
};

RegisterThread::RegisterThread(Opener open, std::string outboxPath, int answerWithinMs,
                               QObject* parent)
    : QObject(parent),
      shared_(std::make_shared<Shared>()),
      answerWithinMs_(answerWithinMs),
      worker_(new QObject),
      thread_(new QThread) {
    shared_->Owner = this;
    thread_->setObjectName("register");
    worker_->moveToThread(thread_);
    thread_->start();
    QMetaObject::invokeMethod(
        worker_,
        [shared = shared_, open = std::move(open), outboxPath = std::move(outboxPath),
         worker = worker_] {
            shared->Cards = open();
            auto outbox = std::make_unique<tessel::RegisterOutbox>(
                outboxPath, shared->Cards->Location().Describe());
            outbox->Load();
            shared->Replay = new QTimer(worker);
            shared->Replay->setInterval(kReplayEveryMs);
            QObject::connect(shared->Replay, &QTimer::timeout, worker, [shared] {
                shared->ReplayKept();
                shared->ScheduleReplay();
            });
            {
                const std::lock_guard lock(shared->Mutex);
                shared->Outbox = std::move(outbox);
                shared->Location = shared->Cards->Location();
                shared->State.Name = Text(shared->Location.Describe());
            }
            // Other workstations' changes; this also opens the register for the first time.
            shared->Cards->WatchChanges([shared] {
                const std::lock_guard lock(shared->Mutex);
                shared->TellOwner([owner = shared->Owner] { emit owner->Changed(); });
            });
            shared->StartWatching(worker);
            const RegisterDone open = shared->Cards->EnsureOpen();
            {
                const std::lock_guard lock(shared->Mutex);
                shared->Judge(static_cast<bool>(open), open.Reason());
            }
            shared->ReplayKept();
            shared->ScheduleReplay();
        },
        Qt::QueuedConnection);
}

RegisterThread::~RegisterThread() {
    {
        const std::lock_guard lock(shared_->Mutex);
        shared_->Owner = nullptr;
        ++shared_->Cancels;
        shared_->Answered.notify_all();
    }
    // The connection is closed on its own thread.
    QMetaObject::invokeMethod(
        worker_,
        [shared = shared_, worker = worker_] {
            delete shared->Replay;
            shared->Replay = nullptr;
            delete shared->WatchNotice;
            shared->WatchNotice = nullptr;
            delete shared->WatchPoll;
            shared->WatchPoll = nullptr;
            shared->Cards.reset();
            worker->deleteLater();
            // Only now: quitting earlier would leave this job unrun.
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A server that never answers keeps its thread; whatever it held is in the outbox, and the
    // thread ends with the program.
    if (!thread_->wait(answerWithinMs_)) return;
    delete thread_;
}

std::string RegisterThread::NoAnswerReason() const {
    return "the register did not answer within " + std::to_string((answerWithinMs_ + 999) / 1000) +
           " s";
}

RegisterState RegisterThread::State() const {
    const std::lock_guard lock(shared_->Mutex);
    return shared_->State;
}

tessel::RegisterLocation RegisterThread::Location() const {
    const std::lock_guard lock(shared_->Mutex);
    return shared_->Location;
}

void RegisterThread::CancelWaits() {
    const std::lock_guard lock(shared_->Mutex);
    ++shared_->Cancels;
    shared_->Cancelled = true;
    shared_->Answered.notify_all();
}

void RegisterThread::ResumeCalls() {
    const std::lock_guard lock(shared_->Mutex);
    shared_->Cancelled = false;
}

void RegisterThread::Send(std::function<void(CardRegister&)> job) {
    QMetaObject::invokeMethod(
        worker_,
        [shared = shared_, job = std::move(job), worker = worker_] {
            job(*shared->Cards);
            shared->ScheduleReplay();
            shared->FollowWatchSocket(worker);
        },
        Qt::QueuedConnection);
}

void RegisterThread::TellWaiting(bool waiting) {
    const int before = waiting ? shared_->Waiting++ : shared_->Waiting--;
    if (before == (waiting ? 0 : 1))
        shared_->TellOwner([owner = this, waiting] { emit owner->Waiting(waiting); });
}

// The operation thread's side of a call. undoWhenAbandoned runs on the register thread after a
// call that ran although its caller had given up. Settlements add two steps under the lock:
// answered (the register thread's answer, before the caller sees it) and giveUp (the caller's
// answer when it stops waiting).
template <class Result>
Result RegisterThread::Ask(std::function<Result(CardRegister&)> work,
                           Undo<Result> undoWhenAbandoned) {
    return AskWith<Result>(
        std::move(work), std::move(undoWhenAbandoned), {},
        [](Call<Result>&, const std::string& reason) -> Result { return RegisterFailure{reason}; });
}

template <class Result>
Result RegisterThread::AskWith(
    std::function<Result(CardRegister&)> work, Undo<Result> undoWhenAbandoned,
    std::function<void(Result&, Call<Result>&)> answered,
    std::function<Result(Call<Result>&, const std::string& reason)> giveUp) {
    Shared& shared = *shared_;
    // The register thread itself, or before it has started: nothing to wait for.
    if (QThread::currentThread() == thread_) {
        Result result = work(*shared.Cards);
        Call<Result> call;
        if (answered) answered(result, call);
        return result;
    }

    auto call = std::make_shared<Call<Result>>();
    std::unique_lock lock(shared.Mutex);
    if (shared.Stuck || shared.Cancelled) {
        return giveUp(*call, shared.Cancelled ? kCancelled : NoAnswerReason());
    }
    const uint64_t cancels = shared.Cancels;
    const QDateTime sent = QDateTime::currentDateTime();
    lock.unlock();

    Send([shared = shared_, call, work, undoWhenAbandoned, answered](CardRegister& cards) {
        {
            const std::lock_guard lock(shared->Mutex);
            if (call->Now == Call<Result>::Stage::Abandoned) return;
            call->Now = Call<Result>::Stage::Running;
        }
        shared->ReplayKept();
        Result result = work(cards);
        bool abandoned = false;
        {
            const std::lock_guard lock(shared->Mutex);
            shared->Stuck = false;
            shared->Judge(Evidence(result), result.Reason());
            abandoned = call->Now == Call<Result>::Stage::Abandoned;
            if (!abandoned) {
                if (answered) answered(result, *call);
                call->Answer = std::move(result);
                call->Now = Call<Result>::Stage::Answered;
                shared->Answered.notify_all();
                return;
            }
        }
        if (!undoWhenAbandoned) return;
        undoWhenAbandoned(cards, result, *call);
        const std::lock_guard lock(shared->Mutex);
        shared->Judge(std::nullopt, {});
    });

    lock.lock();
    TellWaiting(true);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWithinMs_);
    shared.Answered.wait_until(lock, deadline, [&] {
        return call->Now == Call<Result>::Stage::Answered || shared.Cancels != cancels;
    });
    TellWaiting(false);
    if (call->Now == Call<Result>::Stage::Answered) return std::move(*call->Answer);
    call->Now = Call<Result>::Stage::Abandoned;
    if (shared.Cancels != cancels) return giveUp(*call, kCancelled);
    shared.Stuck = true;
    shared.Judge(false, NoAnswerReason(), sent);
    return giveUp(*call, NoAnswerReason());
}

// A settlement that the register cannot take, or that it does not take in time, is kept in the
// outbox and counts as taken. One that ran after its caller had kept it is taken off again.
RegisterDone RegisterThread::Settle(const Settlement& settlement) {
    Shared& shared = *shared_;
    const auto keep = [&shared, settlement](Call<RegisterDone>& call,
                                            const std::string& reason) -> RegisterDone {
        std::string problem;
        if (shared.Outbox && shared.Outbox->Keep(settlement, problem, &call.Kept)) {
            shared.Judge(std::nullopt, {});
            return {};
        }
        if (!shared.Outbox) problem = "the outbox is not open yet";
        return RegisterFailure{reason + "; " + problem};
    };
    return AskWith<RegisterDone>(
        [settlement](CardRegister& cards) { return settlement.ApplyTo(cards); },
        [&shared](CardRegister&, const RegisterDone& taken, const Call<RegisterDone>& call) {
            if (taken && call.Kept) shared.Outbox->Drop(call.Kept);
        },
        [keep](RegisterDone& taken, Call<RegisterDone>& call) {
            if (taken) return;
            const std::string refused = taken.Reason();
            taken = keep(call, refused);
        },
        keep);
}

void RegisterThread::PostWork(std::function<std::function<void()>(CardRegister&)> work,
                              QObject* context, std::function<void()> unanswered) {
    enum class Stage { Queued, Running, Answered, Abandoned };
    auto stage = std::make_shared<Stage>(Stage::Queued);
    {
        const std::lock_guard lock(shared_->Mutex);
        if (shared_->Stuck) {
            QTimer::singleShot(0, context, std::move(unanswered));
            return;
        }
    }
    const QPointer<QObject> receiver(context);
    Send([shared = shared_, stage, work = std::move(work), receiver](CardRegister& cards) {
        {
            const std::lock_guard lock(shared->Mutex);
            if (*stage == Stage::Abandoned) return;
            *stage = Stage::Running;
        }
        shared->ReplayKept();
        std::function<void()> deliver = work(cards);
        const std::lock_guard lock(shared->Mutex);
        shared->Stuck = false;
        // Reads only: a post tells nothing certain of the register's state.
        shared->Judge(std::nullopt, {});
        if (*stage == Stage::Abandoned) return;
        *stage = Stage::Answered;
        shared->TellOwner([receiver, deliver = std::move(deliver)] {
            if (receiver) deliver();
        });
    });
    const QDateTime sent = QDateTime::currentDateTime();
    QTimer::singleShot(answerWithinMs_, context,
                       [reason = NoAnswerReason(), shared = shared_, stage,
                        unanswered = std::move(unanswered), sent] {
                           {
                               const std::lock_guard lock(shared->Mutex);
                               if (*stage == Stage::Answered) return;
                               *stage = Stage::Abandoned;
                               shared->Stuck = true;
                               shared->Judge(false, reason, sent);
                           }
                           unanswered();
                       });
}

RegisterDone RegisterThread::EnsureOpen() {
    return Ask<RegisterDone>([](CardRegister& cards) { return cards.EnsureOpen(); });
}
RegisterResult<std::optional<int>> RegisterThread::HighestCode(int64_t facility) {
    return Ask<RegisterResult<std::optional<int>>>(
        [=](CardRegister& c) { return c.HighestCode(facility); });
}
RegisterResult<std::optional<int>> RegisterThread::FreeCodeAfter(int64_t facility, int after) {
    return Ask<RegisterResult<std::optional<int>>>(
        [=](CardRegister& c) { return c.FreeCodeAfter(facility, after); });
}
RegisterResult<std::optional<tessel::CodeHolder>> RegisterThread::Holder(int64_t facility,
                                                                         int code) {
    return Ask<RegisterResult<std::optional<tessel::CodeHolder>>>(
        [=](CardRegister& c) { return c.Holder(facility, code); });
}
// A reservation made for a caller that gave up is released: nobody will write that card.
RegisterResult<CardRegister::Reservation> RegisterThread::ReserveCode(
    const tessel::CardEntry& entry, std::optional<int64_t> replaceHolder) {
    return Ask<RegisterResult<Reservation>>(
        [=](CardRegister& c) { return c.ReserveCode(entry, replaceHolder); },
        [](CardRegister& c, const RegisterResult<Reservation>& made, const auto&) {
            if (made && made.Value().Result == Reservation::Status::Reserved) {
                // A release that fails leaves the reservation to the card's next reading.
                (void)c.FailCode(made.Value().Id, "");
            }
        });
}
RegisterDone RegisterThread::ConfirmCode(int64_t id) {
    return Settle(Settlement::Confirm(id));
}
RegisterDone RegisterThread::FailCode(int64_t id, const std::string& cardHolds) {
    return Settle(Settlement::Fail(id, cardHolds));
}
RegisterDone RegisterThread::MarkUnknown(int64_t id, const std::string& cardHolds) {
    return Settle(Settlement::MarkUnknown(id, cardHolds));
}
RegisterResult<std::vector<tessel::OpenCode>> RegisterThread::OpenCodes(const std::string& uid) {
    return Ask<RegisterResult<std::vector<tessel::OpenCode>>>(
        [=](CardRegister& c) { return c.OpenCodes(uid); });
}
RegisterDone RegisterThread::Record(const tessel::CardEntry& entry) {
    return Settle(Settlement::Record(entry));
}
RegisterDone RegisterThread::MarkRemoved(const std::string& uid,
                                         const std::vector<std::string>& kinds) {
    return Settle(Settlement::MarkRemoved(uid, kinds));
}
RegisterResult<std::vector<tessel::RegisterRow>> RegisterThread::Rows(
    const tessel::RegisterFilter& filter) {
    return Ask<RegisterResult<std::vector<tessel::RegisterRow>>>(
        [=](CardRegister& c) { return c.Rows(filter); });
}
