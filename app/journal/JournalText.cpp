#include "app/journal/JournalText.h"

#include <vector>

#include "app/text/OperationTexts.h"
#include "desk/JournalCsv.h"
#include "desk/JournalText.h"

namespace {

QStringList Texts(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) list.append(QString::fromStdString(text));
    return list;
}

}  // namespace

QStringList JournalColumns() {
    return Texts(tessel::JournalColumns(WindowLanguage()));
}

QStringList JournalFields(const tessel::RegisterRow& row) {
    return Texts(tessel::JournalFields(row, WindowLanguage()));
}

QString JournalKindLabel(const std::string& kind) {
    return QString::fromStdString(tessel::JournalKindLabel(kind, WindowLanguage()));
}

QString LostCardQuestion(const std::string& uid, const std::vector<tessel::RegisterRow>& held) {
    return QString::fromStdString(tessel::LostCardQuestion(uid, held, WindowLanguage()));
}

QChar CsvSeparator(const QLocale& locale) {
    return QChar::fromLatin1(tessel::CsvSeparator(locale.decimalPoint().toStdString()));
}
