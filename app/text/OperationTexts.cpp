#include "app/text/OperationTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <vector>

namespace {

const char* const kContext = "Operations";

struct Pattern {
    tessel::TextId Id;
    QRegularExpression Match;
};

// The texts with values, each as an expression that takes the values out again. Made on first
// use: only the journal needs them.
const std::vector<Pattern>& StoredPatterns() {
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> built;
        static const QRegularExpression value(R"(\\%[1-9])");
        // A reason after a closing ": " may hold blanks; every other value is one word.
        static const QRegularExpression reason(R"(:\\ \\%[1-9]$)");
        for (size_t i = 0; i < tessel::kTextIdCount; ++i) {
            const auto id = static_cast<tessel::TextId>(i);
            // escape() puts a backslash before every "%" as before any other sign.
            QString expression =
                QRegularExpression::escape(QString::fromUtf8(tessel::TextPattern(id)));
            if (!expression.contains(value)) continue;
            expression.replace(reason, R"(:\ (.+))");
            expression.replace(value, R"((\S+))");
            built.push_back(
                {id, QRegularExpression(QRegularExpression::anchoredPattern(expression))});
        }
        return built;
    }();
    return patterns;
}

// The values put in at once, so that a value that itself holds "%1" stays as it is.
QString WithValues(const QString& text, const std::vector<QString>& values) {
    switch (values.size()) {
        case 0:
            return text;
        case 1:
            return text.arg(values[0]);
        case 2:
            return text.arg(values[0], values[1]);
        case 3:
            return text.arg(values[0], values[1], values[2]);
        default:
            return text.arg(values[0], values[1], values[2], values[3]);
    }
}

}  // namespace

QString TranslatedText(const tessel::OperatorText& text) {
    std::vector<QString> values;
    for (const std::string& value : text.Args) values.push_back(QString::fromStdString(value));
    return WithValues(QCoreApplication::translate(kContext, tessel::TextPattern(text.Id)), values);
}

QString TranslateStoredText(const std::string& utf8) {
    // Most rows hold nothing: the patterns are made only for a row that holds a text.
    if (utf8.empty()) return {};
    const QString text = QString::fromStdString(utf8);
    for (const Pattern& pattern : StoredPatterns()) {
        const QRegularExpressionMatch match = pattern.Match.match(text);
        if (!match.hasMatch()) continue;
        std::vector<QString> values;
        for (int i = 1; i <= match.lastCapturedIndex(); ++i) values.push_back(match.captured(i));
        return WithValues(QCoreApplication::translate(kContext, tessel::TextPattern(pattern.Id)),
                          values);
    }
    return QCoreApplication::translate(kContext, utf8.c_str());
}
