// The journal's Qt side: what the window's locale makes of the exported file.
#include <gtest/gtest.h>

#include "app/journal/JournalText.h"

namespace {

TEST(JournalText, SeparatorIsTheOneTheLocalesSpreadsheetReads) {
    const struct {
        QLocale Locale;
        char Separator;
    } cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), ';'},
        {QLocale(QLocale::German, QLocale::Germany), ';'},
        {QLocale(QLocale::English, QLocale::UnitedStates), ','},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), ','},
        {QLocale::c(), ','},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvSeparator(c.Locale), QChar(c.Separator)) << c.Locale.name().toStdString();
}

// Without an application of the program's own the window speaks Russian, the language it is
// written in.
TEST(JournalText, TheWindowsTextsAreTheRussianOnesWithoutTheProgramsApplication) {
    EXPECT_EQ(JournalColumns().first(), QString("Время"));
    EXPECT_EQ(JournalKindLabel(tessel::kRecordPersonalisation), QString("персонализация"));
    tessel::RegisterRow row;
    row.Entry.Outcome = tessel::kOutcomeWritten;
    EXPECT_EQ(JournalFields(row).size(), JournalColumns().size());
    EXPECT_EQ(JournalFields(row)[JournalColumns().indexOf("Исход")], QString("записана"));
}

}  // namespace
