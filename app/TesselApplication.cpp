#include "app/TesselApplication.h"

#include <QMessageBox>
#include <exception>

TesselApplication::TesselApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationDisplayName("Пример реализации Mifare приложения");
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
