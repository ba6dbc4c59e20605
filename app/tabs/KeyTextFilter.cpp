#include "app/tabs/KeyTextFilter.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

#include "app/KeyFilter.h"

namespace {

// The text with every character passed through the key filter; backspaces are keys, not text.
QString Filtered(const QString& text) {
    QString kept;
    for (uint c : text.toUcs4()) {
        const char32_t filtered = tessel::FilterKeyChar(static_cast<char32_t>(c));
        if (filtered != 0 && filtered != U'\b') kept += QChar(static_cast<char16_t>(filtered));
    }
    return kept;
}

// Whether the line edit would take the press as typed text: the rule of Qt's own text input,
// under which Ctrl+C carries "\x03" on X11 and Ctrl with a letter types nothing. Everything
// else is an editing key or a shortcut (select all, copy, cut, undo, redo) and passes untouched.
bool TypesText(const QKeyEvent& key) {
    const QString text = key.text();
    if (text.isEmpty()) return false;
    const Qt::KeyboardModifiers held = key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                                          Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return text.front().category() != QChar::Other_Control;
}

}  // namespace

KeyTextFilter::KeyTextFilter(QComboBox* keyList) : QObject(keyList), edit_(keyList->lineEdit()) {
    keyList->installEventFilter(this);
    edit_->installEventFilter(this);
}

bool KeyTextFilter::InsertFiltered(const QString& text) {
    const QString kept = Filtered(text);
    if (kept == text) return false;
    edit_->insert(kept);
    return true;
}

bool KeyTextFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Paste)) {
                edit_->insert(Filtered(QApplication::clipboard()->text()));
                return true;
            }
            if (!TypesText(*key)) return false;
            return InsertFiltered(key->text());
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (watched != edit_ || mouse->button() != Qt::MiddleButton) return false;
            const QClipboard* clipboard = QApplication::clipboard();
            if (!clipboard->supportsSelection()) return false;
            edit_->insert(Filtered(clipboard->text(QClipboard::Selection)));
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (watched != edit_ || !drop->mimeData()->hasText()) return false;
            edit_->setCursorPosition(edit_->cursorPositionAt(drop->position().toPoint()));
            edit_->insert(Filtered(drop->mimeData()->text()));
            drop->acceptProposedAction();
            return true;
        }
        case QEvent::InputMethod: {
            auto* input = static_cast<QInputMethodEvent*>(event);
            const QString kept = Filtered(input->commitString());
            if (kept == input->commitString()) return false;
            input->setCommitString(kept);
            return false;
        }
        default:
            return false;
    }
}
