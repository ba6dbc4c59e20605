#pragma once

#include <QApplication>

// The application object: an error escaping a handler is shown in an error box and the program
// goes on.
class TesselApplication : public QApplication {
    Q_OBJECT

  public:
    TesselApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Gives the application its title, leaving the window captions as they are.
void SetApplicationTitle();

// The standard error box of the program.
void ShowErrorBox(const QString& text);
