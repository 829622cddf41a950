/*
 * Draws a file's lines as a read-only, selectable, numbered source view on a scroll area. The
 * scroll bar's value is the index of the first line shown (m_first), not a pixel offset. A line
 * whose printable ASCII fits on one row is drawn as a direct run of glyphs, provided every
 * printable ASCII letter of the font has a glyph and one shared advance; any other line goes
 * through a wrapped QTextLayout, and both results are cached per index. placedLines measures
 * downward from m_first, and painting, hit testing, keyboard motion, the line menu and the
 * accessible text all work from what it returns. The selection is an anchor and caret pair; every
 * change emits selectionChanged, which the accessibility bridge reports as cursor and selection
 * events.
 */
#include "preview/SourceView.h"

#include "preview/core/PreviewRules.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitAccessible.h"
#include "ui-kit/Look.h"
#include "ui-kit/Surfaces.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextLine>
#include <QTimer>

namespace {
// The number column, 44 points wide with the numbers at its trailing edge,
// then the gap before the text.
constexpr int kSourceNumberWidth = 44;
constexpr int kSourceGap = 14;
// Above and below the lines, and after them before the scroll bar.
constexpr int kSourceTop = 14;
constexpr int kSourceBottom = 14;
constexpr int kSourceTrailing = 18;
// The text's inset inside its column: left and right, and above the first line.
constexpr int kSourceInset = 4;
// The x at which every line's text starts in the viewport: 44 + 14 + 4 = 62. Hit testing subtracts
// it from the pointer's x, and painting adds it to the text origin.
constexpr int kSourceTextLeft = kSourceNumberWidth + kSourceGap + kSourceInset;
// Laid-out lines kept while scrolling; a screen needs far fewer.
constexpr qsizetype kSourceLayoutCache = 600;
} // namespace

// The scroll bar as the window's other lists draw theirs, a slim rounded
// handle over the paper: the style's own scroll bar draws gradients and
// lines, spread over worker threads, which cost a third of the first screen;
// the window then replaces it with the slim one anyway. The style still
// decides where the handle is, so dragging and clicking work as before.
class SourceScrollBar final : public QScrollBar
{
public:
    explicit SourceScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
    {
        setObjectName(QStringLiteral("sourceScrollBar"));
        // The paint event fills its whole dirty rectangle with paper before drawing the handle, so
        // Qt need not clear the bar beforehand.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), ink(&Ink::paper));
        // When the range is empty, because every line fits, only the paper is drawn and no handle
        // appears.
        if (maximum() <= minimum())
            return;
        // The handle's rectangle comes from the style with the bar's own option, so the drawn
        // handle sits where the style's hit testing expects it.
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        // The handle is at most 4 pixels wide, centred on the style's handle. A handle 12 wide
        // centred at x = 6 is drawn from x = 4 to x = 8 with corner radius 2.
        const int width = qMin(4, handle.width());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink(&Ink::muted, 0.55));
        painter.drawRoundedRect(
            QRectF(handle.center().x() - width / 2.0, handle.top(), width, handle.height()), 2, 2);
    }
};

// The source view as a read-only text to assistive technology: the lines on
// screen, the caret and the selection, kept in step as they change. Once the
// view has gone it is an empty text.
class SourceViewAccessible final : public KitAccessibleWidget, public QAccessibleTextInterface
{
public:
    // Reported as editable text, with the state below marking it read-only, so readers offer text
    // navigation over it.
    explicit SourceViewAccessible(SourceView *view) : KitAccessibleWidget(view, QAccessible::EditableText) {}

