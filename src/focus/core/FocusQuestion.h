#pragma once

#include "model/FocusInboxItem.h"

#include <QObject>
#include <QSizeF>
#include <functional>
#include <optional>

namespace focusquestion {
// The label in front of a question line.
QString lineTitle(const QString &kind);
// The lines a card shows: the first four.
QList<FocusInboxItem::Question::Line> shownLines(const FocusInboxItem::Question &question);
// The most lines one question line wraps to.
int maxLines(const QString &kind);
// The label and its text as one run: no space after a full-width colon.
QString joined(const QString &title, const QString &text);
} // namespace focusquestion

// The wrapping row of chips: items keep their order, a row takes items while
// they fit, an item wider than the row is measured again at the row's width.
namespace flowrow {
struct Line
{
    QList<int> items;
    double width = 0;
    double height = 0;
    double y = 0;
    bool operator==(const Line &) const = default;
};
// `measure(i, width)`: item i's size for no width (its ideal size) or for
// the given width.
using Measure = std::function<QSizeF(int index, std::optional<double> width)>;
QSizeF measured(int index, double width, const Measure &measure);
QList<Line> arrange(int count, double width, const Measure &measure, double spacing = 6);
// The size the row asks for: the offered width when there is one, else the
// widest line.
QSizeF size(const QList<Line> &lines, std::optional<double> proposedWidth);
} // namespace flowrow

// Which text a question's copy chips last copied: the mark moves to a newer
// copy at once and clears 1.5 s after its own copy, on the shared clock.
class CopyMark final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CopyMark)
public:
    explicit CopyMark(QObject *parent = nullptr);
    const std::optional<QString> &copied() const { return m_copied; }
    void mark(const QString &text);

signals:
    void changed();

private:
    std::optional<QString> m_copied;
};
