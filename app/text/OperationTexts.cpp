#include "app/text/OperationTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace {

const char* const kContext = "Operations";

struct Pattern {
    tessel::TextId Id;
    QRegularExpression Match;
};

// The texts with values, each as an expression that takes the values out again. Made on first
// use: only the journal needs them.
const std::vector<Pattern>& StoredPatterns() {
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> built;
        static const QRegularExpression value(R"(\\%[1-9])");
        // A reason after a closing ": " may hold blanks; every other value is one word.
        static const QRegularExpression reason(R"(:\\ \\%[1-9]$)");
        for (size_t i = 0; i < tessel::kTextIdCount; ++i) {
            const auto id = static_cast<tessel::TextId>(i);
            const char* source = TranslationSource(id);
            if (!source) continue;
            // escape() puts a backslash before every "%" as before any other sign.
            QString expression = QRegularExpression::escape(QString::fromUtf8(source));
            if (!expression.contains(value)) continue;
            expression.replace(reason, R"(:\ (.+))");
            expression.replace(value, R"((\S+))");
            built.push_back(
                {id, QRegularExpression(QRegularExpression::anchoredPattern(expression))});
        }
        return built;
    }();
    return patterns;
}

// The values put in at once, so that a value that itself holds "%1" stays as it is.
QString WithValues(const QString& text, const std::vector<QString>& values) {
    switch (values.size()) {
        case 0:
            return text;
        case 1:
            return text.arg(values[0]);
        case 2:
            return text.arg(values[0], values[1]);
        case 3:
            return text.arg(values[0], values[1], values[2]);
        default:
            return text.arg(values[0], values[1], values[2], values[3]);
    }
}

}  // namespace

