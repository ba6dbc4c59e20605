/*
 * Turns register rows into the texts that the journal's table and its CSV file share.
 * JournalColumns and JournalFields are parallel lists: the text at a position in one belongs to
 * the heading at the same position in the other, so a column has to be added to both at the same
 * place. JournalCsv builds on the two lists and puts one more column into each. A stored kind,
 * outcome or time that cannot be interpreted is passed through as it stands, so nothing in the
 * register disappears from view.
 */
#include "app/journal/JournalText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdlib>

#include "app/text/OperationTexts.h"

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// An outcome without a label here is shown as stored, not as an empty cell.
QString OutcomeLabel(const std::string& outcome) {
    if (outcome == tessel::kOutcomeWritten)
        return QCoreApplication::translate("JournalText", "записана");
    if (outcome == tessel::kOutcomeFailed)
        return QCoreApplication::translate("JournalText", "ошибка");
    if (outcome == tessel::kOutcomeReserved)
        return QCoreApplication::translate("JournalText", "записывается");
    if (outcome == tessel::kOutcomeUnknown)
        return QCoreApplication::translate("JournalText", "исход неизвестен");
    return Text(outcome);
}

// "+03:00", as ISO 8601 writes an offset.
QString OffsetText(int seconds) {
    // The sign is dropped before the division and written separately, so that it appears once:
    // -12600 seconds gives 210 minutes, then 3 and 30, and the text "-03:30".
    const int minutes = std::abs(seconds) / 60;
    return QString("%1%2:%3")
        .arg(seconds < 0 ? '-' : '+')
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Whether a field needs quotes depends on the separator in use: 1,5 is quoted when the separator
// is a comma and left alone when it is a semicolon.
QString Quoted(const QString& field, QChar separator) {
    if (!field.contains(separator) && !field.contains('"') && !field.contains('\r') &&
        !field.contains('\n'))
        return field;
    QString quoted = field;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: a"b becomes "a""b".
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

}  // namespace

QStringList JournalColumns() {
    return {QCoreApplication::translate("JournalText", "Время"),
            QCoreApplication::translate("JournalText", "Вид"),
            "UID",
            QCoreApplication::translate("JournalText", "Фасилити"),
            QCoreApplication::translate("JournalText", "Код"),
            QCoreApplication::translate("JournalText", "Ячейка"),
            QCoreApplication::translate("JournalText", "Режим"),
            QCoreApplication::translate("JournalText", "Уровень"),
            QCoreApplication::translate("JournalText", "Исход"),
            QCoreApplication::translate("JournalText", "Держит код"),
            QCoreApplication::translate("JournalText", "Удалена"),
            QCoreApplication::translate("JournalText", "На карте"),
            QCoreApplication::translate("JournalText", "Рабочее место"),
            QCoreApplication::translate("JournalText", "Пользователь")};
}

// The order must stay that of JournalColumns. A missing facility, code or level gives an empty
// cell, which keeps it apart from a real 0. The cell for a held code says yes only for a live row
// that has a code at all.
QStringList JournalFields(const tessel::RegisterRow& row) {
    const tessel::CardEntry& e = row.Entry;
    return {LocalTimeText(row.Time), JournalKindLabel(e.Kind), Text(e.Uid),
            e.Facility ? QString::number(*e.Facility) : QString(),
            e.Code ? QString::number(*e.Code) : QString(), QString::number(e.Cell),
            QString::number(e.Mode), e.Level ? QString::number(*e.Level) : QString(),
            OutcomeLabel(e.Outcome),
            row.Live && e.Code ? QCoreApplication::translate("JournalText", "да") : QString(),
            LocalTimeText(row.RemovedTime),
            // What a failed card holds is written as the operations write their texts.
            TranslateStoredText(e.CardHolds), Text(row.Workstation), Text(row.User)};
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The filter's list of kinds is filled from here: a kind left out can still be shown in a row but
// cannot be chosen.
const std::vector<std::string>& JournalKinds() {
    static const std::vector<std::string> kinds = {
        tessel::kRecordWorkingCard,     tessel::kRecordUidCard,
        tessel::kRecordNewReaderCard,   tessel::kRecordSystemReaderCard,
        tessel::kRecordProgrammingCard, tessel::kRecordRemoval,
        tessel::kRecordPersonalisation};
    return kinds;
}

QString JournalKindLabel(const std::string& kind) {
    if (kind == tessel::kRecordWorkingCard)
        return QCoreApplication::translate("JournalText", "рабочая карта");
    if (kind == tessel::kRecordUidCard)
        return QCoreApplication::translate("JournalText", "карта с UID");
    if (kind == tessel::kRecordNewReaderCard)
        return QCoreApplication::translate("JournalText", "иниц. карта нового считывателя");
    if (kind == tessel::kRecordSystemReaderCard)
        return QCoreApplication::translate("JournalText", "иниц. карта системного считывателя");
    if (kind == tessel::kRecordProgrammingCard)
        return QCoreApplication::translate("JournalText", "карта программирования");
    if (kind == tessel::kRecordRemoval)
        return QCoreApplication::translate("JournalText", "удаление");
    if (kind == tessel::kRecordPersonalisation)
        return QCoreApplication::translate("JournalText", "персонализация");
    return Text(kind);
}

QString LocalTimeText(const std::string& utc) {
    if (utc.empty()) return {};
    // Qt reads an ISO text without "Z" or an offset as local time, so only a marked text is
    // shifted by the conversion below.
    const QDateTime time = QDateTime::fromString(Text(utc), Qt::ISODateWithMs);
    if (!time.isValid()) return Text(utc);
    const QDateTime local = time.toLocalTime();
    // The offset is that of the row's own moment, not today's, so rows from summer and winter can
    // differ where clocks change.
    return local.toString("yyyy-MM-dd HH:mm:ss.zzz ") + OffsetText(local.offsetFromUtc());
}

QChar CsvSeparator(const QLocale& locale) {
    return locale.decimalPoint() == QLatin1String(",") ? QChar(';') : QChar(',');
}

QByteArray JournalCsv(const std::vector<tessel::RegisterRow>& rows, QChar separator) {
    QString csv;
    const auto line = [&csv, separator](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0) csv += separator;
            csv += Quoted(fields[i], separator);
        }
        csv += "\r\n";
    };
    // The UTC time beside the local one: the register's own record, the same on every desk.
    QStringList header = JournalColumns();
    // Position 1 here and in the loop below must agree, or the headings would shift against the
    // values.
    header.insert(1, QCoreApplication::translate("JournalText", "Время (UTC)"));
    line(header);
    for (const tessel::RegisterRow& row : rows) {
        QStringList fields = JournalFields(row);
        fields.insert(1, Text(row.Time));
        line(fields);
    }
    // The mark is put before the encoded bytes as its three UTF-8 bytes. Without it a spreadsheet
    // may read the Cyrillic texts in another code page. With no rows the result is still the mark
    // and the header line.
    return "\xEF\xBB\xBF" + csv.toUtf8();
}
