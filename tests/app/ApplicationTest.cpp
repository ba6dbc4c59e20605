// The application object as the program makes it: its icon.
#include <QIcon>
#include <QTest>
#include <QWidget>

#include "app/TesselApplication.h"

class ApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    void windowsShowTheProgramIcon() {
        QWidget window;
        const QIcon icon = window.windowIcon();
        QVERIFY(!icon.isNull());
        // Drawn, not only named: the SVG must reach pixels for the window manager.
        const QImage image = icon.pixmap(QSize(48, 48)).toImage();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(48, 48));
        QVERIFY(image.pixelColor(24, 4).alpha() > 0);
    }
};

int main(int argc, char** argv) {
    TesselApplication application(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ApplicationTest.moc"
