/*
 * Labels a question's lines and caps how many show, lays chips out in wrapping rows, and keeps a
 * copy mark that clears itself. flowrow::arrange gets each item's size from measured, which asks
 * for the ideal size and measures again at the row's width only when the item is too wide; size
 * then turns the lines into the row's requested size. CopyMark::mark sets the text, signals, and
 * starts a coroutine that clears the mark 1.5 s later, but only if no newer copy has replaced it.
 */
#include "focus/core/FocusQuestion.h"

#include "platform/Clock.h"
#include "text/Localization.h"

#include <QPointer>
#include <limits>

namespace focusquestion {

// Any kind other than the four named ones, "need" and unknown kinds alike, gets the last label.
QString lineTitle(const QString &kind)
{
    if (kind == u"stuck")
        return L("卡在哪：");
    if (kind == u"progress")
        return L("进展：");
    if (kind == u"tried")
        return L("试过什么：");
    if (kind == u"recommend")
        return L("推荐怎么做：");
    return L("只要你给什么：");
}

QList<FocusInboxItem::Question::Line> shownLines(const FocusInboxItem::Question &question)
{
    // mid returns fewer lines when the question has fewer than four, and an empty list when it has
    // none.
    return question.lines.mid(0, 4);
}

int maxLines(const QString &kind)
{
    // Only "need" may wrap to four lines; every other kind, unknown ones included, stops at two.
    return kind == u"need" ? 4 : 2;
}

QString joined(const QString &title, const QString &text)
{
    // A title ending in the full-width colon runs straight into the text; a title such as "Note"
    // gives "Note x".
    return title.endsWith(QChar(0xFF1A)) ? title + text : title + u' ' + text;
}

} // namespace focusquestion

namespace flowrow {

QSizeF measured(int index, double width, const Measure &measure)
{
    // An item that fits keeps its ideal size; the width-bound measure is asked for only when the
    // ideal one overflows.
    QSizeF size = measure(index, std::nullopt);
    if (size.width() > width)
        size = measure(index, width);
    return size;
}

QList<Line> arrange(int count, double width, const Measure &measure, double spacing)
{
    // Starting with one empty line means a count of zero still returns one zero-sized line, and
    // lines.last() is always valid.
    QList<Line> lines{Line()};
    for (int i = 0; i < count; ++i) {
        const QSizeF size = measured(i, width, measure);
        // Only a line that already holds an item breaks, so an empty line always takes the next
        // item, and an item wider than the row sits alone on its own line.
        if (!lines.last().items.isEmpty() && lines.last().width + spacing + size.width() > width) {
            Line next;
            // The new line starts below the last one plus spacing: a first line of height 20 with
            // spacing 6 puts the next at y 26.
            next.y = lines.last().y + lines.last().height + spacing;
            lines.append(next);
        }
        Line &line = lines.last();
        // Spacing falls only between items: widths 40 and 50 with spacing 6 give a line width of
        // 96.
        line.width += size.width() + (line.items.isEmpty() ? 0 : spacing);
        line.height = qMax(line.height, size.height());
        line.items.append(i);
    }
    return lines;
}

QSizeF size(const QList<Line> &lines, std::optional<double> proposedWidth)
{
    double widest = 0;
    for (const Line &line : lines)
        widest = qMax(widest, line.width);
    // Lines stack downward, so the bottom of the last line is the row's height.
    const double height = lines.isEmpty() ? 0 : lines.last().y + lines.last().height;
    return {proposedWidth.value_or(widest), height};
}

} // namespace flowrow

CopyMark::CopyMark(QObject *parent) : QObject(parent) {}

namespace {
QCoro::Task<> clearCopyMarkLater(QPointer<CopyMark> mark, QString text, std::function<void()> clear)
{
    co_await Clock::shared().sleep(1.5);
    // Comparing with `text` keeps an older timer from clearing a newer copy: mark "a", then "b"
    // one second later; the first timer fires, sees "b", and leaves it.
    if (mark && mark->copied() == text)
        clear();
}
} // namespace

void CopyMark::mark(const QString &text)
{
    m_copied = text;
    emit changed();
    QPointer<CopyMark> self(this);
    clearCopyMarkLater(self, text, [self] {
        // The clearing callback checks its own guard too, since the object may have gone between
        // the check above and this call.
        if (!self)
            return;
        self->m_copied.reset();
        emit self->changed();
    });
}
