#include "app/DeskTexts.h"

#include <QCoreApplication>

QString TranslatedDeskText(const tessel::DeskText& text) {
    const QString pattern = QCoreApplication::translate("Desk", tessel::DeskTextPattern(text.Id));
    std::vector<QString> values;
    for (const std::string& value : text.Args) values.push_back(QString::fromStdString(value));
    // The values put in at once, so that a value that itself holds "%1" stays as it is.
    switch (values.size()) {
        case 0:
            return pattern;
        case 1:
            return pattern.arg(values[0]);
        case 2:
            return pattern.arg(values[0], values[1]);
        default:
            return pattern.arg(values[0], values[1], values[2]);
    }
}
