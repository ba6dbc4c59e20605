#include <gtest/gtest.h>

#include "app/JournalText.h"

namespace tessel {
namespace {

RegisterRow Row(std::string holds, bool live) {
    RegisterRow row;
    row.Time = "2026-12-16T03:00:00.000Z";
    row.Workstation = "desk, front";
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

TEST(JournalText, CsvHasAHeaderAndQuotesWhatMustBeQuoted) {
    const std::string csv = JournalCsv({Row("блок 8: \"новый\" номер,\r\nили прежний", true)});
    const std::string header =
        "Время (UTC),Вид,UID,Фасилити,Код,Ячейка,Режим,Исход,Держит код,Удалена,На карте,"
        "Рабочее место,Пользователь\r\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    EXPECT_EQ(csv.substr(header.size()),
              "2026-12-16T03:00:00.000Z,рабочая карта,04.11.22.33.44.55.66,-1,65535,7,2,ошибка,да,,"
              "\"блок 8: \"\"новый\"\" номер,\r\nили прежний\",\"desk, front\",anna\r\n");
    EXPECT_EQ(JournalCsv({}), header);
}

TEST(JournalText, EveryKindHasALabelAndRowsWithoutACodeHoldNone) {
    for (const std::string& kind : JournalKinds()) EXPECT_NE(KindLabel(kind), kind) << kind;
    EXPECT_EQ(KindLabel("future-kind"), "future-kind");

    RegisterRow uidCard = Row("", true);
    uidCard.Entry.Kind = kRecordUidCard;
    uidCard.Entry.Facility.reset();
    uidCard.Entry.Code.reset();
    const auto fields = JournalFields(uidCard);
    ASSERT_EQ(fields.size(), JournalColumns().size());
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(fields[4], "");
    EXPECT_EQ(fields[8], "") << "a UID card holds no code";
}

}  // namespace
}  // namespace tessel
