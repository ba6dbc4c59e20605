#include "desk/JournalCsv.h"

#include "desk/JournalText.h"

namespace tessel {
namespace {

void AppendField(std::string& csv, const std::string& field, char separator) {
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
        csv += field;
        return;
    }
    csv += '"';
    for (const char c : field) {
        if (c == '"') csv += '"';
        csv += c;
    }
    csv += '"';
}

// One line: the journal's fields with the UTC time after the local one.
void AppendLine(std::string& csv, const std::vector<std::string>& fields, const std::string& utc,
                char separator) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) csv += separator;
        AppendField(csv, fields[i], separator);
        if (i == static_cast<size_t>(JournalColumn::Time)) {
            csv += separator;
            AppendField(csv, utc, separator);
        }
    }
    csv += "\r\n";
}

}  // namespace

char CsvSeparator(const std::string& decimalPoint) {
    return decimalPoint == "," ? ';' : ',';
}

std::string JournalCsv(const std::vector<RegisterRow>& rows, char separator,
                       TextLanguage language) {
    std::string csv = "\xEF\xBB\xBF";
    // The UTC time beside the local one: the register's own record, the same on every desk.
    AppendLine(csv, JournalColumns(language), JournalUtcTimeColumn(language), separator);
    for (const RegisterRow& row : rows)
        AppendLine(csv, JournalFields(row, language), row.Time, separator);
    return csv;
}

}  // namespace tessel
