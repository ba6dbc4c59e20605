#include "desk/WindowThread.h"

#include <future>
#include <memory>

namespace tessel {

void WindowThread::Ask(const std::function<void()>& call) {
    if (OnWindowThread()) {
        call();
        return;
    }
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> answer = answered->get_future();
    Post([&call, answered] {
        try {
            call();
            answered->set_value();
        } catch (...) {
            answered->set_exception(std::current_exception());
        }
    });
    answer.get();
}

}  // namespace tessel
