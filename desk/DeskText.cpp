#include "desk/DeskText.h"

// Marks a text for the Qt window's translation file: lupdate reads this file too and takes each
// marked text into the context "Desk". Texts said in English are not marked.
#define QT_TRANSLATE_NOOP(context, text) text

namespace tessel {

const char* DeskTextPattern(DeskTextId id) {
    switch (id) {
        case DeskTextId::AsIs:
            return "%1";
        case DeskTextId::StartupProblemsFound:
            return QT_TRANSLATE_NOOP("Desk", "При запуске найдены проблемы:");
        case DeskTextId::BothKeysUnavailable:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Ключ программирования и рабочий ключ недоступны: операции с картами, которым они "
                "нужны, не выполняются, пока это не исправлено; остальные работают.");
        case DeskTextId::ProgrammingKeyUnavailable:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Ключ программирования недоступен: операции с картами, которым он нужен, не "
                "выполняются, пока это не исправлено; остальные работают.");
        case DeskTextId::SettingsWorkKeyUnavailable:
            return QT_TRANSLATE_NOOP("Desk",
                                     "Рабочий ключ из файла настроек недоступен: операции с ним не "
                                     "выполняются, пока это "
                                     "не исправлено или в списке «Ключ:» не выбран другой ключ.");
        case DeskTextId::SettingsEntriesUnused:
            return QT_TRANSLATE_NOOP("Desk",
                                     "Записи файла настроек не используются, вместо них действуют "
                                     "встроенные значения:");
        case DeskTextId::RegisterUnavailable:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Реестр карт недоступен, карты с номером не выдаются, пока он не откроется:");
        case DeskTextId::NoReaderPortsRefused:
            return QT_TRANSLATE_NOOP("Desk", "Считыватель не найден. Эти порты не открылись:");
        case DeskTextId::NumberedIssuingStopped:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Файл настроек прочитан не целиком: карты с номером не выдаются, пока он не "
                "исправлен; остальные операции работают.");
        case DeskTextId::PortBusyHeld:
            return QT_TRANSLATE_NOOP("Desk", "%1: порт занят, его держит программа %2 (PID %3).");
        case DeskTextId::PortBusy:
            return QT_TRANSLATE_NOOP("Desk", "%1: порт занят другой программой (%2).");
        case DeskTextId::PortPermissionDenied:
            return QT_TRANSLATE_NOOP("Desk",
                                     "%1: нет доступа. Попросите администратора добавить вас в "
                                     "группу %2, затем войдите в систему заново.");
        case DeskTextId::PortMissing:
            return QT_TRANSLATE_NOOP("Desk", "%1: нет такого устройства.");
        case DeskTextId::PortRefused:
            return QT_TRANSLATE_NOOP("Desk", "%1: порт не открылся (%2).");
        case DeskTextId::JoinGroup:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Попросите администратора добавить вас в группу %1, затем войдите в систему "
                "заново: новая группа действует со следующего входа.");
        case DeskTextId::JoinGroupForRegisterFile:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Попросите администратора добавить вас в группу %1, затем войдите в систему "
                "заново: новая группа действует со следующего входа. Файл реестра: %2.");
        case DeskTextId::FixSettingsFile:
            return QT_TRANSLATE_NOOP("Desk", "Исправьте файл настроек %1.");
        case DeskTextId::FixSettingsEntries:
            return QT_TRANSLATE_NOOP("Desk", "Исправьте эти записи в файле %1.");
        case DeskTextId::CheckRegisterServer:
            return QT_TRANSLATE_NOOP("Desk",
                                     "Проверьте, что сервер %1 работает и доступен с этого "
                                     "рабочего места, или исправьте раздел [register] файла %2.");
        case DeskTextId::FixRegisterSection:
            return QT_TRANSLATE_NOOP("Desk", "Исправьте раздел [register] файла %1.");
        case DeskTextId::CheckRegisterFile:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Проверьте файл реестра %1 или назовите другой в разделе [register] файла %2.");
        case DeskTextId::ConnectReader:
            return QT_TRANSLATE_NOOP(
                "Desk", "Подключите считыватель или назовите его порт в разделе [ports] файла %1.");
        case DeskTextId::FreeBusyPort:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "Считыватель занят другой программой: закройте её или назовите другой порт в "
                "разделе [ports] файла %1.");
        case DeskTextId::ProgrammingKeyNote:
            return "Programming key unavailable: %1";
        case DeskTextId::SettingsWorkKeyNote:
            return QT_TRANSLATE_NOOP("Desk", "Рабочий ключ из файла настроек недоступен: %1");
        case DeskTextId::PublishedTestKeyChosenNote:
            return QT_TRANSLATE_NOOP(
                "Desk",
                "При запуске выбран опубликованный тестовый ключ: рабочий ключ установки задаётся "
                "записью [keys] work файла настроек.");
    }
    return "";
}

std::string RenderDeskText(const DeskText& text) {
    const std::string pattern = DeskTextPattern(text.Id);
    std::string rendered;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const size_t index = static_cast<size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < text.Args.size()) {
            rendered += text.Args[index];
            ++i;
        } else {
            rendered += pattern[i];
        }
    }
    return rendered;
}

}  // namespace tessel
