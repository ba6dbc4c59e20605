#pragma once

#include <QString>
#include <QWidget>

class QTextEdit;

// The tab "Помощь": the help page, read once from an RTF file in the given folder: HELP.rtf, or
// in the English window HELP.en.rtf when it is there.
class HelpTab : public QWidget {
    Q_OBJECT

  public:
    // A file that is missing or not RTF leaves the page saying "Not found HELP.rtf".
    explicit HelpTab(const QString& folder, QWidget* parent = nullptr);

  private:
    bool Load(const QString& helpFile);

    QTextEdit* helpText_;
};
