#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "station/CardRegister.h"

// The journal's columns, a row's texts and the kinds' names in the window's language, as the
// workstation core writes them (desk/JournalText.h).
QStringList JournalColumns();
QStringList JournalFields(const tessel::RegisterRow& row);
QString JournalKindLabel(const std::string& kind);
QString LostCardQuestion(const std::string& uid, const std::vector<tessel::RegisterRow>& held);

// The field separator a spreadsheet in this locale reads: ";" where the decimal separator is a
// comma, else ",".
QChar CsvSeparator(const QLocale& locale);