    // Hands out the text interface; every other interface type comes from the base widget wrapper.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return KitAccessibleWidget::interface_cast(type);
    }
    // The read-only, multi-line and selectable flags are added only while the view still exists.
    QAccessible::State state() const override
    {
        QAccessible::State state = KitAccessibleWidget::state();
        if (view()) {
            state.readOnly = true;
            state.multiLine = true;
            state.selectableText = true;
        }
        return state;
    }

    // Offsets are positions in readableLines().text, which holds only the lines on screen. A
    // selection end above the first shown line maps to 0, and one below the last shown line maps
    // to the text's length.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !view() || !view()->hasSelection())
            return;
        const SourceView::ReadableLines lines = view()->readableLines();
        *startOffset = int(SourceView::offsetOf(lines, view()->selectionStart()));
        *endOffset = int(SourceView::offsetOf(lines, view()->selectionEnd()));
    }
    // There is at most one selection, and it counts only when anchor and caret differ.
    int selectionCount() const override { return view() && view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Removing the selection collapses it onto the caret, so the caret stays where it was.
    void removeSelection(int) override
    {
        if (view())
            view()->select(view()->caret(), view()->caret());
    }
    // Offsets are turned back into line and column through positionOf, and select clamps them to
    // the file.
    void setSelection(int, int startOffset, int endOffset) override
    {
        if (!view())
            return;
        const SourceView::ReadableLines lines = view()->readableLines();
        view()->select(SourceView::positionOf(lines, startOffset), SourceView::positionOf(lines, endOffset));
    }
    int cursorPosition() const override
    {
        return view() ? int(SourceView::offsetOf(view()->readableLines(), view()->caret())) : 0;
    }
    // Moving the cursor is a selection whose anchor and caret are the same position.
    void setCursorPosition(int position) override
    {
        if (!view())
            return;
        const SourcePosition at = SourceView::positionOf(view()->readableLines(), position);
        view()->select(at, at);
    }
    // Both offsets are bounded to the text, with the end no earlier than the start. On a
    // 10-character text, (−3, 50) gives the whole text, and (7, 2) gives an empty string.
    QString text(int startOffset, int endOffset) const override
    {
        if (!view())
            return QString();
        const QString all = view()->readableLines().text;
        startOffset = qBound(0, startOffset, int(all.size()));
        endOffset = qBound(startOffset, endOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    // Only line boundaries are answered here. Character, word and other boundaries use the
    // interface's default implementation, which works on text().
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        if (!view()) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        if (boundaryType != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
        // A line is one line of the file, however it wraps on screen.
        const SourceView::ReadableLines lines = view()->readableLines();
        const SourcePosition at = SourceView::positionOf(lines, offset);
        // When no lines are on screen, positionOf returns row 0 while starts is empty, so the
        // bounds check below reports -1 for both ends.
        const qsizetype row = at.line - lines.firstLine;
        if (row < 0 || row >= lines.starts.size()) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        const qsizetype start = lines.starts.at(row);
        // The line's end is the next line's start, so a returned line includes its trailing line
        // feed. For "ab\ncd" with starts [0, 3], row 0 spans offsets 0 to 3, "ab\n".
        const qsizetype end = row + 1 < lines.starts.size() ? lines.starts.at(row + 1) : lines.text.size();
        *startOffset = int(start);
        *endOffset = int(end);
        return lines.text.mid(start, end - start);
    }
    int characterCount() const override { return view() ? int(view()->readableLines().text.size()) : 0; }
    // Reports the whole on-screen row of the line holding the offset, not the single character. An
    // empty rectangle means the line is not placed.
    QRect characterRect(int offset) const override
    {
        if (!view())
            return {};
        // The row of the line that holds the offset, on the screen.
        const SourcePosition at = SourceView::positionOf(view()->readableLines(), offset);
        // lineRect takes a 1-based line number, hence the +1 on the 0-based index.
        const QRect row = view()->lineRect(at.line + 1);
        if (row.isEmpty())
            return {};
        return QRect(view()->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        if (!view())
            return -1;
        // The global point is mapped into the viewport, which is where positionAt measures.
        const QPoint inside = view()->viewport()->mapFromGlobal(point);
        return int(SourceView::offsetOf(view()->readableLines(), view()->positionAt(inside)));
    }
    // Only the start offset is used: its line is scrolled into view, and the end offset is
    // ignored.
    void scrollToSubstring(int startIndex, int) override
    {
        if (view())
            view()->bringOnScreen(SourceView::positionOf(view()->readableLines(), startIndex).line);
    }
    // No text attributes are reported: one empty attribute run from 0 to the end of the text.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = qMax(offset, characterCount());
        return QString();
    }

private:
    // target() may be null once the widget is gone, which is why every member above checks view()
    // first.
    SourceView *view() const { return static_cast<SourceView *>(target()); }
};

namespace {
// Called by Qt with a class name and an object. A null result leaves other classes to the
// remaining factories and the default wrappers.
QAccessibleInterface *sourceViewAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("SourceView") && object && object->isWidgetType())
        return new SourceViewAccessible(static_cast<SourceView *>(object));
    return nullptr;
}
} // namespace

// Joins the lines from m_first through the last placed line with line feeds, and records each
// line's start offset. Lines "ab" and "cd" at m_first = 5 give text "ab\ncd", starts [0, 3] and
// firstLine 5. With nothing placed, last stays m_first, so that one line is still included if it
// exists.
SourceView::ReadableLines SourceView::readableLines() const
{
    ReadableLines readable;
    readable.firstLine = m_first;
    qint64 last = m_first;
    const QList<Placed> placed = placedLines();
    if (!placed.isEmpty())
        last = placed.last().index;
    for (qint64 index = m_first; index <= last && index < m_lines.size(); ++index) {
        if (index > m_first)
            readable.text += u'\n';
        readable.starts.append(readable.text.size());
        readable.text += m_lines.drawn(index);
    }
    return readable;
}

