#include "app/TesselApplication.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <exception>

bool PrefersEnglish(const QStringList& uiLanguages) {
    for (const QString& name : uiLanguages) {
        const QLocale::Language language = QLocale(name).language();
        if (language == QLocale::Russian) return false;
        if (language == QLocale::English) return true;
    }
    return false;
}

TesselApplication::TesselApplication(int& argc, char** argv) : QApplication(argc, argv) {
    const bool english = PrefersEnglish(QLocale().uiLanguages());
    if (english && translator_.load(":/i18n/tessel_en.qm")) {
        installTranslator(&translator_);
        language_ = tessel::TextLanguage::English;
    }
    // Qt's own texts (standard buttons, the file dialog) in the window's language; Qt writes
    // them in English, and without Qt's translations installed they stay so.
    if (!english && qtTranslator_.load(QLocale(QLocale::Russian), "qtbase", "_",
                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTranslator_);
    SetApplicationTitle();
    // The menu entry's icon, compiled in, so that the window has it wherever the program runs.
    setWindowIcon(QIcon(":/icons/tessel.svg"));
}

// The title names the application in the taskbar (its window class) and heads the message
// boxes. It is not the display name, which the window system would append to every caption.
// The command line has been read by now: --version named the program by its own name.
void SetApplicationTitle() {
    QCoreApplication::setApplicationName(
        QCoreApplication::translate("TesselApplication", "Пример реализации Mifare приложения"));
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
