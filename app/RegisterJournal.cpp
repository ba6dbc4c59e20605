#include "app/RegisterJournal.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>

#include "app/JournalText.h"
#include "app/OperationTexts.h"

namespace {

// The tab shows the newest rows only; the export takes them all.
constexpr size_t kShownRows = 1000;
constexpr size_t kCardHoldsColumn = 10;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A filter's caption: the label a screen reader names the field by, and the field's focus target.
QLabel* Caption(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    field->setAccessibleName(text.chopped(1));
    return label;
}

}  // namespace

RegisterJournal::RegisterJournal(tessel::CardRegister* cards, QWidget* parent)
    : QWidget(parent), cards_(cards) {
    setObjectName("JournalTab");
    uid_ = new QLineEdit;
    uid_->setObjectName("JournalUid");
    facility_ = new QLineEdit;
    facility_->setObjectName("JournalFacility");
    facility_->setValidator(new QIntValidator(facility_));
    code_ = new QLineEdit;
    code_->setObjectName("JournalCode");
    code_->setValidator(new QIntValidator(0, 65535, code_));
    kind_ = new QComboBox;
    kind_->setObjectName("JournalKind");
    kind_->addItem(tr("все"), QString());
    for (const std::string& kind : tessel::JournalKinds())
        kind_->addItem(Text(tessel::KindLabel(kind)), Text(kind));

    auto* show = new QPushButton(tr("Показать"));
    show->setObjectName("JournalShow");
    auto* exportCsv = new QPushButton(tr("Экспорт CSV..."));
    exportCsv->setObjectName("JournalExport");
    markLost_ = new QPushButton(tr("Карта утеряна"));
    markLost_->setObjectName("JournalMarkLost");
    markLost_->setToolTip(tr("Отметить выбранную карту удалённой: её код больше не занят"));

    table_ = new QTableWidget;
    table_->setObjectName("JournalTable");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setVisible(false);
    QStringList headers;
    for (const std::string& column : tessel::JournalColumns()) headers << Text(column);
    table_->setColumnCount(headers.size());
    table_->setHorizontalHeaderLabels(headers);
    summary_ = new QLabel;
    summary_->setObjectName("JournalSummary");
    table_->setAccessibleName(tr("Журнал"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(Caption("UID:", uid_), 0, 0);
    layout->addWidget(uid_, 0, 1);
    layout->addWidget(Caption(tr("Фасилити:"), facility_), 0, 2);
    layout->addWidget(facility_, 0, 3);
    layout->addWidget(Caption(tr("Код:"), code_), 1, 0);
    layout->addWidget(code_, 1, 1);
    layout->addWidget(Caption(tr("Вид:"), kind_), 1, 2);
    layout->addWidget(kind_, 1, 3);
    layout->addWidget(show, 2, 0);
    layout->addWidget(exportCsv, 2, 1);
    layout->addWidget(markLost_, 2, 3);
    layout->addWidget(table_, 3, 0, 1, 4);
    layout->addWidget(summary_, 4, 0, 1, 4);

    connect(show, &QPushButton::clicked, this, &RegisterJournal::Refresh);
    for (QLineEdit* edit : {uid_, facility_, code_})
        connect(edit, &QLineEdit::returnPressed, this, &RegisterJournal::Refresh);
    connect(kind_, &QComboBox::activated, this, &RegisterJournal::Refresh);
    connect(exportCsv, &QPushButton::clicked, this, &RegisterJournal::ExportClicked);
    connect(markLost_, &QPushButton::clicked, this, &RegisterJournal::MarkLostClicked);
}

tessel::RegisterFilter RegisterJournal::Filter() const {
    tessel::RegisterFilter filter;
    filter.Uid = uid_->text().trimmed().toStdString();
    bool ok = false;
    if (const int facility = facility_->text().toInt(&ok); ok) filter.Facility = facility;
    if (const int code = code_->text().toInt(&ok); ok) filter.Code = code;
    filter.Kind = kind_->currentData().toString().toStdString();
    return filter;
}

void RegisterJournal::Refresh() {
    table_->setRowCount(0);
    if (!cards_) return;
    if (!cards_->EnsureOpen()) {
        summary_->setText(tr("Реестр карт недоступен: %1").arg(Text(cards_->Problem())));
        return;
    }
    tessel::RegisterFilter filter = Filter();
    filter.Limit = kShownRows;
    const std::vector<tessel::RegisterRow> rows = cards_->Rows(filter);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> fields = tessel::JournalFields(rows[r]);
        for (size_t c = 0; c < fields.size(); ++c) {
            // What a failed card holds is written as the operations write their texts.
            auto* item = new QTableWidgetItem(
                c == kCardHoldsColumn ? TranslateOperationText(fields[c]) : Text(fields[c]));
            item->setData(Qt::UserRole, Text(rows[r].Entry.Uid));
            table_->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    table_->resizeColumnsToContents();
    summary_->setText(rows.size() < kShownRows
                          ? tr("Записей: %1").arg(rows.size())
                          : tr("Показаны последние %1 записей").arg(kShownRows));
}

bool RegisterJournal::ExportCsv(const QString& path) {
    if (!cards_ || !cards_->EnsureOpen()) return false;
    const std::string csv = tessel::JournalCsv(cards_->Rows(Filter()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(csv.data(), static_cast<qint64>(csv.size()));
    return file.commit();
}

void RegisterJournal::ExportClicked() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Экспорт журнала"), "journal.csv", "CSV (*.csv)");
    if (path.isEmpty()) return;
    if (!ExportCsv(path))
        QMessageBox::critical(this, windowTitle(), tr("Не удалось записать %1").arg(path));
}

void RegisterJournal::MarkLostClicked() {
    if (locked_ || !cards_) return;
    const QTableWidgetItem* item = table_->currentItem();
    if (!item) return;
    const QString uid = item->data(Qt::UserRole).toString();
    const auto answer = QMessageBox::warning(
        this, windowTitle(), tr("Карта UID %1 утеряна? Её код больше не будет занят.").arg(uid),
        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
    cards_->MarkRemoved(uid.toStdString(), {tessel::kRecordWorkingCard, tessel::kRecordUidCard,
                                            tessel::kRecordSystemReaderCard});
    Refresh();
}

void RegisterJournal::SetLocked(bool locked) {
    locked_ = locked;
    markLost_->setEnabled(!locked);
}
