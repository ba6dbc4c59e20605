#include "register/RegisterChangeWatch.h"

namespace tessel {

namespace {

constexpr std::chrono::milliseconds kReopenEvery{5000};

}  // namespace

bool RegisterChangeWatch::Attach(SqlConnection& db, std::string& problem) {
    if (SqlNotices* notices = db.Notices()) {
        if (notices->Listen(kRegisterChannel)) return true;
        problem = "cannot listen for the register's changes: " + db.Message();
        return false;
    }
    int64_t counter = 0;
    if (db.ChangeCounter(counter)) {
        counter_ = counter;
        return true;
    }
    problem = "cannot read the register's data version: " + db.Message();
    return false;
}

bool RegisterChangeWatch::Moved(SqlConnection& db) {
    if (SqlNotices* notices = db.Notices()) return notices->Take(kRegisterChannel);
    int64_t now = 0;
    if (!db.ChangeCounter(now) || now == counter_) return false;
    counter_ = now;
    return true;
}

bool RegisterChangeWatch::ReopenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (lastReopen_ && now - *lastReopen_ < kReopenEvery) return false;
    lastReopen_ = now;
    return true;
}

}  // namespace tessel
