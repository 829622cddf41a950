/*
 * Places the sidebar, the chat column and an optional inspector side by side, with widths from
 * windowcolumns::widths over the widget width and the stored shares, or a drag's uncommitted
 * share. Each relayout sets the child geometry and then gives each ColumnGrip a fresh Handle whose
 * closures drive the drag cycle. A grip's resize sets the drag share and relayouts; commit writes
 * that share to Defaults and clears it; reset writes the default share. The closures hold a
 * QPointer, so a grip that outlives the columns does nothing.
 */
#include "window/WindowColumns.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/Look.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// ---- ColumnGrip ------------------------------------------------------------------

ColumnGrip::ColumnGrip(const QString &label, QWidget *parent)
    : QWidget(parent)
{
    // The grip draws nothing, so it needs no system background; tab focus lets keyboard users
    // reach it for the arrow keys.
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ColumnGrip::setHandle(Handle handle)
{
    m_handle = std::move(handle);
    m_hasHandle = true;
    // Refreshed on every setHandle, which relayout calls, so the description follows the current
    // width.
    setAccessibleDescription(windowcolumns::accessibleValue(m_handle.size));
}

void ColumnGrip::increment()
{
    // Until setHandle runs, the Handle's std::function members are empty, and calling an empty one
    // throws std::bad_function_call.
    if (!m_hasHandle)
        return;
    // Committed at once, since keyboard and assistive steps have no release to wait for.
    m_handle.resize(m_handle.size + windowcolumns::accessibilityStep);
    m_handle.commit();
}

void ColumnGrip::decrement()
{
    if (!m_hasHandle)
        return;
    m_handle.resize(m_handle.size - windowcolumns::accessibilityStep);
    m_handle.commit();
}

void ColumnGrip::mousePressEvent(QMouseEvent *event)
{
    if (!m_hasHandle || event->button() != Qt::LeftButton)
        return;
    // Stores the pointer x in scene coordinates and the size at press. Moves measure from these,
    // not from the latest handle size, because relayout replaces the handle during a drag.
    m_start = std::make_pair(event->scenePosition().x(), m_handle.size);
}

void ColumnGrip::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_hasHandle || event->button() != Qt::LeftButton)
        return;
    // Clearing the press keeps the following release from committing a drag after the reset.
    m_start.reset();
    m_handle.reset();
}

void ColumnGrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_start || !m_hasHandle)
        return;
    // Example: direction 1, press at x 200 with size 240, move to 230 gives resize(270). With
    // direction -1 (the inspector), the same move gives 210.
    m_handle.resize(m_start->second + m_handle.direction * (event->scenePosition().x() - m_start->first));
}

void ColumnGrip::mouseReleaseEvent(QMouseEvent *)
{
    // Only a left-button press records m_start, so other releases commit nothing.
    const bool dragging = m_start.has_value();
    m_start.reset();
    if (dragging && m_hasHandle)
        m_handle.commit();
}

void ColumnGrip::keyPressEvent(QKeyEvent *event)
{
    const bool right = event->key() == Qt::Key_Right;
    const bool left = event->key() == Qt::Key_Left;
    if (!right && !left) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The arrow towards which the column grows makes it wider.
    if (right == (m_handle.direction > 0))
        increment();
    else
        decrement();
}

// ---- WindowColumns ----------------------------------------------------------------

