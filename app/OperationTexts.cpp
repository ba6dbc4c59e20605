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
    QT_TRANSLATE_NOOP("Operations", "Нет считывателя"),
    QT_TRANSLATE_NOOP("Operations", "== Нет считывателя =="),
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
    QT_TRANSLATE_NOOP("Operations",
                      "Рабочий ключ из файла настроек недоступен; выберите другой ключ или "
                      "исправьте файл. Причина: %1"),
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
    // The register: messages, and what a card holds after a failed write (the journal).
    QT_TRANSLATE_NOOP("Operations", "Реестр карт недоступен, карта с номером не выдаётся: %1"),
    QT_TRANSLATE_NOOP("Operations", "Код %1 сейчас записывается на карту UID %2 на другом месте"),
    QT_TRANSLATE_NOOP("Operations",
                      "Код %1 уже выдан карте UID %2 (%3). Если заменить, та карта сохранит этот "
                      "номер, пока её не удалят кнопкой «Удалить карту из системы» или не "
                      "отметят в журнале утерянной."),
    QT_TRANSLATE_NOOP("Operations",
                      "Код %1 закреплён за картой UID %2 (%3): запись на неё не подтверждена. "
                      "Если заменить, та карта может сохранить этот номер, пока её не удалят "
                      "кнопкой «Удалить карту из системы» или не отметят в журнале утерянной."),
    QT_TRANSLATE_NOOP("Operations", "Выдать код %1"),
    QT_TRANSLATE_NOOP("Operations", "Заменить"),
    QT_TRANSLATE_NOOP("Operations",
                      "Карта UID %1 не подтвердила запись кода %2. Положите эту карту на "
                      "считыватель и нажмите кнопку снова: код закреплён за ней, пока она не "
                      "будет прочитана."),
    QT_TRANSLATE_NOOP("Operations", "Код %1 только что выдан карте UID %2 на другом месте"),
    QT_TRANSLATE_NOOP("Operations", "Карта записана, но реестр карт не принял запись: %1"),
    QT_TRANSLATE_NOOP("Operations", "Запись не удалась, и реестр карт не принял её исход: %1"),
    QT_TRANSLATE_NOOP("Operations", "сектор %1: рабочий ключ, номер не записан"),
    QT_TRANSLATE_NOOP("Operations",
                      "сектор %1: рабочий ключ; блок %2: прежнее содержимое или новый номер"),
    QT_TRANSLATE_NOOP("Operations", "блок %1: прежнее содержимое или новый номер"),
    QT_TRANSLATE_NOOP(
        "Operations",
        "сектор %1: ключ A рабочий, ключ B транспортный или рабочий; номер не записан"),
    QT_TRANSLATE_NOOP("Operations", "сектор %1: ключ A транспортный или рабочий; номер не записан"),
    QT_TRANSLATE_NOOP("Operations", "блок %1: прежнее содержимое или нули"),
    QT_TRANSLATE_NOOP("Operations", "блок %1: нули; ключи сектора частично транспортные"),
    QT_TRANSLATE_NOOP("Operations", "сектор 1: блоки 4-6 и ключи частично очищены"),
    QT_TRANSLATE_NOOP("Operations", "блок %1: прежнее содержимое или инициализационный блок"),
    QT_TRANSLATE_NOOP("Operations", "блок %1: инициализационный; ключи сектора частично рабочие"),
    QT_TRANSLATE_NOOP("Operations", "сектор 1: ключ программирования; блоки 4-6 частично"),
    QT_TRANSLATE_NOOP("Operations", "сектор 1: ключи частично ключ программирования"),
    QT_TRANSLATE_NOOP("Operations", "рабочий блок прочитан: номер не записан"),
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
            // A reason after a closing ": " may hold blanks; every other value is one word.
            static const QRegularExpression reason(R"(:\\ \\%[1-9]$)");
            expression.replace(reason, R"(:\ (.+))");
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
