#include "preview/SourceView.h"

#include "preview/core/PreviewRules.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Surfaces.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLine>
#include <QTimer>

// The number column beside the text, 44 points wide, numbers at its trailing edge.
class SourceGutter final : public QWidget
{
public:
    explicit SourceGutter(SourceView *view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *event) override { m_view->paintGutter(event); }

private:
    SourceView *m_view;
};

namespace {
constexpr int kSourceNumberWidth = 44;
constexpr int kSourceGap = 14;
// The text's inset inside the viewport: left and right, and above the first line.
constexpr int kSourceInset = 4;
// Laid-out lines kept while scrolling; a screen needs far fewer.
constexpr qsizetype kSourceLayoutCache = 600;
} // namespace

SourceView::SourceView(SourceLines lines, std::optional<qint64> namedLine,
                       std::function<void(qint64, const QString &)> quoteLine, QWidget *parent)
    : QAbstractScrollArea(parent), m_lines(std::move(lines)),
      m_marked(previewrules::markedLine(namedLine, m_lines.size())), m_quoteLine(std::move(quoteLine)),
      m_gutter(new SourceGutter(this))
{
    setObjectName(QStringLiteral("sourceView"));
    setAccessibleName(L("源码"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setViewportMargins(kSourceNumberWidth + kSourceGap, 14, 18, 14);
    verticalScrollBar()->setSingleStep(1);
    connect(&Look::shared(), &Look::changed, this, &SourceView::refreshLook);
    refreshLook();
}

SourceView::~SourceView() = default;

void SourceView::refreshLook()
{
    setFont(fonts::monospace(13));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, ink(&Ink::paper));
    palette.setColor(QPalette::Text, ink(&Ink::text));
    palette.setColor(QPalette::Window, ink(&Ink::paper));
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    m_layouts.clear();
    updateScrollRange();
    viewport()->update();
    m_gutter->update();
}

void SourceView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(L("源码"));
}

int SourceView::textWidth() const
{
    return qMax(1, viewport()->width() - 2 * kSourceInset);
}

const QTextLayout &SourceView::layoutOf(qint64 index) const
{
    if (m_layoutWidth != textWidth() || m_layouts.size() > kSourceLayoutCache) {
        m_layouts.clear();
        m_layoutWidth = textWidth();
    }
    auto &slot = m_layouts[index];
    if (!slot) {
        QString text = m_lines.at(index);
        // A carriage return before the line feed is part of the line as
        // stored (copied and quoted) but draws nothing.
        if (text.endsWith(u'\r'))
            text.chop(1);
        slot = std::make_shared<QTextLayout>(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        slot->setTextOption(option);
        slot->setCacheEnabled(true);
        slot->beginLayout();
        qreal height = 0;
        for (QTextLine line = slot->createLine(); line.isValid(); line = slot->createLine()) {
            line.setLineWidth(m_layoutWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        slot->endLayout();
    }
    return *slot;
}

int SourceView::heightOf(qint64 index) const
{
    return qMax(fontMetrics().lineSpacing(), int(std::ceil(layoutOf(index).boundingRect().height())));
}

QList<SourceView::Placed> SourceView::placedLines() const
{
    QList<Placed> out;
    int top = m_first == 0 ? kSourceInset : 0;
    const int bottom = viewport()->height();
    for (qint64 index = m_first; index < m_lines.size() && top < bottom; ++index) {
        const int height = heightOf(index);
        out.append({index, top, height});
        top += height;
    }
    return out;
}

void SourceView::updateScrollRange()
{
    // Until the lines at the end are measured, the range counts one screen
    // of unwrapped lines; measuring them waits until the first screen is
    // drawn, so opening a file lays out only what it shows.
    const qint64 count = m_lines.size();
    const int spacing = qMax(1, fontMetrics().lineSpacing());
    const int screen = qMax(1, (viewport()->height() - kSourceInset) / spacing);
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

void SourceView::measureScrollRange()
{
    // The last line may come to the bottom of the viewport, no further.
    const qint64 count = m_lines.size();
    qint64 last = count - 1;
    if (viewport()->height() <= 0)
        return;
    int filled = 0;
    while (last >= 0 && filled + heightOf(last) <= viewport()->height() - kSourceInset) {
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
    const QRect area = contentsRect();
    m_gutter->setGeometry(area.left(), area.top() + 14, kSourceNumberWidth + kSourceGap, area.height() - 28);
    updateScrollRange();
    if (m_revealPending)
        revealNamedLine();
}

void SourceView::scrollContentsBy(int, int)
{
    m_first = verticalScrollBar()->value();
    viewport()->update();
    m_gutter->update();
}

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
    if (!m_marked || viewport()->height() <= 0)
        return;
    // The marked line's top goes to the middle: the lines above it fill
    // the upper half.
    const int half = viewport()->height() / 2;
    qint64 first = *m_marked - 1;
    int filled = 0;
    while (first > 0 && filled + heightOf(first - 1) <= half) {
        filled += heightOf(first - 1);
        --first;
    }
    verticalScrollBar()->setValue(int(first));
    m_first = verticalScrollBar()->value();
    viewport()->update();
    m_gutter->update();
}

std::optional<qint64> SourceView::lineAt(const QPoint &viewportPoint) const
{
    if (m_lines.isEmpty())
        return std::nullopt;
    const QList<Placed> placed = placedLines();
    if (!placed.isEmpty() && viewportPoint.y() < placed.first().top)
        return placed.first().index + 1;
    for (const Placed &line : placed)
        if (viewportPoint.y() >= line.top && viewportPoint.y() < line.top + line.height)
            return line.index + 1;
    return std::nullopt;
}

QMenu *SourceView::lineMenu(qint64 number)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sourceLineMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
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

void SourceView::contextMenuEvent(QContextMenuEvent *event)
{
    const auto number = lineAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!number)
        return;
    lineMenu(*number)->popup(event->globalPos());
}

void SourceView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(ink(&Ink::text));
    for (const Placed &line : placedLines()) {
        if (line.top > event->rect().bottom())
            break;
        if (line.top + line.height < event->rect().top())
            continue;
        // The mark covers every wrapped row of the line, edge to edge.
        if (m_marked && line.index + 1 == *m_marked)
            painter.fillRect(QRect(0, line.top, viewport()->width(), line.height), ink(&Ink::warningSoft));
        layoutOf(line.index).draw(&painter, QPointF(kSourceInset, line.top));
    }
}

void SourceView::paintGutter(QPaintEvent *event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), ink(&Ink::paper));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const qreal digitAdvance = metrics.horizontalAdvance(u'0');
    const qreal baseline = (metrics.lineSpacing() - metrics.height()) / 2 + metrics.ascent();
    for (const Placed &line : placedLines()) {
        if (line.top > event->rect().bottom())
            break;
        if (line.top + line.height < event->rect().top())
            continue;
        const qint64 number = line.index + 1;
        if (m_marked && number == *m_marked)
            painter.fillRect(QRect(0, line.top, m_gutter->width(), line.height), ink(&Ink::warningSoft));
        // Digits of a monospace font share one advance: the number is placed
        // at the trailing edge without measuring it, on the first row's baseline.
        const QString digits = QString::number(number);
        painter.setPen(ink(&Ink::muted));
        painter.drawText(QPointF(kSourceNumberWidth - digitAdvance * digits.size(), line.top + baseline),
                         digits);
    }
}
