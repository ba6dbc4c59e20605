#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A message whose details may run to hundreds of lines: the heading as in any message box, the
// details wrapped in a scrollable field of bounded size, and OK.
void ShowLongMessage(QWidget* parent, QMessageBox::Icon icon, const QString& heading,
                     const QString& details);
