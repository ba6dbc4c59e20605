#pragma once

#include <QWidget>

// The second window: created hidden, never shown, with no behaviour of its own.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
};
