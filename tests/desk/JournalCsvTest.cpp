// The exported journal's bytes. The tests run with TZ=XYZ-5:30, a zone half an hour off the full
// hour.
#include <gtest/gtest.h>

#include "desk/JournalCsv.h"
#include "desk/JournalText.h"
#include "station/OperatorTextEncoding.h"

namespace tessel {
namespace {

RegisterRow Row(std::string holds, bool live) {
    RegisterRow row;
    row.Time = "2026-12-16T03:00:00.000Z";
    row.Workstation = "desk, front; \"A\"";
    row.User = "anna";
    row.Entry.Kind = kRecordWorkingCard;
    row.Entry.Uid = "04.11.22.33.44.55.66";
    row.Entry.Facility = -1;
    row.Entry.Code = 65535;
    row.Entry.Cell = 7;
    row.Entry.Mode = 2;
    row.Entry.Outcome = kOutcomeFailed;
    row.Entry.CardHolds = std::move(holds);
    row.Live = live;
    return row;
}

std::string Joined(const std::vector<std::string>& fields, char separator) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i > 0 ? std::string(1, separator) : "") + fields[i];
    return line + "\r\n";
}

TEST(JournalCsv, StartsWithAByteOrderMarkAndQuotesWhatMustBeQuoted) {
    for (const char separator : {',', ';'}) {
        SCOPED_TRACE(separator);
        const std::string csv = JournalCsv({Row("блок 8: новый номер\r\nили прежний", true)},
                                           separator, TextLanguage::Russian);
        const std::string header = Joined(
            {"Время", "Время (UTC)", "Вид", "UID", "Фасилити", "Код", "Ячейка", "Режим", "Уровень",
             "Исход", "Держит код", "Удалена", "На карте", "Рабочее место", "Пользователь"},
            separator);
        const std::string line =
            Joined({"2026-12-16 08:30:00.000 +05:30", "2026-12-16T03:00:00.000Z", "рабочая карта",
                    "04.11.22.33.44.55.66", "-1", "65535", "7", "2", "", "ошибка", "да", "",
                    "\"блок 8: новый номер\r\nили прежний\"", "\"desk, front; \"\"A\"\"\"", "anna"},
                   separator);
        EXPECT_EQ(csv, "\xEF\xBB\xBF" + header + line);
        EXPECT_EQ(JournalCsv({}, separator, TextLanguage::Russian), "\xEF\xBB\xBF" + header);
    }
    const std::string english =
        JournalCsv({Row(EncodeOperatorText({TextId::HoldsBlockOrZeros, {"8"}}), false)}, ',',
                   TextLanguage::English);
    EXPECT_EQ(english.substr(3, english.find("\r\n") - 3),
              "Time,Time (UTC),Kind,UID,Facility,Code,Cell,Mode,Level,Outcome,Holds its code,"
              "Removed,On the card,Workstation,User");
    EXPECT_NE(english.find(",working card,04.11.22.33.44.55.66,-1,65535,7,2,,failed,,,block 8: "
                           "former content or zeros,"),
              std::string::npos)
        << english;
}

// A text a spreadsheet would take for a formula goes behind an apostrophe inside its quotes;
// any other text, and the numbers the journal writes, stay as they are.
TEST(JournalCsv, TextsThatLookLikeFormulasAreWrittenAsText) {
    const struct {
        const char* Field;
        const char* Written;
    } cases[] = {
        {"=HYPERLINK(\"http://127.0.0.1:9/\";\"Открыть\")",
         "\"'=HYPERLINK(\"\"http://127.0.0.1:9/\"\";\"\"Открыть\"\")\""},
        {"@SUM(1+1)*cmd|' /C calc'!A0", "\"'@SUM(1+1)*cmd|' /C calc'!A0\""},
        {"+1+cmd|' /C calc'!A0", "\"'+1+cmd|' /C calc'!A0\""},
        {"-2+3", "\"'-2+3\""},
        {"-1", "\"'-1\""},
        {"\t=1+1", "\"'\t=1+1\""},
        {"\r=1+1", "\"'\r=1+1\""},
        {"=", "\"'=\""},
        // Anywhere but at the start, and an apostrophe already there: ordinary text.
        {"desk=1", "desk=1"},
        {"04.11.22.33.44.55.66", "04.11.22.33.44.55.66"},
        {"'=1", "'=1"},
        {" =1", " =1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        RegisterRow row = Row("", false);
        row.Time = c.Field;
        row.Entry.Uid = c.Field;
        row.Entry.CardHolds = c.Field;
        row.Entry.Kind = c.Field;
        row.Entry.Outcome = c.Field;
        row.Workstation = c.Field;
        row.User = c.Field;
        row.Entry.Facility = -5;
        const std::string csv = JournalCsv({row}, ';', TextLanguage::Russian);
        const std::string line = csv.substr(csv.find("\r\n") + 2);
        const std::string w = c.Written;
        // Every text column holds the field; the facility, a number of the journal's, stays -5.
        EXPECT_EQ(line, Joined({w, w, w, w, "-5", "65535", "7", "2", "", w, "", "", w, w, w}, ';'));
    }
}

TEST(JournalCsv, SeparatorIsTheOneTheDecimalSeparatorLeaves) {
    EXPECT_EQ(CsvSeparator(","), ';');
    EXPECT_EQ(CsvSeparator("."), ',');
    EXPECT_EQ(CsvSeparator("٫"), ',');
}

}  // namespace
}  // namespace tessel
