#include "desk/JournalCsv.h"

#include "desk/JournalText.h"

namespace tessel {
namespace {

bool StartsLikeAFormula(const std::string& field) {
    if (field.empty()) return false;
    switch (field.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

void AppendField(std::string& csv, const std::string& field, char separator, bool text) {
    const bool formula = text && StartsLikeAFormula(field);
    if (!formula &&
        field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
        csv += field;
        return;
    }
    csv += '"';
    if (formula) csv += '\'';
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
        AppendField(csv, fields[i], separator, !IsNumberColumn(static_cast<JournalColumn>(i)));
        if (i == static_cast<size_t>(JournalColumn::Time)) {
            csv += separator;
            AppendField(csv, utc, separator, true);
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
