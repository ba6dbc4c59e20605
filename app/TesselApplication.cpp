#include "app/TesselApplication.h"

#include <QIcon>
#include <QMessageBox>
#include <exception>

TesselApplication::TesselApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationDisplayName("Пример реализации Mifare приложения");
    // The menu entry's icon, compiled in, so that the window has it wherever the program runs.
    setWindowIcon(QIcon(":/icons/tessel.svg"));
    setDesktopFileName("tessel");
}

bool TesselApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowErrorBox("Unknown error");
    }
    return false;
}

void ShowErrorBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                          text);
}
