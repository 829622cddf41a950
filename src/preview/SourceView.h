#pragma once

#include "preview/core/SourceLines.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QTextLayout>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

// A text file as numbered lines: the named line marked and scrolled to the
// middle each time the view comes on screen, any stretch of text selected with
// the mouse or Shift and the arrows, copied or quoted, single lines copied or
// quoted from the context menu. Long lines wrap. Only the lines on screen are
// decoded and laid out (the scroll bar counts lines, the selection is two
// line and column positions), so the first screen of a file of many thousands
// of lines costs what that screen shows.
class SourceView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceView)
public:
    // `quoteLine` receives the line number and its text as stored.
    SourceView(SourceLines lines, std::optional<qint64> namedLine,
               std::function<void(qint64 number, const QString &text)> quoteLine, QWidget *parent = nullptr);
    ~SourceView() override;

    // Receives a selection to quote: the number of its first line and its text.
    void setQuoteSelection(std::function<void(qint64 firstLine, const QString &text)> quoteSelection);

    std::optional<qint64> markedLine() const { return m_marked; }
    qint64 lineCount() const { return m_lines.size(); }
    // The first line drawn at the top of the text (1-based).
    qint64 firstVisibleLine() const { return m_first + 1; }
    // The line under a point of the viewport (1-based): the first line shown
    // above the text, the last line shown below it; none without lines.
    std::optional<qint64> lineAt(const QPoint &viewportPoint) const;
    // The place between two characters nearest to a point of the viewport,
    // as a click there puts it.
    SourcePosition positionAt(const QPoint &viewportPoint) const;
    // Where a line (1-based) is drawn in the viewport, all its wrapped rows;
    // empty when it is not on screen.
    QRect lineRect(qint64 number) const;
    // The part of the viewport the lines are drawn in (the numbers and the
    // insets around it are not).
    QRect textArea() const;

    bool hasSelection() const { return m_anchor != m_caret; }
    // The selected text as the file has it (decoded now, only its lines).
    QString selectedText() const;
    // Selects from `anchor` to `caret` (kept within the text); equal
    // positions select nothing.
    void select(SourcePosition anchor, SourcePosition caret);
    SourcePosition selectionStart() const { return std::min(m_anchor, m_caret); }
    SourcePosition selectionEnd() const { return std::max(m_anchor, m_caret); }

    // The context menu of one line, as the right button opens it: with a
    // selection, its copy and quote come first.
    QMenu *lineMenu(qint64 number);
    // Scrolls the named line to the middle (what showing the view does).
    void revealNamedLine();

    // What a screen reader is given: the lines on screen, as drawn, joined
    // by line feeds, from `firstLine` (0-based). The caret's line is among
    // them whenever the caret is on screen (moving it keeps it there).
    struct ReadableLines
    {
        qint64 firstLine = 0;
        QString text;
        QList<qsizetype> starts; // where each line begins in `text`
    };
    ReadableLines readableLines() const;
    // A position as an offset into `readable`, kept within it.
    static qsizetype offsetOf(const ReadableLines &readable, SourcePosition position);
    // An offset into `readable` as a position of the text.
    static SourcePosition positionOf(const ReadableLines &readable, qsizetype offset);
    SourcePosition caret() const { return m_caret; }
    // Brings a line (0-based) on screen.
    void bringOnScreen(qint64 index) { showLine(index); }

signals:
    void selectionChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Placed
    {
        qint64 index;
        int top;
        int height;
    };
    void refreshLook();
    // The layout of one line (0-based) at the text's width, cached.
    const QTextLayout &layoutOf(qint64 index) const;
    // A line of printable ASCII that fits in one row is drawn from the
    // font's glyphs without a text layout (shaping it is most of the cost of
    // a screen of source); empty for any other line. Cached.
    const QString *plainLine(qint64 index) const;
    void drawPlain(QPainter &painter, QPointF origin, QStringView text) const;
    int heightOf(qint64 index) const;
    int textWidth() const;
    int textBottom() const;
    // The lines from the first visible one down to the text's bottom.
    QList<Placed> placedLines() const;
    void updateScrollRange();
    void measureScrollRange();
    // Moves the selection's moving end (Shift held) and keeps it on screen.
    void moveCaret(SourcePosition caret);
    SourcePosition caretMovedBy(QKeyEvent *event) const;
    void showLine(qint64 index);
    void copySelection() const;

    SourceLines m_lines;
    std::optional<qint64> m_marked;
    std::function<void(qint64, const QString &)> m_quoteLine;
    std::function<void(qint64, const QString &)> m_quoteSelection;
    QFont m_font;
    int m_lineSpacing = 1;
    qreal m_digitAdvance = 0;
    qreal m_baseline = 0;
    qint64 m_first = 0;
    bool m_revealPending = false;
    bool m_rangePending = false;
    bool m_dragging = false;
    SourcePosition m_anchor;
    SourcePosition m_caret;
    mutable QHash<qint64, std::shared_ptr<QTextLayout>> m_layouts;
    mutable QHash<qint64, std::optional<QString>> m_plain;
    mutable int m_layoutWidth = -1;
    // The font's glyphs of printable ASCII when they all share one advance
    // (else plain lines are laid out like any other).
    QRawFont m_raw;
    std::array<quint32, 95> m_asciiGlyphs{};
    qreal m_advance = 0;
    qreal m_ascent = 0;
    qreal m_rowHeight = 0;
    bool m_plainGlyphs = false;
};