qsizetype SourceView::offsetOf(const ReadableLines &readable, SourcePosition position)
{
    if (readable.starts.isEmpty() || position.line < readable.firstLine)
        return 0;
    const qsizetype row = position.line - readable.firstLine;
    if (row >= readable.starts.size())
        return readable.text.size();
    const qsizetype start = readable.starts.at(row);
    const qsizetype end = row + 1 < readable.starts.size() ? readable.starts.at(row + 1) - 1 : readable.text.size();
    return qMin(start + position.column, end);
}

// The inverse of offsetOf, found by a linear scan for the last start at or before the offset. For
// "ab\ncd", offset 2 (the line feed) gives {5, 2}, and offset 3 gives {6, 0}. Offsets outside the
// text are bounded first.
SourcePosition SourceView::positionOf(const ReadableLines &readable, qsizetype offset)
{
    if (readable.starts.isEmpty())
        return {readable.firstLine, 0};
    offset = qBound<qsizetype>(0, offset, readable.text.size());
    qsizetype row = 0;
    while (row + 1 < readable.starts.size() && readable.starts.at(row + 1) <= offset)
        ++row;
    return {readable.firstLine + row, offset - readable.starts.at(row)};
}

// m_marked is a 1-based line number, so the caret and anchor start at index *m_marked − 1, column
// 0.
SourceView::SourceView(SourceLines lines, std::optional<qint64> namedLine,
                       std::function<void(qint64, const QString &)> quoteLine, QWidget *parent)
    : QAbstractScrollArea(parent), m_lines(std::move(lines)),
      m_marked(previewrules::markedLine(namedLine, m_lines.size())), m_quoteLine(std::move(quoteLine))
{
    // A function-local static, so the accessibility factory is installed once per process however
    // many views are built.
    static const bool readable = [] {
        QAccessible::installFactory(sourceViewAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setObjectName(QStringLiteral("sourceView"));
    setAccessibleName(L("源码"));
    // Assistive technology follows the caret, the selection and the lines
    // on screen.
    connect(this, &SourceView::selectionChanged, this, [this] {
        if (!QAccessible::isActive())
            return;
        const ReadableLines readable = readableLines();
        QAccessibleTextCursorEvent moved(this, int(offsetOf(readable, m_caret)));
        QAccessible::updateAccessibility(&moved);
        QAccessibleTextSelectionEvent chosen(this, int(offsetOf(readable, selectionStart())),
                                             int(offsetOf(readable, selectionEnd())));
        chosen.setCursorPosition(int(offsetOf(readable, m_caret)));
        QAccessible::updateAccessibility(&chosen);
    });
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the viewport's width does not change as the range grows or
    // shrinks, so the per-width layout caches survive. Horizontal scrolling is off because long
    // lines wrap.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The viewport draws everything beside the scroll bar, its background
    // once: the numbers, the insets and the lines. No palette is set: a
    // palette of its own would give the scroll bar one too, and the style
    // caches its drawings per palette, so every new view would draw its
    // scroll bar from nothing.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // The slim bar replaces the style's own bar, which is drawn with gradients and lines.
    setVerticalScrollBar(new SourceScrollBar(this));
    // One arrow step scrolls one line, since the value is a line index.
    verticalScrollBar()->setSingleStep(1);
    if (m_marked)
        m_anchor = m_caret = {*m_marked - 1, 0};
    // A change of look re-reads the font and metrics and drops every cached line.
    connect(&Look::shared(), &Look::changed, this, &SourceView::refreshLook);
    refreshLook();
}

SourceView::~SourceView() = default;

void SourceView::setQuoteSelection(std::function<void(qint64, const QString &)> quoteSelection)
{
    m_quoteSelection = std::move(quoteSelection);
}

// m_lineSpacing is rounded up and is at least 1, because updateScrollRange divides by it.
// m_baseline centres the font's height inside that spacing. The glyph check that follows decides
// whether lines can skip QTextLayout.
void SourceView::refreshLook()
{
    m_font = fonts::monospace(13);
    const QFontMetricsF metrics(m_font);
    m_lineSpacing = qMax(1, int(std::ceil(metrics.lineSpacing())));
    m_digitAdvance = metrics.horizontalAdvance(u'0');
    m_baseline = (metrics.lineSpacing() - metrics.height()) / 2 + metrics.ascent();
    m_ascent = metrics.ascent();
    m_rowHeight = metrics.height();
    m_raw = QRawFont::fromFont(m_font);
    m_plainGlyphs = false;
    if (m_raw.isValid()) {
        QString ascii;
        // Builds the 95 printable ASCII characters, 0x20 through 0x7E, in order, so a glyph's slot
        // is its code minus 0x20.
        for (char16_t c = 0x20; c < 0x7F; ++c)
            ascii += QChar(c);
        const QList<quint32> glyphs = m_raw.glyphIndexesForString(ascii);
        const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
        // Direct drawing needs a positive shared advance and a real glyph for each of the 95
        // characters; a single exception turns it off for the whole font.
        if (glyphs.size() == 95 && advances.size() == 95) {
            m_advance = advances.first().x();
            m_plainGlyphs = m_advance > 0;
            for (int i = 0; i < 95; ++i) {
                m_asciiGlyphs[size_t(i)] = glyphs[i];
                // A missing letter (glyph 0) or one of another width: lay out.
                if ((glyphs[i] == 0) || qAbs(advances[i].x() - m_advance) > 1e-3)
                    m_plainGlyphs = false;
            }
        }
    }
    // Both line caches depend on the font, so they are dropped before the range is recomputed.
    m_plain.clear();
    m_layouts.clear();
    updateScrollRange();
    viewport()->update();
}

void SourceView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The accessible name is set again in the new language.
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(L("源码"));
}

// The wrapping width left after the number column, gap, inset and trailing margin, at least 1. A
// 400-wide viewport gives 400 − 62 − 18 − 4 = 316.
int SourceView::textWidth() const
{
    return qMax(1, viewport()->width() - kSourceTextLeft - kSourceTrailing - kSourceInset);
}

int SourceView::textBottom() const
{
    return viewport()->height() - kSourceBottom;
}

// The band the lines occupy, from the text's left edge and top margin down to the bottom margin.
QRect SourceView::textArea() const
{
    return QRect(kSourceTextLeft, kSourceTop, textWidth(), qMax(0, textBottom() - kSourceTop));
}

// Returns the line's text when it can be drawn directly, or null when it must be laid out. A
// negative answer is cached too. Both caches are dropped together when the width changes or this
// one grows past 600 entries.
const QString *SourceView::plainLine(qint64 index) const
{
    if (m_layoutWidth != textWidth() || m_plain.size() > kSourceLayoutCache) {
        m_plain.clear();
        m_layouts.clear();
        m_layoutWidth = textWidth();
    }
    auto found = m_plain.find(index);
    if (found == m_plain.end()) {
        std::optional<QString> plain;
        if (m_plainGlyphs) {
            QString text = m_lines.drawn(index);
            // A line is direct only when it fits on one row. With advance 7.8 and width 316, 40
            // letters take 312 and qualify, while 41 take 319.8 and are laid out.
            bool ascii = text.size() * m_advance <= m_layoutWidth;
            for (qsizetype i = 0; ascii && i < text.size(); ++i)
                ascii = text[i].unicode() >= 0x20 && text[i].unicode() < 0x7F;
            if (ascii)
                plain = std::move(text);
        }
        found = m_plain.insert(index, std::move(plain));
    }
    return found->has_value() ? &**found : nullptr;
}

// Each character's glyph is looked up by its code minus 0x20, so callers must pass only printable
// ASCII: plainLine's lines and the digits of line numbers. The y of every glyph is the ascent,
// which makes `origin` the row's top.
void SourceView::drawPlain(QPainter &painter, QPointF origin, QStringView text) const
{
    if (text.isEmpty())
        return;
    QList<quint32> glyphs(text.size());
    QList<QPointF> positions(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        glyphs[i] = m_asciiGlyphs[size_t(text[i].unicode() - 0x20)];
        positions[i] = QPointF(i * m_advance, m_ascent);
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(origin, run);
}

// Builds a line's wrapped layout once per width. It shares the cache reset with plainLine,
// triggered here when the layout cache grows past 600. Wrapping breaks at word boundaries, or
// anywhere for a token longer than the width.
const QTextLayout &SourceView::layoutOf(qint64 index) const
{
    if (m_layoutWidth != textWidth() || m_layouts.size() > kSourceLayoutCache) {
        m_plain.clear();
        m_layouts.clear();
        m_layoutWidth = textWidth();
    }
    auto &slot = m_layouts[index];
    if (!slot) {
        // A carriage return before the line feed is part of the line as
        // stored (copied and quoted) but draws nothing.
        slot = std::make_shared<QTextLayout>(m_lines.drawn(index), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        slot->setTextOption(option);
        slot->setCacheEnabled(true);
        slot->beginLayout();
        qreal height = 0;
        // Each wrapped row is placed directly under the previous one, starting at y = 0 within the
        // line.
        for (QTextLine line = slot->createLine(); line.isValid(); line = slot->createLine()) {
            line.setLineWidth(m_layoutWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        slot->endLayout();
    }
    return *slot;
}

// A direct line takes one line spacing. A laid-out line takes its rows' height rounded up, at
// least one spacing: three rows of 17.4 give 52.2, which becomes 53.
int SourceView::heightOf(qint64 index) const
{
    if (plainLine(index))
        return m_lineSpacing;
    return qMax(m_lineSpacing, int(std::ceil(layoutOf(index).boundingRect().height())));
}

// The inset above the first line applies only when the view is at its top. Lines are added while
// their top is above the bottom margin, so the last line may be cut off; painting clips it. With
// bottom 286 and spacing 18 from m_first = 0, tops run 18, 36, … up to 270.
QList<SourceView::Placed> SourceView::placedLines() const
{
    QList<Placed> out;
    int top = kSourceTop + (m_first == 0 ? kSourceInset : 0);
    const int bottom = textBottom();
    for (qint64 index = m_first; index < m_lines.size() && top < bottom; ++index) {
        const int height = heightOf(index);
        out.append({index, top, height});
        top += height;
    }
    return out;
}

// A quick estimate that assumes unwrapped lines. With bottom 286 and spacing 18, one screen is
// (286 − 14 − 4) / 18 = 14 lines, so 1000 lines give the range 0 to 986. The pending flag merges
// repeated calls into one deferred measure.
void SourceView::updateScrollRange()
{
    // Until the lines at the end are measured, the range counts one screen
    // of unwrapped lines; measuring them waits until the first screen is
    // drawn, so opening a file lays out only what it shows.
    const qint64 count = m_lines.size();
    const int screen = qMax(1, (textBottom() - kSourceTop - kSourceInset) / m_lineSpacing);
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(screen);
    bar->setRange(0, int(qMax<qint64>(0, count - screen)));
    if (m_rangePending)
        return;
    m_rangePending = true;
    QTimer::singleShot(0, this, [this] {
        m_rangePending = false;
        measureScrollRange();
    });
}

// Walks up from the last line while heights still fit, so the maximum is the first index whose
// remaining lines fill the text without overshooting. With 1000 lines of 18 and 272 available, 15
// lines fit and the maximum becomes 985. A pending reveal is retried because the bar clamps its
// value to the new maximum.
void SourceView::measureScrollRange()
{
    // The last line may come to the bottom of the text, no further.
    const qint64 count = m_lines.size();
    const int available = textBottom() - kSourceTop;
    if (available <= 0)
        return;
    qint64 last = count - 1;
    int filled = 0;
    while (last >= 0 && filled + heightOf(last) <= available) {
        filled += heightOf(last);
        --last;
    }
    verticalScrollBar()->setRange(0, int(qBound<qint64>(0, last + 1, qMax<qint64>(0, count - 1))));
    if (m_revealPending)
        revealNamedLine();
}

void SourceView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    // The reveal is retried because a new height moves the middle of the text.
    if (m_revealPending)
        revealNamedLine();
}

// The pixel deltas are ignored: the bar's value is the first line's index, and the whole viewport
// repaints.
void SourceView::scrollContentsBy(int, int)
{
    m_first = verticalScrollBar()->value();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent shown(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&shown);
    }
}

// The reveal runs now and once more after pending events. Until that deferred pass clears the
// flag, resizes and range measures keep re-centring the line.
void SourceView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // The view may come on screen before its layout gives it its height:
    // the line is centred once the size is known.
    m_revealPending = m_marked.has_value();
    revealNamedLine();
    QTimer::singleShot(0, this, [this] {
        if (m_revealPending)
            revealNamedLine();
        m_revealPending = false;
    });
}

void SourceView::revealNamedLine()
{
    if (!m_marked || textBottom() <= kSourceTop)
        return;
    // The marked line's top goes to the middle: the lines above it fill
    // the upper half.
    const int half = (textBottom() - kSourceTop) / 2;
    qint64 first = *m_marked - 1;
    int filled = 0;
    while (first > 0 && filled + heightOf(first - 1) <= half) {
        filled += heightOf(first - 1);
        --first;
    }
    verticalScrollBar()->setValue(int(first));
    m_first = verticalScrollBar()->value();
    viewport()->update();
}

// A point above every line hits the first placed line, and one below them hits the last. On a
// direct line the column is the nearest letter boundary: x = 62 + 7.8 × 3.6 rounds to column 4. On
// a laid-out line, the wrapped row is chosen by y and the column by that row's xToCursor.
SourcePosition SourceView::positionAt(const QPoint &viewportPoint) const
{
    if (m_lines.isEmpty())
        return {};
    const QList<Placed> placed = placedLines();
    if (placed.isEmpty())
        return {qBound<qint64>(0, m_first, m_lines.size() - 1), 0};
    // Above the lines the first one shown, below them the last one shown.
    const Placed *hit = &placed.last();
    for (const Placed &line : placed)
        if (viewportPoint.y() < line.top + line.height) {
            hit = &line;
            break;
        }
    // One row of one advance a letter: the nearest boundary, as a layout finds it.
    if (const QString *plain = plainLine(hit->index)) {
        const qsizetype column = qRound((viewportPoint.x() - kSourceTextLeft) / m_advance);
        return {hit->index, qBound<qsizetype>(0, column, plain->size())};
    }
    const QTextLayout &layout = layoutOf(hit->index);
    if (layout.lineCount() == 0)
        return {hit->index, 0};
    const qreal y = viewportPoint.y() - hit->top;
    QTextLine row = layout.lineAt(layout.lineCount() - 1);
    for (int i = 0; i < layout.lineCount(); ++i)
        if (y < layout.lineAt(i).rect().bottom()) {
            row = layout.lineAt(i);
            break;
        }
    return {hit->index, row.xToCursor(viewportPoint.x() - kSourceTextLeft)};
}

// The 1-based number of the line under the point; there is none only when the file is empty.
std::optional<qint64> SourceView::lineAt(const QPoint &viewportPoint) const
{
    if (m_lines.isEmpty())
        return std::nullopt;
    return positionAt(viewportPoint).line + 1;
}

// Takes a 1-based number. The row spans the number column and the text up to the trailing margin.
// An empty rectangle means the line is not among the placed lines.
QRect SourceView::lineRect(qint64 number) const
{
    for (const Placed &line : placedLines())
        if (line.index + 1 == number)
            return QRect(0, line.top, viewport()->width() - kSourceTrailing, line.height);
    return {};
}

QString SourceView::selectedText() const
{
    return m_lines.between(m_anchor, m_caret);
}

// Both ends are clamped to the file before repainting and notifying.
void SourceView::select(SourcePosition anchor, SourcePosition caret)
{
    m_anchor = m_lines.clamped(anchor);
    m_caret = m_lines.clamped(caret);
    viewport()->update();
    emit selectionChanged();
}

void SourceView::copySelection() const
{
    if (hasSelection())
        copyToClipboard(selectedText(), false);
}

// The menu deletes itself when closed. Selection actions appear only while there is a selection.
// The line's text is read when the menu is built, and a number outside the file gives an empty
// text.
QMenu *SourceView::lineMenu(qint64 number)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sourceLineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (hasSelection()) {
        QAction *copy = menu->addAction(L("复制"));
        copy->setObjectName(QStringLiteral("sourceCopySelection"));
        connect(copy, &QAction::triggered, this, &SourceView::copySelection);
        if (m_quoteSelection) {
            QAction *quote = menu->addAction(L("引用所选内容"));
            quote->setObjectName(QStringLiteral("sourceQuoteSelection"));
            connect(quote, &QAction::triggered, this, [this] {
                // Read when chosen: the selection is decoded only for this.
                if (hasSelection() && m_quoteSelection)
                    m_quoteSelection(selectionStart().line + 1, selectedText());
            });
        }
        menu->addSeparator();
    }
    const QString text = number >= 1 && number <= m_lines.size() ? m_lines.at(number - 1) : QString();
    QAction *copy = menu->addAction(L("复制这一行"));
    copy->setObjectName(QStringLiteral("sourceCopyLine"));
    connect(copy, &QAction::triggered, this, [text] { copyToClipboard(text, false); });
    QAction *quote = menu->addAction(L("引用这一行"));
    quote->setObjectName(QStringLiteral("sourceQuoteLine"));
    connect(quote, &QAction::triggered, this, [this, number, text] {
        if (m_quoteLine)
            m_quoteLine(number, text);
    });
    return menu;
}

// From the keyboard, the caret's line is scrolled into view first. The bar's value change runs
// scrollContentsBy right away, so lineRect then finds the line and the menu opens at its text.
void SourceView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // From the keyboard: the menu of the line the selection moves on.
        if (m_lines.isEmpty())
            return;
        showLine(m_caret.line);
        const QRect line = lineRect(m_caret.line + 1);
        lineMenu(m_caret.line + 1)
            ->popup(viewport()->mapToGlobal(line.topLeft() + QPoint(kSourceTextLeft, 0)));
        return;
    }
    const auto number = lineAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!number)
        return;
    lineMenu(*number)->popup(event->globalPos());
}

