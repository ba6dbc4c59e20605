#include "app/tabs/TrafficLogView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/tabs/TrafficLogAccessible.h"

namespace {

// The same space around the text as a plain text edit leaves.
constexpr int kMargin = 4;

}  // namespace

TrafficLogView::TrafficLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallTrafficLogAccessible();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MeasureAscii();
    UpdateScrollRange();
}

void TrafficLogView::AppendLine(const QString& line) {
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const int inserted = LineCount() == 0 ? 0 : CharacterCount();
    if (line.contains(QLatin1Char('\n'))) {
        for (const QString& part : line.split(QLatin1Char('\n'))) AppendPart(part);
    } else {
        AppendPart(line);
    }
    UpdateScrollRange();
    if (following) bar->setValue(bar->maximum());
    if (isVisible()) viewport()->update();
    if (QAccessible::isActive()) {
        const QString added = inserted == 0 ? line : QLatin1Char('\n') + line;
        QAccessibleTextInsertEvent event(this, inserted, added);
        QAccessible::updateAccessibility(&event);
    }
}

void TrafficLogView::AppendPart(const QString& part) {
    const QByteArray utf8 = part.toUtf8();
    offsets_.push_back(LineCount() == 0 ? 0 : characters_ + 1);
    characters_ = offsets_.back() + static_cast<int>(part.size());
    starts_.push_back(text_.size());
    text_.append(utf8.constData(), static_cast<size_t>(utf8.size()));
    widest_ = std::max(widest_, LineWidth(part));
}

// Shaping every line only to size the scroll bar cost more than the rest of the log together;
// the lines are almost all ASCII, whose widths add up from a table.
int TrafficLogView::LineWidth(const QString& line) const {
    int width = 0;
    for (const QChar c : line) {
        if (c.unicode() >= asciiAdvance_.size()) return fontMetrics().horizontalAdvance(line);
        width += asciiAdvance_[c.unicode()];
    }
    return width;
}

void TrafficLogView::MeasureAscii() {
    const QFontMetrics metrics = fontMetrics();
    for (size_t c = 0; c < asciiAdvance_.size(); ++c)
        asciiAdvance_[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
}

int TrafficLogView::LineCount() const {
    return static_cast<int>(starts_.size());
}

QString TrafficLogView::LineAt(int index) const {
    if (index < 0 || index >= LineCount()) return {};
    const size_t start = starts_[static_cast<size_t>(index)];
    const size_t end =
        index + 1 < LineCount() ? starts_[static_cast<size_t>(index) + 1] : text_.size();
    return QString::fromUtf8(text_.data() + start, static_cast<qsizetype>(end - start));
}

QStringList TrafficLogView::Lines() const {
    QStringList lines;
    lines.reserve(LineCount());
    for (int i = 0; i < LineCount(); ++i) lines.append(LineAt(i));
    return lines;
}

QString TrafficLogView::SelectedText() const {
    if (!HasSelection()) return {};
    QStringList lines;
    for (int i = std::min(anchor_, cursor_); i <= std::max(anchor_, cursor_); ++i)
        lines.append(LineAt(i));
    return lines.join(QLatin1Char('\n'));
}

void TrafficLogView::SelectAll() {
    if (LineCount() == 0) return;
    anchor_ = 0;
    SelectTo(LineCount() - 1);
}

// The copy is announced, as a screen reader cannot see the clipboard change.
void TrafficLogView::CopySelection() {
    if (!HasSelection()) return;
    QApplication::clipboard()->setText(SelectedText());
    setAccessibleDescription(tr("Скопировано строк: %1").arg(std::abs(cursor_ - anchor_) + 1));
}

int TrafficLogView::CharacterCount() const {
    return characters_;
}

int TrafficLogView::LineStartOffset(int index) const {
    if (index < 0 || index >= LineCount()) return CharacterCount();
    return offsets_[static_cast<size_t>(index)];
}

int TrafficLogView::LineAtOffset(int offset) const {
    if (LineCount() == 0) return -1;
    const auto after = std::upper_bound(offsets_.begin(), offsets_.end(), offset);
    return std::max(0, static_cast<int>(after - offsets_.begin()) - 1);
}

bool TrafficLogView::SelectedLines(int& first, int& last) const {
    if (!HasSelection()) return false;
    first = std::min(anchor_, cursor_);
    last = std::max(anchor_, cursor_);
    return true;
}

void TrafficLogView::SelectLines(int first, int last) {
    if (LineCount() == 0) return;
    anchor_ = std::clamp(first, 0, LineCount() - 1);
    SelectTo(std::clamp(last, 0, LineCount() - 1));
    QScrollBar* bar = verticalScrollBar();
    if (cursor_ < bar->value()) bar->setValue(cursor_);
    if (cursor_ >= bar->value() + VisibleLineCount())
        bar->setValue(cursor_ - std::max(1, VisibleLineCount()) + 1);
}

void TrafficLogView::ClearSelection() {
    anchor_ = cursor_ = -1;
    viewport()->update();
    AnnounceSelection();
}

void TrafficLogView::AnnounceSelection() {
    if (!QAccessible::isActive()) return;
    int first = 0;
    int last = 0;
    const bool selected = SelectedLines(first, last);
    const int start = selected ? LineStartOffset(first) : 0;
    const int end = selected ? LineStartOffset(last) + static_cast<int>(LineAt(last).size()) : 0;
    QAccessibleTextSelectionEvent event(this, start, end);
    event.setCursorPosition(selected ? LineStartOffset(cursor_) : 0);
    QAccessible::updateAccessibility(&event);
}

QRect TrafficLogView::LineRect(int index) const {
    const int row = index - verticalScrollBar()->value();
    return {0, kMargin + row * LineHeight(), viewport()->width(), LineHeight()};
}

void TrafficLogView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const int ascent = fontMetrics().ascent();
    for (int i = verticalScrollBar()->value(); i < LineCount(); ++i) {
        const QRect rect = LineRect(i);
        if (rect.top() >= viewport()->height()) break;
        QPalette::ColorRole textRole = QPalette::Text;
        if (Selected(i)) {
            painter.fillRect(rect, palette().brush(QPalette::Highlight));
            textRole = QPalette::HighlightedText;
        }
        painter.setPen(palette().color(textRole));
        painter.drawText(QPoint(kMargin - horizontalScrollBar()->value(), rect.top() + ascent),
                         LineAt(i));
    }
}

void TrafficLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    UpdateScrollRange();
    if (following) bar->setValue(bar->maximum());
}

void TrafficLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        MeasureAscii();
        widest_ = 0;
        for (int i = 0; i < LineCount(); ++i) widest_ = std::max(widest_, LineWidth(LineAt(i)));
        UpdateScrollRange();
        viewport()->update();
    }
}

void TrafficLogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || LineCount() == 0) return;
    const int index = LineAtY(event->position().toPoint().y());
    if (event->modifiers() & Qt::ShiftModifier && HasSelection()) {
        SelectTo(index);
    } else {
        anchor_ = index;
        SelectTo(index);
    }
}

void TrafficLogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !HasSelection()) return;
    const int y = event->position().toPoint().y();
    // Dragging past an edge scrolls on, a line per move.
    QScrollBar* bar = verticalScrollBar();
    if (y < 0) bar->setValue(bar->value() - 1);
    if (y >= viewport()->height()) bar->setValue(bar->value() + 1);
    SelectTo(LineAtY(std::clamp(y, 0, viewport()->height() - 1)));
}

// The press began a selection here; its release is ours too, not the parent's.
void TrafficLogView::mouseReleaseEvent(QMouseEvent* event) {
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TrafficLogView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TrafficLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Копировать"), this, &TrafficLogView::CopySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    QAction* all = menu.addAction(tr("Выделить всё"), this, &TrafficLogView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void TrafficLogView::UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleLineCount();
    bar->setPageStep(std::max(1, visible));
    bar->setRange(0, std::max(0, LineCount() - visible));
    QScrollBar* sideways = horizontalScrollBar();
    sideways->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    sideways->setPageStep(std::max(1, viewport()->width()));
    sideways->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
}

int TrafficLogView::LineHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

int TrafficLogView::VisibleLineCount() const {
    return std::max(0, (viewport()->height() - kMargin) / LineHeight());
}

int TrafficLogView::LineAtY(int y) const {
    const int offset = y - kMargin;
    const int row = offset >= 0 ? offset / LineHeight() : -1;
    return std::clamp(verticalScrollBar()->value() + row, 0, LineCount() - 1);
}

bool TrafficLogView::HasSelection() const {
    return anchor_ >= 0 && cursor_ >= 0;
}

bool TrafficLogView::Selected(int index) const {
    return HasSelection() && index >= std::min(anchor_, cursor_) &&
           index <= std::max(anchor_, cursor_);
}

void TrafficLogView::SelectTo(int index) {
    cursor_ = index;
    viewport()->update();
    AnnounceSelection();
}
