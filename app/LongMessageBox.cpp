#include "app/LongMessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace {

// Enough for a dozen lines of a usual width; more scrolls.
constexpr int kDetailsWidth = 520;
constexpr int kDetailsHeight = 200;

// The pixmap a message box shows for its icon, taken from the style as QMessageBox does.
QPixmap IconPixmap(const QWidget& box, QMessageBox::Icon icon) {
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (icon) {
        case QMessageBox::Warning:
            pixmap = QStyle::SP_MessageBoxWarning;
            break;
        case QMessageBox::Critical:
            pixmap = QStyle::SP_MessageBoxCritical;
            break;
        case QMessageBox::Question:
            pixmap = QStyle::SP_MessageBoxQuestion;
            break;
        case QMessageBox::NoIcon:
            return {};
        case QMessageBox::Information:
            break;
    }
    QStyle* style = box.style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    return style->standardIcon(pixmap, nullptr, &box).pixmap(size, size);
}

}  // namespace

void ShowLongMessage(QWidget* parent, QMessageBox::Icon icon, const QString& heading,
                     const QString& details) {
    QDialog box(parent);
    box.setObjectName("LongMessageBox");
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(IconPixmap(box, icon));
    auto* headingLabel = new QLabel(heading);
    headingLabel->setObjectName("Heading");
    headingLabel->setWordWrap(true);
    auto* field = new QPlainTextEdit(details);
    field->setObjectName("Details");
    field->setReadOnly(true);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field->setFixedSize(kDetailsWidth, kDetailsHeight);
    headingLabel->setBuddy(field);
    field->setAccessibleName(heading);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);

    auto* layout = new QGridLayout(&box);
    layout->addWidget(iconLabel, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(headingLabel, 0, 1);
    layout->addWidget(field, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}