const char* TranslationSource(tessel::TextId id) {
    using tessel::TextId;
    switch (id) {
        case TextId::NoCard:
            return QT_TRANSLATE_NOOP("Operations", "Нет карты");
        case TextId::NoReader:
            return QT_TRANSLATE_NOOP("Operations", "Нет считывателя");
        case TextId::WorkingCard:
            return QT_TRANSLATE_NOOP("Operations", "Рабочая карта");
        case TextId::WorkingCardNumber:
            return QT_TRANSLATE_NOOP("Operations", "Рабочая карта %1:%2");
        case TextId::NewReaderCard:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Инициализационная карта для новых считывателей, Ячейка %1");
        case TextId::SystemReaderCard:
            return QT_TRANSLATE_NOOP(
                "Operations", "Инициализационная карта для Системных считывателей, Ячейка %1");
        case TextId::ReadFailed:
            return QT_TRANSLATE_NOOP("Operations", "Ошибка чтения");
        case TextId::WriteFailed:
            return QT_TRANSLATE_NOOP("Operations", "Ошибка записи");
        case TextId::NoData:
            return QT_TRANSLATE_NOOP("Operations", "Нет данных");
        case TextId::UnknownCard:
            return QT_TRANSLATE_NOOP("Operations", "Неизвестная карта");
        case TextId::NotNeeded:
            return QT_TRANSLATE_NOOP("Operations", "Не требуется");
        case TextId::AlreadyClean:
            return QT_TRANSLATE_NOOP("Operations", "Карта уже чистая");
        case TextId::RemoveWorkingCardFirst:
            return QT_TRANSLATE_NOOP("Operations", "Рабочая карта! Сначала удалите!");
        case TextId::ProgrammingCard:
            return QT_TRANSLATE_NOOP("Operations", "!!! Это карта программирования !!!");
        case TextId::ProgrammingCardSure:
            return QT_TRANSLATE_NOOP("Operations",
                                     "!!! Это карта программирования !!!  Вы уверены?");
        case TextId::ProgrammingCardReallySure:
            return QT_TRANSLATE_NOOP(
                "Operations", "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?");
        case TextId::WrongKeyLength:
            return QT_TRANSLATE_NOOP("Operations", "Неверная длина ключа!");
        case TextId::SettingsWorkKeyUnavailable:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Рабочий ключ из файла настроек недоступен; выберите другой "
                                     "ключ или исправьте файл. Причина: %1");
        case TextId::ForbiddenBlock:
            return QT_TRANSLATE_NOOP("Operations", "Запрещенный блок!");
        case TextId::KeyWriteFailed:
            return QT_TRANSLATE_NOOP("Operations", "Ошибка записи ключей! Попробуйте повторить.");
        case TextId::AccessWriteFailed:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Ошибка записи прав доступа! Попробуйте повторить.");
        case TextId::Level0To1Failed:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Ошибка перевода SL0>>SL1! Попробуйте повторить.");
        case TextId::CardLost:
            return QT_TRANSLATE_NOOP("Operations", "Потеря карты! Попробуйте повторить.");
        case TextId::Level1To3Failed:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Ошибка перевода SL1>>SL3! Попробуйте повторить.");
        case TextId::FinalCheckFailed:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Ошибка финальной проверки! Попробуйте повторить.");
        case TextId::AlreadyLevel3:
            return QT_TRANSLATE_NOOP("Operations", "Уже SL3!");
        case TextId::Personalised:
            // The first letter is the Cyrillic О, as the operation says it.
            return QT_TRANSLATE_NOOP("Operations", "ОK!");
        case TextId::RegisterUnavailable:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Реестр карт недоступен, карта с номером не выдаётся: %1");
        case TextId::CodeBeingWritten:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Код %1 сейчас записывается на карту UID %2 на другом месте");
        case TextId::CodeHeld:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Код %1 уже выдан карте UID %2 (%3). Если заменить, та карта сохранит этот "
                "номер, пока её не удалят кнопкой «Удалить карту из системы» или не отметят в "
                "журнале утерянной.");
        case TextId::CodeUnknown:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Код %1 закреплён за картой UID %2 (%3): запись на неё не подтверждена. Если "
                "заменить, та карта может сохранить этот номер, пока её не удалят кнопкой "
                "«Удалить карту из системы» или не отметят в журнале утерянной.");
        case TextId::IssueCode:
            return QT_TRANSLATE_NOOP("Operations", "Выдать код %1");
        case TextId::ReplaceCode:
            return QT_TRANSLATE_NOOP("Operations", "Заменить");
        case TextId::CodeJustTaken:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Код %1 только что выдан карте UID %2 на другом месте");
        case TextId::WriteUnproven:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Карта UID %1 не подтвердила запись кода %2. Положите эту карту на считыватель "
                "и нажмите кнопку снова: код закреплён за ней, пока она не будет прочитана.");
        case TextId::ConfirmLost:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Карта записана, но реестр карт не принял запись: %1");
        case TextId::FailureLost:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Запись не удалась, и реестр карт не принял её исход: %1");
        case TextId::HoldsWorkKeyOnly:
            return QT_TRANSLATE_NOOP("Operations", "сектор %1: рабочий ключ, номер не записан");
        case TextId::HoldsWorkKeyAndBlock:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "сектор %1: рабочий ключ; блок %2: прежнее содержимое или новый номер");
        case TextId::HoldsBlockOrNumber:
            return QT_TRANSLATE_NOOP("Operations", "блок %1: прежнее содержимое или новый номер");
        case TextId::HoldsKeyBUnknown:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "сектор %1: ключ A рабочий, ключ B транспортный или рабочий; номер не записан");
        case TextId::HoldsKeyAUnknown:
            return QT_TRANSLATE_NOOP(
                "Operations", "сектор %1: ключ A транспортный или рабочий; номер не записан");
        case TextId::HoldsBlockOrZeros:
            return QT_TRANSLATE_NOOP("Operations", "блок %1: прежнее содержимое или нули");
        case TextId::HoldsZerosAndSomeKeys:
            return QT_TRANSLATE_NOOP("Operations",
                                     "блок %1: нули; ключи сектора частично транспортные");
        case TextId::HoldsProgrammingPartCleared:
            return QT_TRANSLATE_NOOP("Operations", "сектор 1: блоки 4-6 и ключи частично очищены");
        case TextId::HoldsBlockOrSignature:
            return QT_TRANSLATE_NOOP("Operations",
                                     "блок %1: прежнее содержимое или инициализационный блок");
        case TextId::HoldsSignatureSomeKeys:
            return QT_TRANSLATE_NOOP("Operations",
                                     "блок %1: инициализационный; ключи сектора частично рабочие");
        case TextId::HoldsProgrammingBlocksPart:
            return QT_TRANSLATE_NOOP("Operations",
                                     "сектор 1: ключ программирования; блоки 4-6 частично");
        case TextId::HoldsProgrammingKeysPart:
            return QT_TRANSLATE_NOOP("Operations",
                                     "сектор 1: ключи частично ключ программирования");
        case TextId::HoldsOtherNumber:
            return QT_TRANSLATE_NOOP("Operations", "рабочий блок прочитан: номер не записан");
        case TextId::ReportNoReader:
            return QT_TRANSLATE_NOOP("Operations", "== Нет считывателя ==");
        case TextId::ReportSearching:
        case TextId::ReportNoCard:
        case TextId::Ok:
        case TextId::ProgrammingCardFound:
        case TextId::CleanCardFound:
        case TextId::UnknownCardFound:
        case TextId::ProgrammingKeyUnavailable:
            return nullptr;
    }
    return nullptr;
}

QString TranslatedText(const tessel::OperatorText& text) {
    const char* source = TranslationSource(text.Id);
    if (!source) return QString::fromStdString(tessel::RenderText(text));
    std::vector<QString> values;
    for (const std::string& value : text.Args) values.push_back(QString::fromStdString(value));
    return WithValues(QCoreApplication::translate(kContext, source), values);
}

QString TranslateStoredText(const std::string& utf8) {
    // Most rows hold nothing: the patterns are made only for a row that holds a text.
    if (utf8.empty()) return {};
    const QString text = QString::fromStdString(utf8);
    for (const Pattern& pattern : StoredPatterns()) {
        const QRegularExpressionMatch match = pattern.Match.match(text);
        if (!match.hasMatch()) continue;
        std::vector<QString> values;
        for (int i = 1; i <= match.lastCapturedIndex(); ++i) values.push_back(match.captured(i));
        return WithValues(QCoreApplication::translate(kContext, TranslationSource(pattern.Id)),
                          values);
    }
    return QCoreApplication::translate(kContext, utf8.c_str());
}
