#include "app/TesselApplication.h"

#include <QMessageBox>
#include <exception>

TesselApplication::TesselApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetApplicationTitle();
}

// The title names the application in the taskbar (its window class) and heads the message
// boxes. It is not the display name, which the window system would append to every caption.
void SetApplicationTitle() {
    QCoreApplication::setApplicationName("Пример реализации Mifare приложения");
    QGuiApplication::setDesktopFileName("tessel");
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
