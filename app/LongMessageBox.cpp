#include "app/LongMessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Enough for a dozen lines of a usual width; more scrolls.
constexpr int kDetailsWidth = 520;
constexpr int kDetailsHeight = 200;

}  // namespace

void ShowLongMessage(QWidget* parent, QMessageBox::Icon icon, const QString& heading,
                     const QString& details) {
    QDialog box(parent);
    box.setObjectName("LongMessageBox");
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(QMessageBox::standardIcon(icon));
    auto* headingLabel = new QLabel(heading);
    headingLabel->setObjectName("Heading");
    headingLabel->setWordWrap(true);
    auto* field = new QPlainTextEdit(details);
    field->setObjectName("Details");
    field->setReadOnly(true);
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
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