// Shift keeps the anchor, so a shift-click extends the selection to the clicked point.
void SourceView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_lines.isEmpty()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const SourcePosition at = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_caret = at;
    m_dragging = true;
    viewport()->update();
    emit selectionChanged();
}

// Each move event while dragging beyond the text's top or bottom scrolls one line, so holding
// still stops the scrolling.
void SourceView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Dragged past the text's top or bottom, the lines move a line a step.
    const QPoint at = event->position().toPoint();
    QScrollBar *bar = verticalScrollBar();
    if (at.y() < kSourceTop)
        bar->setValue(bar->value() - 1);
    else if (at.y() > textBottom())
        bar->setValue(bar->value() + 1);
    const SourcePosition caret = positionAt(at);
    if (caret == m_caret)
        return;
    m_caret = caret;
    viewport()->update();
    emit selectionChanged();
}

void SourceView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    event->accept();
}

// Returns the caret's position after a selection key, or {-1, -1} when the key is not one.
// Sideways moves past a line's end or start cross to the next line's start or the previous line's
// end, and stay put at the file's ends.
SourcePosition SourceView::caretMovedBy(QKeyEvent *event) const
{
    const SourcePosition caret = m_caret;
    const QTextLayout &layout = layoutOf(caret.line);
    const int column = int(caret.column);
    const qsizetype length = layout.text().size();
    const bool lastLine = caret.line + 1 >= m_lines.size();
    const auto sideways = [&](QTextLayout::CursorMode mode, bool forward) -> SourcePosition {
        if (forward) {
            if (column < length)
                return {caret.line, layout.nextCursorPosition(column, mode)};
            return lastLine ? caret : SourcePosition{caret.line + 1, 0};
        }
        if (column > 0)
            return {caret.line, layout.previousCursorPosition(column, mode)};
        return caret.line == 0 ? caret
                               : SourcePosition{caret.line - 1, layoutOf(caret.line - 1).text().size()};
    };
    // Up and down go by drawn rows (a wrapped line has several), keeping the
    // caret's distance from the text's left edge.
    const auto vertical = [&](bool down) -> SourcePosition {
        if (layout.lineCount() == 0)
            return caret;
        QTextLine row = layout.lineForTextPosition(column);
        if (!row.isValid())
            row = layout.lineAt(layout.lineCount() - 1);
        const qreal x = row.cursorToX(column);
        const int next = row.lineNumber() + (down ? 1 : -1);
        if (next >= 0 && next < layout.lineCount())
            return {caret.line, layout.lineAt(next).xToCursor(x)};
        if (down && lastLine)
            return {caret.line, length};
        if (!down && caret.line == 0)
            return {0, 0};
        const qint64 line = caret.line + (down ? 1 : -1);
        const QTextLayout &other = layoutOf(line);
        if (other.lineCount() == 0)
            return {line, 0};
        return {line, other.lineAt(down ? 0 : other.lineCount() - 1).xToCursor(x)};
    };
    if (event->matches(QKeySequence::SelectNextChar))
        return sideways(QTextLayout::SkipCharacters, true);
    if (event->matches(QKeySequence::SelectPreviousChar))
        return sideways(QTextLayout::SkipCharacters, false);
    if (event->matches(QKeySequence::SelectNextWord))
        return sideways(QTextLayout::SkipWords, true);
    if (event->matches(QKeySequence::SelectPreviousWord))
        return sideways(QTextLayout::SkipWords, false);
    if (event->matches(QKeySequence::SelectNextLine))
        return vertical(true);
    if (event->matches(QKeySequence::SelectPreviousLine))
        return vertical(false);
    if (event->matches(QKeySequence::SelectStartOfLine))
        return {caret.line, 0};
    if (event->matches(QKeySequence::SelectEndOfLine))
        return {caret.line, length};
    if (event->matches(QKeySequence::SelectStartOfDocument))
        return {0, 0};
    if (event->matches(QKeySequence::SelectEndOfDocument))
        return m_lines.end();
    return {-1, -1};
}

