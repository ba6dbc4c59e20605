#pragma once

#include <QObject>

class QComboBox;
class QLineEdit;

// The key filter on everything the operator puts into the key list: typed characters, pasted
// text (keyboard, middle button), dropped text and input-method text. Text set by the program
// or by choosing a preset is not filtered.
class KeyTextFilter : public QObject {
    Q_OBJECT

  public:
    // Watches the list, where key presses arrive, and its line edit, where the mouse pastes.
    explicit KeyTextFilter(QComboBox* keyList);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Inserts what is left of text after the filter; true when anything was dropped or changed.
    bool InsertFiltered(const QString& text);

    QLineEdit* edit_;
};
