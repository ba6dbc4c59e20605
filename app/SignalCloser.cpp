#include "app/SignalCloser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>

#include "link/ReaderLink.h"

namespace {

int signalPipe[2] = {-1, -1};
// The link the handler stops; lock-free, so the handler may read it.
std::atomic<tessel::ReaderLink*> stoppedLink{nullptr};
static_assert(std::atomic<tessel::ReaderLink*>::is_always_lock_free);

void OnSignal(int) {
    const int savedErrno = errno;
    // A running operation stops at its next frame; the window closes once it has.
    if (tessel::ReaderLink* link = stoppedLink.load()) link->RequestStop();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

SignalCloser::SignalCloser(tessel::ReaderLink& link) {
    stoppedLink.store(&link);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        CloseWindows();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// An open message box is closed first, as if the operator had closed it; a box that refuses to
// close (it has no button that means no) is hidden all the same.
void SignalCloser::CloseWindows() {
    requested_ = true;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!modal->close()) modal->hide();
    }
    if (window_) window_->close();
}

SignalCloser::~SignalCloser() {
    if (!notifier_) return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    stoppedLink.store(nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}
