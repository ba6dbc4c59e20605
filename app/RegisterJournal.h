#pragma once

#include <QWidget>

#include "issue/CardRegister.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The "Журнал" tab: the register as a table, with filters, CSV export and marking a lost card
// removed. Under the lock it only shows and exports.
class RegisterJournal : public QWidget {
    Q_OBJECT

  public:
    explicit RegisterJournal(tessel::CardRegister* cards, QWidget* parent = nullptr);

    // Reads the rows that the filters select, the newest first.
    void Refresh();
    // Writes every row that the filters select; false when the file cannot be written.
    bool ExportCsv(const QString& path);
    void SetLocked(bool locked);

  private:
    tessel::RegisterFilter Filter() const;
    void ExportClicked();
    void MarkLostClicked();

    tessel::CardRegister* cards_;
    QLineEdit* uid_;
    QLineEdit* facility_;
    QLineEdit* code_;
    QComboBox* kind_;
    QTableWidget* table_;
    QLabel* summary_;
    QPushButton* markLost_;
    bool locked_ = false;
};
