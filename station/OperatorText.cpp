/*
 * Supplies the wording of operator messages, card states and report lines, and fills in their
 * arguments. TextPattern turns a TextId into a pattern that may hold places such as %1, and
 * RenderText fetches that pattern and puts the entries of Args into it. Marking a text does not
 * translate it: the macro drops its context, so both functions yield the wording written here. Qt
 * finds a translation by its source text, so a marked pattern that is edited loses its translation
 * until the translation file follows. The functions keep no state between calls and need no set
 * order.
 */
#include "station/OperatorText.h"

// Marks a text for the window's translation file: lupdate reads this file too and takes each
// marked text into the context "Operations". Here the text stands as it is; texts said in English
// are not marked and show as they are in every language.
#define QT_TRANSLATE_NOOP(context, text) text

namespace tessel {

// The pointer refers to a string literal, so it stays valid for the whole run and the caller must
// not free it. The places are still unfilled in it.
const char* TextPattern(TextId id) {
    // There is no default branch, so a compiler that checks enum switches can report a TextId
    // added without a wording.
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
        // The literals of a long text join into one with nothing between them, so the space at the
        // end of a piece must stay or two words run together.
        case TextId::SettingsWorkKeyUnavailable:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Рабочий ключ из файла настроек недоступен; выберите другой ключ или исправьте "
                "файл. Причина: %1");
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
            // The first letter is the Cyrillic О (U+041E), as operators have always seen it.
            return QT_TRANSLATE_NOOP("Operations", "ОK!");
        case TextId::RegisterUnavailable:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Реестр карт недоступен, карта с номером не выдаётся: %1");
        // This wording and those of CodeHeld and CodeUnknown match the three states of CodeHolder:
        // Reserved, Written and Unknown. In all three %1 is the code and %2 the UID.
        case TextId::CodeBeingWritten:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Код %1 сейчас записывается на карту UID %2 на другом месте");
        // Replacing ends only the old record's hold in the register. The old card itself is not
        // rewritten, hence the warning that it keeps the number.
        case TextId::CodeHeld:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Код %1 уже выдан карте UID %2 (%3). Если заменить, та карта сохранит этот "
                "номер, пока её не удалят кнопкой «Удалить карту из системы» или не отметят в "
                "журнале утерянной.");
        // Says that the other card may keep the number, where CodeHeld says that it does, because
        // the write to that card was never confirmed.
        case TextId::CodeUnknown:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Код %1 закреплён за картой UID %2 (%3): запись на неё не подтверждена. Если "
                "заменить, та карта может сохранить этот номер, пока её не удалят кнопкой "
                "«Удалить карту из системы» или не отметят в журнале утерянной.");
        // Worded as a choice and not as a message: AskChoice takes its choices as OperatorText
        // too, so a choice can carry an argument.
        case TextId::IssueCode:
            return QT_TRANSLATE_NOOP("Operations", "Выдать код %1");
        case TextId::ReplaceCode:
            return QT_TRANSLATE_NOOP("Operations", "Заменить");
        case TextId::CodeJustTaken:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Код %1 только что выдан карте UID %2 на другом месте");
        // The order is reversed here: %1 is the UID and %2 the code, while the texts about held
        // codes take the code first. Arguments passed in the other order would still render, but
        // swapped.
        case TextId::WriteUnproven:
            return QT_TRANSLATE_NOOP(
                "Operations",
                "Карта UID %1 не подтвердила запись кода %2. Положите эту карту на считыватель "
                "и нажмите кнопку снова: код закреплён за ней, пока она не будет прочитана.");
        // The card has its number but the register did not accept that, so its record may still be
        // open. FailureLost is the opposite case, a failed write whose outcome was not accepted.
        case TextId::ConfirmLost:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Карта записана, но реестр карт не принял запись: %1");
        case TextId::FailureLost:
            return QT_TRANSLATE_NOOP("Operations",
                                     "Запись не удалась, и реестр карт не принял её исход: %1");
        // The Holds texts say what a card may contain after an operation broke off. The meaning of
        // %1 varies among them: here it is a sector, in HoldsBlockOrNumber a block, and
        // HoldsWorkKeyAndBlock takes the sector first and then the block.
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
        // Sector and blocks are fixed in the text, so it takes no arguments. With four blocks to a
        // sector, sector 1 spans blocks 4 to 7: 4 to 6 hold data and 7 holds the keys.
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
        // States a result that reading the block has settled, unlike the texts above that leave
        // two possibilities open.
        case TextId::HoldsOtherNumber:
            return QT_TRANSLATE_NOOP("Operations", "рабочий блок прочитан: номер не записан");
        case TextId::ReportSearching:
            return "== Searching... ==";
        case TextId::ReportNoCard:
            return "== No card ==";
        case TextId::ReportNoReader:
            return QT_TRANSLATE_NOOP("Operations", "== Нет считывателя ==");
        case TextId::Ok:
            return "OK";
        case TextId::ProgrammingCardFound:
            return "Programming card";
        case TextId::CleanCardFound:
            return "Clean card";
        case TextId::UnknownCardFound:
            return "Unknown card";
        // A full stop follows %1, so a reason that ends with its own would show two.
        case TextId::ProgrammingKeyUnavailable:
            return "Programming key unavailable: %1. No card operation that needs the key runs "
                   "until this is fixed.";
    }
    // Reached only by a value without a case. An empty string instead of null keeps the
    // std::string built in RenderText valid.
    return "";
}

// Makes one pass over the pattern and copies arguments as they are, so a %1 inside an argument is
// not expanded. For example, "Рабочая карта %1:%2" with the arguments 12 and 345 gives "Рабочая
// карта 12:345". Arguments without a place in the pattern are ignored.
std::string RenderText(const OperatorText& text) {
    const std::string pattern = TextPattern(text.Id);
    std::string rendered;
    // Going byte by byte does not split Cyrillic letters in UTF-8: their bytes are all 0x80 or
    // above and never equal a percent sign or a digit.
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The zero byte stands in after the last character, so a percent sign at the very end is
        // copied as ordinary text.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Places count from 1 and Args from 0, so '1' gives 0. For a character below '1' the value
        // wraps to a huge number, which the range test on next keeps from being used.
        const size_t index = static_cast<size_t>(next - '1');
        // Only one digit is read, so %10 means %1 followed by a 0. A place whose argument is
        // absent fails the size test and stays visible in the text.
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < text.Args.size()) {
            rendered += text.Args[index];
            // Skips the digit; the loop's own step then moves on. A place at positions 5 and 6
            // continues at 7.
            ++i;
        } else {
            // There is no escape for a percent sign: in %%1 the first is copied and the second
            // starts a place.
            rendered += pattern[i];
        }
    }
    return rendered;
}

}  // namespace tessel
