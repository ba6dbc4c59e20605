#include "app/tabs/TrafficLogAccessible.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>

#include "app/tabs/TrafficLogView.h"

namespace {

class TrafficLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit TrafficLogAccessible(TrafficLogView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return text(0, characterCount());
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface: offsets count UTF-16 characters of the lines joined by breaks.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        int first = 0;
        int last = 0;
        if (selectionIndex != 0 || !View()->SelectedLines(first, last)) return;
        *startOffset = View()->LineStartOffset(first);
        *endOffset = LineEnd(last);
    }
    int selectionCount() const override {
        int first = 0;
        int last = 0;
        return View()->SelectedLines(first, last) ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) View()->ClearSelection();
    }
    // The log selects whole lines: every line the range touches.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0 || View()->LineCount() == 0) return;
        const int last = std::max(startOffset, endOffset - 1);
        View()->SelectLines(View()->LineAtOffset(startOffset), View()->LineAtOffset(last));
    }
    int cursorPosition() const override {
        int first = 0;
        int last = 0;
        return View()->SelectedLines(first, last) ? View()->LineStartOffset(last) : 0;
    }
    void setCursorPosition(int position) override {
        const int line = View()->LineAtOffset(position);
        if (line >= 0) View()->SelectLines(line, line);
    }
    QString text(int startOffset, int endOffset) const override {
        const int count = characterCount();
        startOffset = std::clamp(startOffset, 0, count);
        endOffset = std::clamp(endOffset, startOffset, count);
        if (startOffset == endOffset) return {};
        const int first = View()->LineAtOffset(startOffset);
        const int last = View()->LineAtOffset(endOffset - 1);
        QString joined;
        for (int i = first; i <= last; ++i) {
            if (i > first) joined += QLatin1Char('\n');
            joined += View()->LineAt(i);
        }
        const int base = View()->LineStartOffset(first);
        return joined.mid(startOffset - base, endOffset - startOffset);
    }
    int characterCount() const override { return View()->CharacterCount(); }
    QRect characterRect(int offset) const override {
        const int line = View()->LineAtOffset(offset);
        if (line < 0) return {};
        const QString before = View()->LineAt(line).left(offset - View()->LineStartOffset(line));
        const QFontMetrics metrics = View()->fontMetrics();
        QRect rect = View()->LineRect(line);
        rect.setLeft(rect.left() + 4 + metrics.horizontalAdvance(before) -
                     View()->horizontalScrollBar()->value());
        rect.setWidth(std::max(1, metrics.averageCharWidth()));
        return QRect(View()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        for (int i = View()->verticalScrollBar()->value(); i < View()->LineCount(); ++i) {
            const QRect rect = View()->LineRect(i);
            if (rect.top() > local.y()) break;
            if (rect.contains(local)) return View()->LineStartOffset(i);
        }
        return -1;
    }
    void scrollToSubstring(int startIndex, int /*endIndex*/) override {
        const int line = View()->LineAtOffset(startIndex);
        if (line >= 0) View()->verticalScrollBar()->setValue(line);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }

  private:
    TrafficLogView* View() const { return static_cast<TrafficLogView*>(widget()); }
    int LineEnd(int line) const {
        return View()->LineStartOffset(line) + static_cast<int>(View()->LineAt(line).size());
    }
};

QAccessibleInterface* TrafficLogFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TrafficLogView") && object && object->isWidgetType())
        return new TrafficLogAccessible(static_cast<TrafficLogView*>(object));
    return nullptr;
}

}  // namespace

void InstallTrafficLogAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(TrafficLogFactory);
        return true;
    }();
    (void)installed;
}
