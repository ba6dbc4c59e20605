/*
 * Puts one button above a text box and turns a click into the tab's own signal, so that the code
 * running the test connects to the tab and writes its result through the report pointer.
 */
#include "app/tabs/CardTestTab.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/tabs/MadeControls.h"

CardTestTab::CardTestTab(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet3");
    auto* group = Group("GroupBox11", tr("Тест карты"));
    testCardButton_ = Button("Button7", tr("Прочесть карту"));
    // The report starts with the text it has always started with.
    report_ = Named(new QPlainTextEdit("Memo1"), "Memo1");
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(testCardButton_, 0, Qt::AlignLeft);
    // The stretch factor of 1 gives the report the height that the button leaves.
    layout->addWidget(report_, 1);
    auto* tabLayout = new QVBoxLayout(this);
    tabLayout->addWidget(group);

    connect(testCardButton_, &QPushButton::clicked, this, &CardTestTab::TestCardPressed);
}

QWidget* CardTestTab::TestButton() const {
    return testCardButton_;
}