// Copy and select all are handled first. Shift with a selection key moves the caret. Every other
// key goes to the scroll area, which handles scrolling keys itself.
void SourceView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        select({0, 0}, m_lines.end());
        event->accept();
        return;
    }
    if (!m_lines.isEmpty() && (event->modifiers() & Qt::ShiftModifier)) {
        // With nothing selected, a selection the keyboard starts begins where
        // the last click was, or at the top of the screen when that line has
        // scrolled away.
        if (!hasSelection()) {
            const QList<Placed> placed = placedLines();
            if (!placed.isEmpty() &&
                (m_caret.line < placed.first().index || m_caret.line > placed.last().index))
                m_anchor = m_caret = {placed.first().index, 0};
        }
        const SourcePosition caret = caretMovedBy(event);
        // A negative line means caretMovedBy did not recognise the key.
        if (caret.line >= 0) {
            moveCaret(caret);
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// The anchor stays, so the selection grows or shrinks. The caret is clamped and its line is
// scrolled into view.
void SourceView::moveCaret(SourcePosition caret)
{
    m_caret = m_lines.clamped(caret);
    showLine(m_caret.line);
    viewport()->update();
    emit selectionChanged();
}

// A line above the screen becomes the first line. For a line below, the bar scrolls by the fewest
// lines that bring the whole line above the bottom: with 272 available, 18-pixel lines, index 50
// and m_first 20, 15 lines fit, so index 36 goes first.
void SourceView::showLine(qint64 index)
{
    if (index < m_first) {
        verticalScrollBar()->setValue(int(index));
        return;
    }
    // The fewest lines scrolled that bring the whole line above the bottom.
    const int available = textBottom() - kSourceTop;
    qint64 first = index;
    int filled = heightOf(index);
    while (first > m_first && filled + heightOf(first - 1) <= available) {
        filled += heightOf(first - 1);
        --first;
    }
    if (first > m_first) {
        QScrollBar *bar = verticalScrollBar();
        // The estimated range can be smaller than the needed value, and setValue would clamp to
        // it, so the maximum is raised first.
        if (first > bar->maximum())
            bar->setMaximum(int(first));
        bar->setValue(int(first));
    }
}

// The viewport is opaque, so the dirty area is filled with paper first. The clip keeps the top and
// bottom margins clear of a cut-off last line. Lines outside the dirty rectangle are skipped.
void SourceView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, ink(&Ink::paper));
    painter.setClipRect(QRect(0, kSourceTop, viewport()->width(), qMax(0, textBottom() - kSourceTop)));
    painter.setFont(m_font);
    const QColor text = ink(&Ink::text);
    const QColor muted = ink(&Ink::muted);
    const QColor selected = ink(&Ink::selected);
    const SourcePosition from = selectionStart();
    const SourcePosition to = selectionEnd();
    const bool selecting = hasSelection();
    const int rowWidth = viewport()->width() - kSourceTrailing;
    for (const Placed &line : placedLines()) {
        if (line.top > dirty.bottom())
            break;
        if (line.top + line.height < dirty.top())
            continue;
        const qint64 number = line.index + 1;
        // The mark covers the number and every wrapped row of the line.
        if (m_marked && number == *m_marked)
            painter.fillRect(QRect(0, line.top, rowWidth, line.height), ink(&Ink::warningSoft));
        // Digits of a monospace font share one advance: the number is placed
        // at the trailing edge without measuring it, on the first row's baseline.
        const QString digits = QString::number(number);
        // Numbers end at x = 44. Three digits at advance 7.8 start at 44 − 23.4 = 20.6.
        painter.setPen(muted);
        // drawPlain draws from the row's top, so its y is the baseline minus the ascent. drawText
        // takes the baseline itself.
        if (m_plainGlyphs)
            drawPlain(
                painter,
                QPointF(kSourceNumberWidth - m_advance * digits.size(), line.top + m_baseline - m_ascent),
                digits);
        else
            painter.drawText(
                QPointF(kSourceNumberWidth - m_digitAdvance * digits.size(), line.top + m_baseline), digits);
        // Lines strictly between the selection's first and last line are selected in full.
        const bool inSelection = selecting && line.index >= from.line && line.index <= to.line;
        if (const QString *plain = plainLine(line.index)) {
            if (inSelection) {
                const qsizetype length = plain->size();
                // On a direct line, columns map straight to x. A line that the selection continues
                // past gets length + 1 columns, so one more advance marks the line feed.
                const qsizetype start = line.index == from.line ? qMin(from.column, length) : 0;
                // The line feed selected too: a space's width after the text.
                const qreal end = line.index == to.line ? qMin(to.column, length) : length + 1;
                if (end > start)
                    painter.fillRect(QRectF(kSourceTextLeft + start * m_advance, line.top,
                                            (end - start) * m_advance, m_rowHeight),
                                     selected);
            }
            painter.setPen(text);
            drawPlain(painter, QPointF(kSourceTextLeft, line.top), *plain);
            continue;
        }
        // The layout draws its own selection background through a format range over the selected
        // columns.
        const QTextLayout &layout = layoutOf(line.index);
        QList<QTextLayout::FormatRange> ranges;
        if (inSelection) {
            const qsizetype length = layout.text().size();
            const qsizetype start = line.index == from.line ? qMin(from.column, length) : 0;
            const qsizetype end = line.index == to.line ? qMin(to.column, length) : length;
            if (end > start) {
                QTextLayout::FormatRange range;
                range.start = int(start);
                range.length = int(end - start);
                range.format.setBackground(selected);
                ranges.append(range);
            }
            // The line feed is selected too: a space's width after the text.
            if (line.index < to.line && layout.lineCount() > 0) {
                const QTextLine last = layout.lineAt(layout.lineCount() - 1);
                const qreal x = kSourceTextLeft + last.cursorToX(int(length));
                painter.fillRect(QRectF(x, line.top + last.y(), m_digitAdvance, last.height()), selected);
            }
        }
        painter.setPen(text);
        layout.draw(&painter, QPointF(kSourceTextLeft, line.top), ranges);
    }
}
