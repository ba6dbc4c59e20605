#include "app/JournalText.h"

namespace tessel {

namespace {

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string OutcomeLabel(const std::string& outcome) {
    if (outcome == kOutcomeWritten) return "записана";
    if (outcome == kOutcomeFailed) return "ошибка";
    if (outcome == kOutcomeReserved) return "записывается";
    return outcome;
}

}  // namespace

const std::vector<std::string>& JournalColumns() {
    static const std::vector<std::string> columns = {
        "Время (UTC)", "Вид",        "UID",     "Фасилити", "Код",           "Ячейка",      "Режим",
        "Исход",       "Держит код", "Удалена", "На карте", "Рабочее место", "Пользователь"};
    return columns;
}

std::vector<std::string> JournalFields(const RegisterRow& row) {
    const CardEntry& e = row.Entry;
    return {row.Time,
            KindLabel(e.Kind),
            e.Uid,
            e.Facility ? std::to_string(*e.Facility) : "",
            e.Code ? std::to_string(*e.Code) : "",
            std::to_string(e.Cell),
            std::to_string(e.Mode),
            OutcomeLabel(e.Outcome),
            row.Live && e.Code ? "да" : "",
            row.RemovedTime,
            e.CardHolds,
            row.Workstation,
            row.User};
}

const std::vector<std::string>& JournalKinds() {
    static const std::vector<std::string> kinds = {kRecordWorkingCard,     kRecordUidCard,
                                                   kRecordNewReaderCard,   kRecordSystemReaderCard,
                                                   kRecordProgrammingCard, kRecordRemoval};
    return kinds;
}

std::string KindLabel(const std::string& kind) {
    if (kind == kRecordWorkingCard) return "рабочая карта";
    if (kind == kRecordUidCard) return "карта с UID";
    if (kind == kRecordNewReaderCard) return "иниц. карта нового считывателя";
    if (kind == kRecordSystemReaderCard) return "иниц. карта системного считывателя";
    if (kind == kRecordProgrammingCard) return "карта программирования";
    if (kind == kRecordRemoval) return "удаление";
    return kind;
}

std::string JournalCsv(const std::vector<RegisterRow>& rows) {
    std::string csv;
    const auto line = [&csv](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) csv += ',';
            csv += Quoted(fields[i]);
        }
        csv += "\r\n";
    };
    line(JournalColumns());
    for (const RegisterRow& row : rows) line(JournalFields(row));
    return csv;
}

}  // namespace tessel
