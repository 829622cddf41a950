#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <optional>

class SourceGutter;

// A text file as numbered lines: the named line marked and scrolled to the
// middle each time the view comes on screen, single lines copied or quoted
// from the context menu. Long lines wrap; the text is laid out lazily, so a
// file of many thousands of lines opens without measuring every one.
class SourceView final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceView)
public:
    // `quoteLine` receives the line number and its text as stored.
    SourceView(const QStringList &lines, std::optional<qint64> namedLine,
               std::function<void(qint64 number, const QString &text)> quoteLine, QWidget *parent = nullptr);

    std::optional<qint64> markedLine() const { return m_marked; }
    qint64 lineCount() const { return m_lines.size(); }
    // The line under a point of the viewport (1-based), none below the text.
    std::optional<qint64> lineAt(const QPoint &viewportPoint) const;
    // The context menu of one line, as the right button opens it.
    QMenu *lineMenu(qint64 number);
    // Scrolls the named line to the middle (what showing the view does).
    void revealNamedLine();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class SourceGutter;
    void refreshLook();
    void paintGutter(QPaintEvent *event);
    int gutterWidth() const;

    QStringList m_lines;
    std::optional<qint64> m_marked;
    std::function<void(qint64, const QString &)> m_quoteLine;
    SourceGutter *m_gutter;
    bool m_revealPending = false;
};
