#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Closes the window on SIGTERM or SIGINT as its close button would, so that the program ends
// the ordinary way (and the reader gets its closing command). The signal handler only writes a
// byte into a pipe; the window is closed from the event loop.
class SignalCloser : public QObject {
    Q_OBJECT

  public:
    // Catches the signals from now on, so that one arriving during the start is not lost.
    SignalCloser();
    ~SignalCloser() override;

    // The window to close; a signal that came before it was set closes it once the event loop
    // runs.
    void SetWindow(QWidget* window) { window_ = window; }

  private:
    void CloseWindows();

    QWidget* window_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};
