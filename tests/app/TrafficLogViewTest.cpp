#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "app/tabs/TrafficLogView.h"

namespace {

QPoint Middle(const TrafficLogView& view, int line) {
    return view.LineRect(line).center();
}

}  // namespace

class TrafficLogViewTest : public QObject {
    Q_OBJECT

  private slots:
    void linesReadBackAsAppended_data() {
        QTest::addColumn<QStringList>("appended");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("plain and Cyrillic")
            << QStringList{"TX 00: ", "Карты Mifare Plus", "RX 00: 9A"}
            << QStringList{"TX 00: ", "Карты Mifare Plus", "RX 00: 9A"};
        QTest::newRow("empty lines kept") << QStringList{"", "a", ""} << QStringList{"", "a", ""};
        QTest::newRow("a break makes two lines")
            << QStringList{"один\nдва", "три"} << QStringList{"один", "два", "три"};
    }

    void linesReadBackAsAppended() {
        QFETCH(QStringList, appended);
        QFETCH(QStringList, lines);
        TrafficLogView view;
        for (const QString& line : appended) view.AppendLine(line);
        QCOMPARE(view.Lines(), lines);
        QCOMPARE(view.LineCount(), lines.size());
        QCOMPARE(view.LineAt(lines.size() - 1), lines.back());
        QCOMPARE(view.LineAt(lines.size()), QString());
        QCOMPARE(view.LineAt(-1), QString());
    }

    void followsTheEndOnlyWhileAtTheBottom() {
        TrafficLogView view;
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QScrollBar* bar = view.verticalScrollBar();

        for (int i = 0; i < 100; ++i) view.AppendLine(QString("line %1").arg(i));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(view.LineRect(99).bottom() < view.viewport()->height());

        // The operator scrolled up: new lines leave their place alone.
        bar->setValue(10);
        view.AppendLine("while reading");
        QCOMPARE(bar->value(), 10);
        QVERIFY(bar->maximum() > 10);

        bar->setValue(bar->maximum());
        view.AppendLine("last");
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(view.LineAt(view.LineCount() - 1), QString("last"));
    }

    // A line wider than the view can be scrolled to sideways, whatever its characters; short
    // lines need no scrolling.
    void wideLinesScrollSideways() {
        for (const QString& wideLine : {"RX 00: " + QString("54 ").repeated(40),
                                        "Карта UID " + QString("Ошибка записи ").repeated(8)}) {
            TrafficLogView view;
            view.resize(300, 120);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QScrollBar* sideways = view.horizontalScrollBar();

            view.AppendLine("RX 00: 00");
            QCOMPARE(sideways->maximum(), 0);

            view.AppendLine(wideLine);
            QVERIFY(sideways->maximum() > 0);
            const int wide = view.fontMetrics().horizontalAdvance(view.LineAt(1));
            QVERIFY2(sideways->maximum() + view.viewport()->width() >= wide, qPrintable(wideLine));
            QCOMPARE(sideways->value(), 0);
        }
    }

    void selectedLinesAreCopied() {
        TrafficLogView view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < 6; ++i) view.AppendLine(QString("строка %1").arg(i));
        QWidget* area = view.viewport();
        QClipboard* clipboard = QApplication::clipboard();

        clipboard->setText("before");
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString("before"));

        QTest::mouseClick(area, Qt::LeftButton, {}, Middle(view, 3));
        QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, Middle(view, 1));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString("строка 1\nстрока 2\nстрока 3"));

        QTest::mousePress(area, Qt::LeftButton, {}, Middle(view, 4));
        QMouseEvent drag(QEvent::MouseMove, Middle(view, 5), area->mapToGlobal(Middle(view, 5)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &drag);
        QTest::mouseRelease(area, Qt::LeftButton, {}, Middle(view, 5));
        QCOMPARE(view.SelectedText(), QString("строка 4\nстрока 5"));

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), view.Lines().join('\n'));
    }
};

QTEST_MAIN(TrafficLogViewTest)
#include "TrafficLogViewTest.moc"
