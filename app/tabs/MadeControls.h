#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>

// The window's controls as its tabs make them: each with the object name it has always had.

template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

inline QSpinBox* SpinEdit(const char* name, int minimum, int maximum) {
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(minimum, maximum);
    spin->setValue(0);
    return spin;
}

inline QPushButton* Button(const char* name, const QString& caption) {
    return Named(new QPushButton(caption), name);
}

inline QCheckBox* CheckBox(const char* name, const QString& caption) {
    return Named(new QCheckBox(caption), name);
}

inline QGroupBox* Group(const char* name, const QString& title) {
    return Named(new QGroupBox(title), name);
}

// A field's caption: the label a screen reader names the field by, and the field's focus target.
inline QLabel* Caption(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    QString name = text;
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    field->setAccessibleName(name);
    return label;
}

// Whether the widget's own flag is set, whatever its parents are.
inline bool OwnEnabled(const QWidget* widget) {
    return widget->isEnabledTo(widget->parentWidget());
}
