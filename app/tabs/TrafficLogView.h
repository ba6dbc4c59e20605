#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

// The reader's traffic log: a read-only list of lines that only grows. The lines are kept as one
// UTF-8 text and their start offsets, so a long run costs little more than the text itself;
// only the visible lines are painted, scrolled sideways when a line is wider than the view.
// Whole lines are selected with the mouse and copied.
class TrafficLogView : public QAbstractScrollArea {
    Q_OBJECT

  public:
    explicit TrafficLogView(QWidget* parent = nullptr);

    // Adds one line at the end (a text with line breaks adds one line per part). The view keeps
    // following the end only while it is scrolled to the bottom.
    void AppendLine(const QString& line);

    int LineCount() const;
    QString LineAt(int index) const;
    QStringList Lines() const;

    // The selected lines joined by line breaks; empty when nothing is selected.
    QString SelectedText() const;
    void SelectAll();
    void CopySelection();

    // Where the line is painted, in viewport coordinates.
    QRect LineRect(int index) const;

    // The log as one text of lines joined by line breaks, for assistive technology: its length
    // in UTF-16 characters, where each line starts in it and which line holds an offset.
    int CharacterCount() const;
    int LineStartOffset(int index) const;
    int LineAtOffset(int offset) const;

    // The selected lines, first and last; false when nothing is selected.
    bool SelectedLines(int& first, int& last) const;
    // Selects the lines from first to last (in either order) and shows the last.
    void SelectLines(int first, int last);
    void ClearSelection();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void AppendPart(const QString& part);
    int LineWidth(const QString& line) const;
    void MeasureAscii();
    void UpdateScrollRange();
    int LineHeight() const;
    int VisibleLineCount() const;
    int LineAtY(int y) const;
    bool HasSelection() const;
    bool Selected(int index) const;
    void SelectTo(int index);
    void AnnounceSelection();

    std::string text_;
    std::vector<size_t> starts_;
    std::vector<int> offsets_;  // UTF-16 offsets of the line starts in the joined text
    int characters_ = 0;        // UTF-16 length of the joined text
    int widest_ = 0;            // the widest line in pixels, for the horizontal scroll range
    std::array<int, 128> asciiAdvance_{};  // in the view's font
    int anchor_ = -1;
    int cursor_ = -1;
};
