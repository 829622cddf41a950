/*
 * Draws a pill-shaped switch between the sidebar perspectives and lays out its two segments so
 * that titles drop away as the width shrinks. The switcher owns one segment button for each of the
 * first two entries of allCases, and a click goes through choose, which sets m_current, re-places
 * the segments, repaints them and emits chosen. While painting, each segment reads from its
 * switcher whether it is selected and which titles show, so the switcher's width and current
 * perspective are the only shared state. An accessibility factory, installed once per process,
 * presents every segment as a checkable radio button, and each change of selection reports the
 * flip of the checked flag for the old and the new segment.
 */
#include "window/SidebarModeSwitcher.h"

#include "ui-kit/Look.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitAccessible.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QAccessible>
#include <QPainter>


namespace {
// A segment as assistive technology reads it: a radio button named by its
// title, checked while its perspective is shown, whose press shows it.
class AccessibleSegment final : public KitAccessibleWidget
{
public:
    explicit AccessibleSegment(SidebarModeSegment *segment)
        : KitAccessibleWidget(segment, QAccessible::RadioButton)
    {}

    // The checked flag is read from selected() each time it is asked for, so nothing here can fall
    // out of step with the switcher; once the widget is gone the base state is returned unchanged.
    QAccessible::State state() const override
    {
        QAccessible::State state = KitAccessibleWidget::state();
        if (SidebarModeSegment *target = segment()) {
            state.checkable = true;
            state.checked = target->selected();
        }
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = KitAccessibleWidget::actionNames();
        // The press action is offered only while the segment is enabled, and it is put first so
        // that it is the default action.
        if (segment() && segment()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        // At once, not after a pressed look: the list changes as the call returns.
        if (action == pressAction() && segment() && segment()->isEnabled())
            segment()->click();
        else
            KitAccessibleWidget::doAction(action);
    }

private:
    // The cast relies on segmentInterface creating this interface only for objects whose class
    // name is SidebarModeSegment.
    SidebarModeSegment *segment() const { return static_cast<SidebarModeSegment *>(target()); }
};

// Qt asks each installed factory for every object that needs an interface; returning nullptr
// leaves any other class to other factories or to Qt's default.
QAccessibleInterface *segmentInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("SidebarModeSegment") && object && object->isWidgetType())
        return new AccessibleSegment(static_cast<SidebarModeSegment *>(object));
    return nullptr;
}

