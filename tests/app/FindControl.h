#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QTabWidget>
#include <QWidget>

namespace tessel::test {

// A control found by what the operator reads or a screen reader says: a button's or label's
// text, or a field's accessible name (its caption without the colon), within the group of that
// title when one is given. Null, with a warning, when there is none.
template <class W = QWidget>
W* FindControl(QWidget* window, const QString& name, const QString& groupTitle = {}) {
    QWidget* scope = window;
    if (!groupTitle.isEmpty()) {
        scope = nullptr;
        for (QGroupBox* group : window->findChildren<QGroupBox*>())
            if (group->title() == groupTitle) scope = group;
    }
    if (scope) {
        for (W* control : scope->template findChildren<W*>()) {
            QString text;
            if (const auto* button = qobject_cast<const QAbstractButton*>(control))
                text = button->text();
            if (const auto* label = qobject_cast<const QLabel*>(control)) text = label->text();
            if (text == name || control->accessibleName() == name) return control;
        }
    }
    qWarning("no control \"%s\" in \"%s\"", qPrintable(name), qPrintable(groupTitle));
    return nullptr;
}

// The tab widget holding the tab of this caption, hidden or not. Null, with a warning, when
// there is none.
inline QTabWidget* FindTabs(QWidget* window, const QString& caption) {
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption) return tabs;
    }
    qWarning("no tab \"%s\"", qPrintable(caption));
    return nullptr;
}

// The page of the tab of this caption.
inline QWidget* FindTab(QWidget* window, const QString& caption) {
    QTabWidget* tabs = FindTabs(window, caption);
    if (!tabs) return nullptr;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption) return tabs->widget(i);
    return nullptr;
}

}  // namespace tessel::test
