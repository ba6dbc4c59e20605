#include "app/text/OperationTexts.h"

#include <QCoreApplication>

#include "app/TesselApplication.h"

tessel::TextLanguage WindowLanguage() {
    const auto* application = qobject_cast<const TesselApplication*>(QCoreApplication::instance());
    return application ? application->Language() : tessel::TextLanguage::Russian;
}

QString TranslatedText(const tessel::OperatorText& text) {
    return QString::fromStdString(tessel::RenderText(text, WindowLanguage()));
}
