#pragma once

#include "preview/core/SourceLines.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class SourceGutter;

// A text file as numbered lines: the named line marked and scrolled to the
// middle each time the view comes on screen, single lines copied or quoted
// from the context menu. Long lines wrap. Only the lines on screen are
// decoded and laid out (the scroll bar counts lines), so the first screen of
// a file of many thousands of lines costs what that screen shows.
class SourceView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceView)
public:
    // `quoteLine` receives the line number and its text as stored.
    SourceView(SourceLines lines, std::optional<qint64> namedLine,
               std::function<void(qint64 number, const QString &text)> quoteLine, QWidget *parent = nullptr);
    ~SourceView() override;

    std::optional<qint64> markedLine() const { return m_marked; }
    qint64 lineCount() const { return m_lines.size(); }
    // The first line drawn at the top of the viewport (1-based).
    qint64 firstVisibleLine() const { return m_first + 1; }
    // The line under a point of the viewport (1-based), none below the text.
    std::optional<qint64> lineAt(const QPoint &viewportPoint) const;
    // The context menu of one line, as the right button opens it.
    QMenu *lineMenu(qint64 number);
    // Scrolls the named line to the middle (what showing the view does).
    void revealNamedLine();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class SourceGutter;
    struct Placed
    {
        qint64 index;
        int top;
        int height;
    };
    void refreshLook();
    void paintGutter(QPaintEvent *event);
    // The layout of one line (0-based) at the viewport's width, cached.
    const QTextLayout &layoutOf(qint64 index) const;
    int heightOf(qint64 index) const;
    int textWidth() const;
    // The lines from the first visible one down to the viewport's bottom.
    QList<Placed> placedLines() const;
    void updateScrollRange();
    void measureScrollRange();

    SourceLines m_lines;
    std::optional<qint64> m_marked;
    std::function<void(qint64, const QString &)> m_quoteLine;
    SourceGutter *m_gutter;
    qint64 m_first = 0;
    bool m_revealPending = false;
    bool m_rangePending = false;
    mutable QHash<qint64, std::shared_ptr<QTextLayout>> m_layouts;
    mutable int m_layoutWidth = -1;
};
