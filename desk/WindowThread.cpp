#include "desk/WindowThread.h"

#include <algorithm>
#include <future>

namespace tessel {

struct WindowThread::Asked {
    const std::function<void()>* Call = nullptr;
    std::promise<void> Answered;
};

void WindowThread::Answer(Asked& asked) {
    try {
        (*asked.Call)();
        asked.Answered.set_value();
    } catch (...) {
        asked.Answered.set_exception(std::current_exception());
    }
}

void WindowThread::Ask(const std::function<void()>& call) {
    if (OnWindowThread()) {
        call();
        return;
    }
    auto asked = std::make_shared<Asked>();
    asked->Call = &call;
    std::future<void> answer = asked->Answered.get_future();
    {
        const std::lock_guard lock(askedMutex_);
        waiting_.push_back(asked);
    }
    // Whichever comes first answers: the posted call, or AnswerWaitingAsks.
    Post([this, asked] {
        {
            const std::lock_guard lock(askedMutex_);
            const auto found = std::find(waiting_.begin(), waiting_.end(), asked);
            if (found == waiting_.end()) return;
            waiting_.erase(found);
        }
        Answer(*asked);
    });
    answer.get();
}

void WindowThread::AnswerWaitingAsks() {
    std::vector<std::shared_ptr<Asked>> waiting;
    {
        const std::lock_guard lock(askedMutex_);
        waiting.swap(waiting_);
    }
    for (const std::shared_ptr<Asked>& asked : waiting) Answer(*asked);
}

}  // namespace tessel
