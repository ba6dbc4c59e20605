/*
 * Stacks two buttons over a traffic log and passes their clicks on as signals of the tab. The log
 * only gets its first line here; other code writes to it through the accessor.
 */
#include "app/tabs/PersonalisationTab.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/tabs/MadeControls.h"
#include "app/tabs/TrafficLogView.h"

namespace {

// In pixels. The stretch above the log takes up spare height, so the log keeps this size at the
// bottom.
constexpr int kLogHeight = 250;

}  // namespace

PersonalisationTab::PersonalisationTab(QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet0");
    auto* group = Group("GroupBox1", tr(" Перевод карт из транспортной в рабочую конфигурацию "));
    personaliseToLevel3Button_ = Button("Button8", tr("Перевести карту в рабочую конфигурацию"));
    personaliseToLevel1Button_ = Button("Button12", "Button12");
    // Hidden explicitly, so showing the tab does not reveal it. It remains in the layout and
    // connected.
    personaliseToLevel1Button_->setVisible(false);
    trafficLog_ = Named(new TrafficLogView, "Memo2");
    trafficLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    trafficLog_->setFixedHeight(kLogHeight);
    trafficLog_->AppendLine(tr("Карты Mifare Plus поставляются в специальной конфигурации"));

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(personaliseToLevel3Button_, 0, Qt::AlignLeft);
    layout->addWidget(personaliseToLevel1Button_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(trafficLog_);
    auto* tabLayout = new QVBoxLayout(this);
    tabLayout->addWidget(group);

    connect(personaliseToLevel3Button_, &QPushButton::clicked, this,
            &PersonalisationTab::PersonaliseToLevel3Pressed);
    connect(personaliseToLevel1Button_, &QPushButton::clicked, this,
            &PersonalisationTab::PersonaliseToLevel1Pressed);
}

// The hidden button is included, so disabling the list covers both operations.
QList<QWidget*> PersonalisationTab::OperationButtons() const {
    return {personaliseToLevel3Button_, personaliseToLevel1Button_};
}
