// The journal's texts without a translation installed: the Russian the window is written in.
// The tests run with TZ=XYZ-5:30, a zone half an hour off the full hour.
#include <gtest/gtest.h>

#include "app/journal/JournalText.h"

namespace {

tessel::RegisterRow Row(std::string holds, bool live) {
    tessel::RegisterRow row;
    row.Time = "2026-12-16T03:00:00.000Z";
    row.Workstation = "desk, front; \"A\"";
    row.User = "anna";
    row.Entry.Kind = tessel::kRecordWorkingCard;
    row.Entry.Uid = "04.11.22.33.44.55.66";
    row.Entry.Facility = -1;
    row.Entry.Code = 65535;
    row.Entry.Cell = 7;
    row.Entry.Mode = 2;
    row.Entry.Outcome = tessel::kOutcomeFailed;
    row.Entry.CardHolds = std::move(holds);
    row.Live = live;
    return row;
}

TEST(JournalText, CsvStartsWithAByteOrderMarkAndQuotesWhatMustBeQuoted) {
    const struct {
        char Separator;
        const char* Workstation;  // as the line must hold it
    } cases[] = {
        {',', "\"desk, front; \"\"A\"\"\""},
        {';', "\"desk, front; \"\"A\"\"\""},
    };
    for (const auto& c : cases) {
        const QString sep(c.Separator);
        const QByteArray csv =
            JournalCsv({Row("блок 8: новый номер\r\nили прежний", true)}, QChar(c.Separator));
        ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << c.Separator;
        const QString text = QString::fromUtf8(csv.mid(3));
        const QString header =
            QStringList{"Время",      "Время (UTC)", "Вид",      "UID",           "Фасилити",
                        "Код",        "Ячейка",      "Режим",    "Уровень",       "Исход",
                        "Держит код", "Удалена",     "На карте", "Рабочее место", "Пользователь"}
                .join(sep) +
            "\r\n";
        ASSERT_EQ(text.left(header.size()), header) << c.Separator;
        const QString line = QStringList{"2026-12-16 08:30:00.000 +05:30",
                                         "2026-12-16T03:00:00.000Z",
                                         "рабочая карта",
                                         "04.11.22.33.44.55.66",
                                         "-1",
                                         "65535",
                                         "7",
                                         "2",
                                         "",
                                         "ошибка",
                                         "да",
                                         "",
                                         "\"блок 8: новый номер\r\nили прежний\"",
                                         c.Workstation,
                                         "anna"}
                                 .join(sep) +
                             "\r\n";
        EXPECT_EQ(text.mid(header.size()), line) << c.Separator;
        EXPECT_EQ(JournalCsv({}, QChar(c.Separator)), "\xEF\xBB\xBF" + header.toUtf8());
    }
}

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

TEST(JournalText, TimesAreLocalWithTheirOffset) {
    const struct {
        const char* Stored;
        const char* Shown;
    } cases[] = {
        {"2026-12-16T03:00:00.000Z", "2026-12-16 08:30:00.000 +05:30"},
        {"2026-12-31T20:15:42.007Z", "2027-01-01 01:45:42.007 +05:30"},
        {"", ""},
        {"not a time", "not a time"},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalTimeText(c.Stored), QString(c.Shown)) << c.Stored;
}

TEST(JournalText, EveryKindAndOutcomeHasALabelAndRowsWithoutACodeHoldNone) {
    for (const std::string& kind : JournalKinds())
        EXPECT_NE(JournalKindLabel(kind), QString::fromStdString(kind)) << kind;
    EXPECT_EQ(JournalKindLabel("future-kind"), QString("future-kind"));
    EXPECT_EQ(JournalKindLabel(tessel::kRecordPersonalisation), QString("персонализация"));

    const struct {
        const char* Outcome;
        const char* Label;
    } outcomes[] = {
        {tessel::kOutcomeWritten, "записана"},      {tessel::kOutcomeFailed, "ошибка"},
        {tessel::kOutcomeReserved, "записывается"}, {tessel::kOutcomeUnknown, "исход неизвестен"},
        {"future-outcome", "future-outcome"},
    };
    const qsizetype outcomeColumn = JournalColumns().indexOf("Исход");
    for (const auto& o : outcomes) {
        tessel::RegisterRow row = Row("", false);
        row.Entry.Outcome = o.Outcome;
        EXPECT_EQ(JournalFields(row)[outcomeColumn], QString(o.Label)) << o.Outcome;
    }

    tessel::RegisterRow uidCard = Row("", true);
    uidCard.Entry.Kind = tessel::kRecordUidCard;
    uidCard.Entry.Facility.reset();
    uidCard.Entry.Code.reset();
    const QStringList fields = JournalFields(uidCard);
    ASSERT_EQ(fields.size(), JournalColumns().size());
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(fields[4], "");
    EXPECT_EQ(fields[JournalColumns().indexOf("Держит код")], "") << "a UID card holds no code";
}

}  // namespace
