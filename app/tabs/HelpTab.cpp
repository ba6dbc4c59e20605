#include "app/tabs/HelpTab.h"

#include <QFile>
#include <QTextEdit>
#include <QVBoxLayout>
#include <string_view>

#include "app/tabs/MadeControls.h"
#include "app/text/HelpDocument.h"
#include "app/text/OperationTexts.h"

namespace {

const char* const kNotFoundHelp = "Not found HELP.rtf";

}  // namespace

HelpTab::HelpTab(const QString& folder, QWidget* parent) : QWidget(parent) {
    setObjectName("TabSheet2");
    helpText_ = Named(new QTextEdit, "RichEdit1");
    helpText_->setReadOnly(true);
    helpText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    helpText_->setPlainText(kNotFoundHelp);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(helpText_);
    // An English page that is missing or broken still leaves the Russian one to show.
    if (WindowLanguage() == tessel::TextLanguage::English && Load(folder + "/HELP.en.rtf")) return;
    Load(folder + "/HELP.rtf");
}

bool HelpTab::Load(const QString& helpFile) {
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    const auto document =
        tessel::ReadRtf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!document) return false;
    FillTextDocument(*helpText_->document(), *document);
    helpText_->document()->setModified(false);
    helpText_->moveCursor(QTextCursor::Start);
    return true;
}
