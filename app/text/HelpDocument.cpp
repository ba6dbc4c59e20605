/*
 * Rebuilds a Qt text document from the paragraphs and runs read from RTF: one block per paragraph,
 * and in it one insertion per run with that run's character format.
 */
#include "app/text/HelpDocument.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

Qt::Alignment ToQt(tessel::RtfAlignment alignment) {
    switch (alignment) {
        case tessel::RtfAlignment::Centre:
            return Qt::AlignHCenter;
        case tessel::RtfAlignment::Right:
            return Qt::AlignRight;
        case tessel::RtfAlignment::Justify:
            return Qt::AlignJustify;
        case tessel::RtfAlignment::Left:
            break;
    }
    return Qt::AlignLeft;
}

QTextCharFormat ToQt(const tessel::RtfRun& run) {
    QTextCharFormat format;
    format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.Italic);
    format.setFontUnderline(run.Underline);
    // Divided by 2.0 so that odd sizes keep their half: 21 half points become 10.5 points.
    format.setFontPointSize(run.HalfPoints / 2.0);
    // Without a colour the foreground stays unset, and the text takes the widget's own text
    // colour.
    if (run.Color) format.setForeground(QColor(run.Color->Red, run.Color->Green, run.Color->Blue));
    return format;
}

}  // namespace

void FillTextDocument(QTextDocument& target, const tessel::RtfDocument& source) {
    target.clear();
    QTextCursor cursor(&target);
    bool first = true;
    for (const tessel::RtfParagraph& paragraph : source.Paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(ToQt(paragraph.Alignment));
        // A cleared document still holds one empty block. The first paragraph takes it over;
        // inserting a block here too would leave an empty line at the top.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const tessel::RtfRun& run : paragraph.Runs)
            cursor.insertText(QString::fromStdString(run.Text), ToQt(run));
    }
}
