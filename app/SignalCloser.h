#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace tessel {
class ReaderLink;
}

// Closes the window on SIGTERM or SIGINT as its close button would, so that the program ends
// the ordinary way (and the reader gets its closing command). The signal handler only asks the
// link to stop and writes a byte into a pipe; the window is closed from the event loop.
class SignalCloser : public QObject {
    Q_OBJECT

  public:
    // Catches the signals from now on, so that one arriving during the start is not lost; a
    // signal stops the program's one reader link at its next frame.
    explicit SignalCloser(tessel::ReaderLink& link);
    ~SignalCloser() override;

    // The window to close.
    void SetWindow(QWidget* window) { window_ = window; }

    // A signal came: the program is to end, even if it came before the window was made.
    bool CloseRequested() const { return requested_; }

  private:
    void CloseWindows();

    QWidget* window_ = nullptr;
    bool requested_ = false;
    QSocketNotifier* notifier_ = nullptr;
};
