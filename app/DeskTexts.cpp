#include "app/DeskTexts.h"

#include "app/text/OperationTexts.h"

QString TranslatedDeskText(const tessel::DeskText& text) {
    return QString::fromStdString(tessel::RenderDeskText(text, WindowLanguage()));
}