WindowColumns::WindowColumns(QWidget *sidebar, QWidget *chat, QWidget *parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
    , m_chat(chat)
    , m_sidebarGrip(new ColumnGrip(L("项目栏宽度"), this))
    , m_inspectorGrip(new ColumnGrip(L("运行详情宽度"), this))
{
    setObjectName(QStringLiteral("desktopColumns"));
    m_sidebarGrip->setObjectName(QStringLiteral("sidebarGrip"));
    m_inspectorGrip->setObjectName(QStringLiteral("inspectorGrip"));
    sidebar->setParent(this);
    chat->setParent(this);
    // Hidden until an inspector is set; relayout then shows it.
    m_inspectorGrip->hide();
    // The dividers take their colour from Look, so a look change must repaint them.
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
    relayout();
}

void WindowColumns::setChat(QWidget *chat)
{
    if (chat == m_chat)
        return;
    // The old chat is hidden now and deleted later from the event loop.
    if (m_chat)
        m_chat->deleteLater();
    if (m_chat)
        m_chat->hide();
    m_chat = chat;
    chat->setParent(this);
    chat->show();
    relayout();
}

void WindowColumns::setInspector(QWidget *inspector)
{
    if (inspector == m_inspector)
        return;
    // A null inspector clears the third column; relayout then hides its grip.
    if (m_inspector) {
        m_inspector->hide();
        m_inspector->deleteLater();
    }
    m_inspector = inspector;
    if (inspector) {
        inspector->setParent(this);
        inspector->show();
    }
    relayout();
}

double WindowColumns::sidebarShare() const
{
    // With no stored value, the default share is used.
    return Defaults::shared().number(windowcolumns::sidebarShareKey).value_or(windowcolumns::defaultShare);
}

double WindowColumns::inspectorShare() const
{
    return Defaults::shared().number(windowcolumns::inspectorShareKey).value_or(windowcolumns::defaultShare);
}

windowcolumns::Widths WindowColumns::currentWidths() const
{
    // During a drag the uncommitted share overrides the stored one, so the columns follow the
    // pointer before anything is written.
    return windowcolumns::widths(width(), showsInspector(), m_dragSidebar.value_or(sidebarShare()),
                                  m_dragInspector.value_or(inspectorShare()));
}

QSize WindowColumns::minimumSizeHint() const
{
    // The extra 1 is the divider between sidebar and chat.
    return {int(windowcolumns::sidebarMinimum + windowcolumns::minimumChat + 1), 300};
}

void WindowColumns::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void WindowColumns::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const auto w = currentWidths();
    const QColor border = Look::shared().color(&Ink::border);
    // The sidebar divider is 1 wide at x = sidebar width, which is why the chat starts at sidebar
    // + 1.
    painter.fillRect(QRectF(w.sidebar, 0, 1, height()), border);
    if (showsInspector())
        painter.fillRect(QRectF(w.width - w.inspector - 1, 0, 1, height()), border);
}

void WindowColumns::relayout()
{
    using namespace windowcolumns;
    const Widths w = currentWidths();
    const int h = height();
    if (m_sidebar)
        m_sidebar->setGeometry(0, 0, int(w.sidebar), h);
    if (m_chat) {
        m_chat->setGeometry(int(w.sidebar + 1), 0, int(w.chat), h);
        m_chat->setProperty("desktopReadingInset", readingInset(w.chat));
    }
    if (m_inspector)
        m_inspector->setGeometry(int(w.width - w.inspector), 0, int(w.inspector), h);

    // The grips keep these closures, which may run after this widget is destroyed.
    QPointer<WindowColumns> self(this);
    ColumnGrip::Handle left;
    left.size = w.sidebar;
    left.direction = 1;
    left.resize = [self, w](double x) {
        if (!self)
            return;
        // The boundary value is carried between resize calls of a drag; feedback signals that the
        // drag reached a column's minimum or maximum.
        const Resize r = resizeSidebar(x, w, self->m_leftBoundary);
        self->m_leftBoundary = r.boundary;
        if (r.feedback)
            emit self->alignmentFeedback();
        self->m_dragSidebar = r.share;
        self->relayout();
    };
    left.commit = [self] {
        if (!self || !self->m_dragSidebar)
            return;
        Defaults::shared().set(sidebarShareKey, *self->m_dragSidebar);
        self->m_dragSidebar.reset();
        self->relayout();
    };
    left.reset = [self] {
        if (!self)
            return;
        self->m_dragSidebar.reset();
        Defaults::shared().set(sidebarShareKey, defaultShare);
        self->relayout();
    };
    m_sidebarGrip->setHandle(std::move(left));
    // Starts 4 left of the divider so the grip straddles it.
    m_sidebarGrip->setGeometry(int(w.sidebar - 4), 0, int(gripWidth), h);
    m_sidebarGrip->raise();

    // With no inspector, the old handle stays on the grip but it is hidden, so it gets no mouse or
    // key input.
    m_inspectorGrip->setVisible(showsInspector());
    if (showsInspector()) {
        ColumnGrip::Handle right;
        right.size = w.inspector;
        right.direction = -1;
        right.resize = [self, w](double x) {
            if (!self)
                return;
            const Resize r = resizeInspector(x, w, self->m_rightBoundary);
            self->m_rightBoundary = r.boundary;
            if (r.feedback)
                emit self->alignmentFeedback();
            self->m_dragInspector = r.share;
            self->relayout();
        };
        right.commit = [self] {
            if (!self || !self->m_dragInspector)
                return;
            Defaults::shared().set(inspectorShareKey, *self->m_dragInspector);
            self->m_dragInspector.reset();
            self->relayout();
        };
        right.reset = [self] {
            if (!self)
                return;
            self->m_dragInspector.reset();
            Defaults::shared().set(inspectorShareKey, defaultShare);
            self->relayout();
        };
        m_inspectorGrip->setHandle(std::move(right));
        // The inspector's divider sits at width - inspector - 1; the grip again starts 4 left of
        // it.
        m_inspectorGrip->setGeometry(int(w.width - w.inspector - 1 - 4), 0, int(gripWidth), h);
        m_inspectorGrip->raise();
    }
    update();
}
