#include "app/OperationTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace {

// Everything the operations in issue/ and perso/ show in a message box or the card status panel,
// written as they write it. Texts that the operations write in English are not here: they are
// shown as they are in every language.
const char* const kContext = "Operations";
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("Operations", "Нет карты"),
    QT_TRANSLATE_NOOP("Operations", "Рабочая карта"),
    QT_TRANSLATE_NOOP("Operations", "Рабочая карта %1:%2"),
    QT_TRANSLATE_NOOP("Operations", "Инициализационная карта для новых считывателей, Ячейка %1"),
    QT_TRANSLATE_NOOP("Operations",
                      "Инициализационная карта для Системных считывателей, Ячейка %1"),
    QT_TRANSLATE_NOOP("Operations", "Ошибка чтения"),
    QT_TRANSLATE_NOOP("Operations", "Ошибка записи"),
    QT_TRANSLATE_NOOP("Operations", "Нет данных"),
    QT_TRANSLATE_NOOP("Operations", "Неизвестная карта"),
    QT_TRANSLATE_NOOP("Operations", "Не требуется"),
    QT_TRANSLATE_NOOP("Operations", "Карта уже чистая"),
    QT_TRANSLATE_NOOP("Operations", "Рабочая карта! Сначала удалите!"),
    QT_TRANSLATE_NOOP("Operations", "!!! Это карта программирования !!!"),
    QT_TRANSLATE_NOOP("Operations", "!!! Это карта программирования !!!  Вы уверены?"),
    QT_TRANSLATE_NOOP("Operations",
                      "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?"),
    QT_TRANSLATE_NOOP("Operations", "Неверная длина ключа!"),
    QT_TRANSLATE_NOOP("Operations", "Запрещенный блок!"),
    QT_TRANSLATE_NOOP("Operations", "Ошибка записи ключей! Попробуйте повторить."),
    QT_TRANSLATE_NOOP("Operations", "Ошибка записи прав доступа! Попробуйте повторить."),
    QT_TRANSLATE_NOOP("Operations", "Ошибка перевода SL0>>SL1! Попробуйте повторить."),
    QT_TRANSLATE_NOOP("Operations", "Потеря карты! Попробуйте повторить."),
    QT_TRANSLATE_NOOP("Operations", "Ошибка перевода SL1>>SL3! Попробуйте повторить."),
    QT_TRANSLATE_NOOP("Operations", "Ошибка финальной проверки! Попробуйте повторить."),
    QT_TRANSLATE_NOOP("Operations", "Уже SL3!"),
    // The first letter is the Cyrillic О, as the operation writes it.
    QT_TRANSLATE_NOOP("Operations", "ОK!"),
};

struct Pattern {
    const char* Source;
    QRegularExpression Match;
};

// The texts with values, each as an expression that takes the values out again.
const std::vector<Pattern>& Patterns() {
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> built;
        for (const char* text : kTexts) {
            const QString source = QString::fromUtf8(text);
            if (!source.contains(QRegularExpression("%[1-9]"))) continue;
            // escape() puts a backslash before every "%" as before any other sign.
            QString expression = QRegularExpression::escape(source);
            expression.replace(QRegularExpression(R"(\\%[1-9])"), R"((\S+))");
            built.push_back(
                {text, QRegularExpression(QRegularExpression::anchoredPattern(expression))});
        }
        return built;
    }();
    return patterns;
}

}  // namespace

QString TranslateOperationText(const std::string& utf8) {
    const QString text = QString::fromStdString(utf8);
    for (const Pattern& pattern : Patterns()) {
        const QRegularExpressionMatch match = pattern.Match.match(text);
        if (!match.hasMatch()) continue;
        QString translated = QCoreApplication::translate(kContext, pattern.Source);
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            translated = translated.arg(match.captured(i));
        return translated;
    }
    return QCoreApplication::translate(kContext, utf8.c_str());
}
