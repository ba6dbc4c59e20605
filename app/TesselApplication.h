#pragma once

#include <QApplication>
#include <QTranslator>

// The application object: an error escaping a handler is shown in an error box and the program
// goes on. The window's texts follow the desktop's language.
class TesselApplication : public QApplication {
    Q_OBJECT

  public:
    TesselApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    QTranslator translator_;
};

// The standard error box of the program.
void ShowErrorBox(const QString& text);
