#include "app/Form1.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName("Memo2");
    memo->setReadOnly(true);
    memo->setEnabled(false);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    setVisible(false);
}
