#pragma once

#include <QString>
#include <QWidget>

class QTextEdit;

// The tab "Помощь": the help page, read once from an RTF file.
class HelpTab : public QWidget {
    Q_OBJECT

  public:
    // A file that is missing or not RTF leaves the page saying "Not found HELP.rtf".
    explicit HelpTab(const QString& helpFile, QWidget* parent = nullptr);

  private:
    void Load(const QString& helpFile);

    QTextEdit* helpText_;
};
