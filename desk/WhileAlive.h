#pragma once

#include <memory>
#include <utility>

namespace tessel {

// Calls posted to the window's thread may run after the object that posted them has gone; a
// call guarded here is dropped then. Guard on any thread; the guarded call runs on the thread
// that also destroys the owner.
class WhileAlive {
  public:
    template <class Call>
    auto Guard(Call call) const {
        return [alive = std::weak_ptr<const int>(alive_),
                call = std::move(call)](auto&&... arguments) mutable {
            if (alive.lock()) call(std::forward<decltype(arguments)>(arguments)...);
        };
    }

  private:
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace tessel