void installAccessibility()
{
    // A function-local static is initialised once, so building several switchers still installs
    // the factory only a single time.
    static const bool installed = [] {
        QAccessible::installFactory(segmentInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

// all shows every title, activeOnly shows only the selected segment's title, and none shows no
// title at all.
bool showsTitle(SidebarModeSwitcher::Titles titles, bool selected)
{
    return titles == SidebarModeSwitcher::Titles::all ||
           (titles == SidebarModeSwitcher::Titles::activeOnly && selected);
}
} // namespace

// ---- segment -----------------------------------------------------------------------

SidebarModeSegment::SidebarModeSegment(SidebarPerspective perspective, SidebarModeSwitcher *switcher)
    : QAbstractButton(switcher), m_switcher(switcher), m_perspective(perspective)
{
    const QString title = sidebarperspective::title(perspective);
    // The object name is "perspective-" followed by the perspective's raw value, which gives each
    // segment a stable name to look it up by.
    setObjectName(QStringLiteral("perspective-") + sidebarperspective::rawValue(perspective));
    setText(title);
    setAccessibleName(title);
    setPlainToolTip(this, title);
    // The keyboard reaches it; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

bool SidebarModeSegment::selected() const
{
    // The selection lives only in the switcher, so one setCurrent changes the answer for both
    // segments at once.
    return m_switcher->current() == m_perspective;
}

void SidebarModeSegment::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = this->selected();
    // The hover tint is not drawn on the selected segment, which keeps the full selected fill.
    const bool hovered = m_hovered && !selected;
    const QRectF segment = QRectF(rect());
    if (selected)
        paint::fill(painter, segment, 6.5, ink(&Ink::selected));
    else if (hovered)
        paint::fill(painter, segment, 6.5, ink(&Ink::selected, 0.45));
    // The ring is inset by half of its 1.5 pen width (0.75), so the stroke stays inside the
    // widget's rectangle.
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(segment.adjusted(0.75, 0.75, -0.75, -0.75), 6.5, 6.5);
    }
    const QColor iconColor = selected ? ink(&Ink::text) : hovered ? ink(&Ink::text, 0.85) : ink(&Ink::muted);
    const QColor textColor = selected ? ink(&Ink::text) : hovered ? ink(&Ink::text, 0.88) : ink(&Ink::muted);
    const bool withTitle = showsTitle(m_switcher->titles(), selected);
    const QFont font = fonts::styledFont(11.5, selected ? FontWeight::medium : FontWeight::regular);
    const QString title = text();
    // The icon counts as 11, and a title adds a 4.5 gap plus its advance; a title 60 wide gives 11
    // + 4.5 + 60 = 75.5.
    const double content = 11 + (withTitle ? 4.5 + QFontMetricsF(font).horizontalAdvance(title) : 0);
    // The block is centred: in a segment 100 wide, content 75.5 starts at 50 - 37.75 = 12.25.
    const double x = segment.center().x() - content / 2;
    const QString icon =
        selected ? sidebarperspective::activeIcon(m_perspective) : sidebarperspective::icon(m_perspective);
    const QPixmap pixmap = Symbols::pixmap(icon, iconColor, 12, devicePixelRatioF());
    // The 12-point icon is centred on the segment's middle; the title then starts 15.5 to the
    // right of x, which is 11 + 4.5.
    painter.drawPixmap(QRectF(x, segment.center().y() - 6, 12, 12), pixmap, pixmap.rect());
    if (withTitle) {
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(QRectF(x + 15.5, segment.top(), content, segment.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
    }
}

void SidebarModeSegment::enterEvent(QEnterEvent *event)
{
    // Hover is tracked in m_hovered, which paintEvent reads, and update() repaints so the tint
    // appears at once.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarModeSegment::leaveEvent(QEvent *event)
{
    // Only this segment's own hover ends: another's is left alone.
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- switcher ----------------------------------------------------------------------

SidebarModeSwitcher::SidebarModeSwitcher(QWidget *parent) : QWidget(parent)
{
    // The factory is in place before any segment exists, so the first accessibility query about a
    // segment already finds it.
    installAccessibility();
    setObjectName(QStringLiteral("perspectiveSwitcher"));
    // 27 for the segments plus a 3-point margin above and below; segmentRect uses y 3 and height()
    // - 6 to match.
    setFixedHeight(27 + 6);
    // Segment i shows allCases[i] for i = 0 and 1, so allCases must hold at least two
    // perspectives.
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const SidebarPerspective perspective = sidebarperspective::allCases[i];
        m_segments[i] = new SidebarModeSegment(perspective, this);
        connect(m_segments[i], &QAbstractButton::clicked, this, [this, perspective] { choose(perspective); });
    }
    // The tab order runs from the first segment to the second.
    setTabOrder(m_segments[0], m_segments[1]);
}

SidebarModeSegment *SidebarModeSwitcher::segment(SidebarPerspective perspective) const
{
    for (SidebarModeSegment *segment : m_segments)
        if (segment->perspective() == perspective)
            return segment;
    // Any perspective not held by one of the two segments gives nullptr.
    return nullptr;
}

void SidebarModeSwitcher::setCurrent(SidebarPerspective perspective)
{
    // Choosing the current perspective again repaints nothing and sends no accessibility event.
    if (perspective == m_current)
        return;
    const SidebarPerspective previous = m_current;
    m_current = perspective;
    // The titles shown may change with the selection.
    placeSegments();
    for (SidebarModeSegment *segment : m_segments) {
        segment->update();
        // Every segment is repainted, but only the previous one and the new one get a state-change
        // event, so each real change sends exactly two.
        if (segment->perspective() == previous || segment->perspective() == perspective) {
            // A State with only checked set says which flag changed; assistive technology then
            // reads the new value through state().
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(segment, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void SidebarModeSwitcher::choose(SidebarPerspective perspective)
{
    setCurrent(perspective);
    // chosen is emitted even when the perspective was already current, because setCurrent's early
    // return does not stop it.
    emit chosen(perspective);
}

// 7 + 11 + 7 = 25 without a title; a title adds 4.5 plus its advance in the weight it is painted
// in (medium when selected), so a title 60 wide gives 89.5.
double SidebarModeSwitcher::idealWidth(int index, Titles titles) const
{
    const auto p = sidebarperspective::allCases[size_t(index)];
    const bool selected = p == m_current;
    double width = 7 + 11 + 7;
    if (showsTitle(titles, selected)) {
        const QFont font = fonts::styledFont(11.5, selected ? FontWeight::medium : FontWeight::regular);
        width += 4.5 + QFontMetricsF(font).horizontalAdvance(sidebarperspective::title(p));
    }
    return width;
}

SidebarModeSwitcher::Titles SidebarModeSwitcher::titles() const
{
    // Each side loses a 3-point margin; all is tried before activeOnly, and the first whose two
    // widths plus the 3-point gap fit wins. At width 200, widths 89.5 and 80.5 need 173 ≤ 194, so
    // all titles show.
    const double available = width() - 6;
    for (Titles t : {Titles::all, Titles::activeOnly}) {
        if (idealWidth(0, t) + idealWidth(1, t) + 3 <= available)
            return t;
    }
    return Titles::none;
}

QSize SidebarModeSwitcher::sizeHint() const
{
    // Both segments with every title, plus 9 for the left margin, the gap and the right margin; 33
    // matches the fixed height.
    return {int(idealWidth(0, Titles::all) + idealWidth(1, Titles::all) + 9), 33};
}

QRectF SidebarModeSwitcher::segmentRect(int index) const
{
    const Titles t = titles();
    // The final widths come from sidebar::segmentWidths, given the two ideal widths, the space
    // inside the margins and a gap of 3.
    const QList<double> widths = sidebar::segmentWidths({idealWidth(0, t), idealWidth(1, t)}, width() - 6, 3);
    double x = 3;
    // Each earlier segment moves x by its width plus the 3-point gap.
    for (int i = 0; i < index; ++i)
        x += widths[i] + 3;
    return QRectF(x, 3, widths[index], height() - 6);
}

void SidebarModeSwitcher::placeSegments()
{
    for (size_t i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setGeometry(segmentRect(int(i)).toAlignedRect());
}

void SidebarModeSwitcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The titles that fit depend on the new width, so the segments are placed again after every
    // resize.
    placeSegments();
}

void SidebarModeSwitcher::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint::fill(painter, QRectF(rect()), 8.5, ink(&Ink::paper, 0.48));
}
