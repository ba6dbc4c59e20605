#include "app/TesselApplication.h"

#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <exception>

TesselApplication::TesselApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The texts are written in Russian; a desktop in English gets them in English, every other
    // language keeps them as written.
    if (translator_.load(QLocale(), "tessel", "_", ":/i18n")) installTranslator(&translator_);
    setApplicationDisplayName(tr("Пример реализации Mifare приложения"));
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
