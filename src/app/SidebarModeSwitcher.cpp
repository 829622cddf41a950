/*
 * Draws and drives a two-segment switch between the sidebar's perspectives. titles() picks the
 * richest title mode whose ideal segment widths, from idealWidth, fit the inner width. segmentRect
 * hands those widths to sidebar::segmentWidths and lays the segments out left to right, with
 * 3-pixel gaps and margins. paintEvent, mouseMoveEvent and mouseReleaseEvent all go through
 * segmentRect, so drawing and hit-testing use the same geometry. m_current and m_hovered are the
 * only state; a click sets the current perspective, repaints and emits chosen.
 */
#include "app/SidebarModeSwitcher.h"

#include "app/detail/DesktopShared.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/detail/Paint.h"

#include <QMouseEvent>
#include <QPainter>

using desktop::ink;

SidebarModeSwitcher::SidebarModeSwitcher(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("perspectiveSwitcher"));
    setMouseTracking(true);
    // 27 for the segments plus 3 pixels of margin above and below, the same 3-pixel inset that
    // segmentRect uses.
    setFixedHeight(27 + 6);
}

void SidebarModeSwitcher::setCurrent(SidebarPerspective perspective)
{
    // Repaints but emits nothing; only a click emits chosen.
    m_current = perspective;
    update();
}

double SidebarModeSwitcher::idealWidth(int index, Titles titles) const
{
    const auto p = sidebarperspective::allCases[size_t(index)];
    const bool selected = p == m_current;
    // An 11-pixel icon with 7 pixels of padding on each side gives 25 without a title. A title
    // adds a 4.5 gap and its advance in the segment's font, which is medium when selected, so the
    // selected segment's width depends on m_current.
    double width = 7 + 11 + 7;
    const bool showsTitle = titles == Titles::all || (titles == Titles::activeOnly && selected);
    if (showsTitle) {
        const QFont font = fonts::vezidIrev(11.5, selected ? FontWeight::medium : FontWeight::regular);
        width += 4.5 + QFontMetricsF(font).horizontalAdvance(sidebarperspective::title(p));
    }
    return width;
}

SidebarModeSwitcher::Titles SidebarModeSwitcher::titles() const
{
    // Tries all titles, then only the active one, and falls back to icons only. Both segments plus
    // the 3-pixel gap must fit in the width less 6 of outer margin. Example: segments of 69.5 and
    // 79.5 need 152, so all titles show from a width of 158.
    const double available = width() - 6;
    for (Titles t : {Titles::all, Titles::activeOnly}) {
        if (idealWidth(0, t) + idealWidth(1, t) + 3 <= available)
            return t;
    }
    return Titles::none;
}

QSize SidebarModeSwitcher::sizeHint() const
{
    // Ideal size with all titles: both segments, the 3-pixel gap and 3 pixels of margin on each
    // side; 33 matches the fixed height.
    return {int(idealWidth(0, Titles::all) + idealWidth(1, Titles::all) + 9), 33};
}

QRectF SidebarModeSwitcher::segmentRect(int index) const
{
    const Titles t = titles();
    // Each segment starts 3 pixels past the previous one's end, so segment 1 begins at 3 +
    // widths[0] + 3.
    const QList<double> widths = sidebar::segmentWidths({idealWidth(0, t), idealWidth(1, t)}, width() - 6, 3);
    double x = 3;
    for (int i = 0; i < index; ++i)
        x += widths[i] + 3;
    return QRectF(x, 3, widths[index], height() - 6);
}

void SidebarModeSwitcher::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the whole widget first. A segment then gets a rounded fill when selected, a fainter
    // one when only hovered, and none otherwise.
    paint::fill(painter, QRectF(rect()), 8.5, ink(&Ink::paper, 0.48));
    const Titles t = titles();
    for (int i = 0; i < 2; ++i) {
        const auto p = sidebarperspective::allCases[size_t(i)];
        const bool selected = p == m_current;
        const bool hovered = m_hovered == i;
        const QRectF segment = segmentRect(i);
        if (selected)
            paint::fill(painter, segment, 6.5, ink(&Ink::selected));
        else if (hovered)
            paint::fill(painter, segment, 6.5, ink(&Ink::selected, 0.45));
        const QColor iconColor = selected  ? ink(&Ink::text)
                                 : hovered ? ink(&Ink::text, 0.85)
                                           : ink(&Ink::muted);
        const QColor textColor = selected  ? ink(&Ink::text)
                                 : hovered ? ink(&Ink::text, 0.88)
                                           : ink(&Ink::muted);
        const bool showsTitle = t == Titles::all || (t == Titles::activeOnly && selected);
        const QFont font = fonts::vezidIrev(11.5, selected ? FontWeight::medium : FontWeight::regular);
        const QString title = sidebarperspective::title(p);
        // The icon-plus-title width is centred in the segment. The title is drawn 15.5 past the
        // icon's left edge, the same 11 + 4.5 that this width counts.
        const double content = 11 + (showsTitle ? 4.5 + QFontMetricsF(font).horizontalAdvance(title) : 0);
        double x = segment.center().x() - content / 2;
        // The selected segment uses the active icon; the pixmap is rendered for the device pixel
        // ratio.
        const QString icon = selected ? sidebarperspective::activeIcon(p) : sidebarperspective::icon(p);
        const QPixmap pixmap = Symbols::pixmap(icon, iconColor, 12, devicePixelRatioF());
        painter.drawPixmap(QRectF(x, segment.center().y() - 6, 12, 12), pixmap, pixmap.rect());
        if (showsTitle) {
            painter.setFont(font);
            painter.setPen(textColor);
            painter.drawText(QRectF(x + 15.5, segment.top(), content, segment.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, title);
        }
    }
}

void SidebarModeSwitcher::mouseMoveEvent(QMouseEvent *event)
{
    // If two rects overlapped, the later segment would win. The tooltip and repaint change only
    // when the hovered segment changes, so moving within one segment does not repaint.
    std::optional<int> hovered;
    for (int i = 0; i < 2; ++i)
        if (segmentRect(i).contains(event->position()))
            hovered = i;
    if (hovered != m_hovered) {
        m_hovered = hovered;
        setToolTip(hovered ? sidebarperspective::title(sidebarperspective::allCases[size_t(*hovered)])
                           : QString());
        update();
    }
}

void SidebarModeSwitcher::mouseReleaseEvent(QMouseEvent *event)
{
    // A release inside a segment selects it and emits chosen, even for the segment that is already
    // current; no matching press is checked.
    for (int i = 0; i < 2; ++i)
        if (segmentRect(i).contains(event->position())) {
            const auto p = sidebarperspective::allCases[size_t(i)];
            setCurrent(p);
            emit chosen(p);
        }
}

void SidebarModeSwitcher::leaveEvent(QEvent *)
{
    // Clears the hover so no segment stays highlighted once the pointer leaves.
    m_hovered.reset();
    update();
}
