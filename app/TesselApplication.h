#pragma once

#include <QApplication>
#include <QStringList>
#include <QTranslator>

#include "station/OperatorText.h"

// The application object: an error escaping a handler is shown in an error box and the program
// goes on. The window's texts follow the desktop's language.
class TesselApplication : public QApplication {
    Q_OBJECT

  public:
    TesselApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // English where the desktop prefers it and its translation of the window is there.
    tessel::TextLanguage Language() const { return language_; }

  private:
    tessel::TextLanguage language_ = tessel::TextLanguage::Russian;
    QTranslator translator_;
    QTranslator qtTranslator_;
};

// Gives the application its title in the window's language, leaving the window captions as
// they are.
void SetApplicationTitle();

// Whether the desktop's languages, most wanted first, put English before Russian, the language
// the window's texts are written in. Any other language alone keeps the Russian texts.
bool PrefersEnglish(const QStringList& uiLanguages);

// The standard error box of the program.
void ShowErrorBox(const QString& text);
