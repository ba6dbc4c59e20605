#pragma once

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "station/CardRegister.h"

// The journal's columns and a row's texts in the window's language, the same in the table and
// in the exported file. Times are local, with their offset from UTC.
QStringList JournalColumns();
QStringList JournalFields(const tessel::RegisterRow& row);

// Kinds of operation as the journal names them; the list's own order.
QString JournalKindLabel(const std::string& kind);
const std::vector<std::string>& JournalKinds();

// A register time (UTC, ISO 8601 with milliseconds) as local time with its offset, e.g.
// "2026-12-16 06:00:00.000 +03:00"; an empty text stays empty, one that is no time is shown as
// it is.
QString LocalTimeText(const std::string& utc);

// The field separator a spreadsheet in this locale reads: ";" where the decimal separator is a
// comma, else ",".
QChar CsvSeparator(const QLocale& locale);

// The rows as a spreadsheet opens them: UTF-8 with a byte-order mark, a header line, the time
// also in UTC, fields quoted where they must be, lines ending in CRLF.
QByteArray JournalCsv(const std::vector<tessel::RegisterRow>& rows, QChar separator);
