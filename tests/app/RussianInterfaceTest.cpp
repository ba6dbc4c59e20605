// The application object on a Russian desktop: the window's texts as written, and Qt's own
// dialogs in Russian too, from Qt's translations.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/TesselApplication.h"
#include "app/journal/JournalText.h"

class RussianInterfaceTest : public QObject {
    Q_OBJECT

  private slots:
    void qtsOwnDialogsSpeakRussian() {
        QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Отмена"));

        QFileDialog dialog(nullptr, "", "", "CSV (*.csv)");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
        QCOMPARE(buttons->button(QDialogButtonBox::Save)->text().remove('&'), QString("Сохранить"));
    }

    void journalSpeaksAsWritten() {
        QCOMPARE(JournalColumns().first(), QString("Время"));
        QCOMPARE(JournalKindLabel(tessel::kRecordPersonalisation), QString("персонализация"));
    }
};

int main(int argc, char** argv) {
    // The desktop's language, as the program reads it when it starts.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TesselApplication application(argc, argv);
    RussianInterfaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RussianInterfaceTest.moc"
