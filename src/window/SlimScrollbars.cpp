/*
 * Gives the scroll bars of a window's scroll areas one shared style sheet built from the current
 * muted colour. A SlimScrollbars object, parented to the window, filters the window's own events:
 * Show applies the sheet at once, while child, layout and update events schedule one pass after
 * delayMs, with m_scheduled merging requests into a single timer. The static apply can convert any
 * subtree, and applyWithin converts one only when its window holds a SlimScrollbars as a direct
 * child. Each pass rebuilds the sheet, so a change of look reaches every bar.
 */
#include "window/SlimScrollbars.h"

#include "ui-kit/Look.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace {
// Walks from the widget up through its ancestors and is true if any class name contains
// "WebEngine".
bool isWebContent(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (QByteArray(w->metaObject()->className()).contains("WebEngine"))
            return true;
    return false;
}
} // namespace

SlimScrollbars::SlimScrollbars(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // The filter sees only the window's own events; ChildAdded therefore reports only direct
    // children, which is why a later pass searches the whole tree.
    window->installEventFilter(this);
    // A new palette makes a new sheet, which the next pass gives every bar.
    connect(&Look::shared(), &Look::changed, this, &SlimScrollbars::installSoon);
    installSoon();
}

QString SlimScrollbars::styleSheet()
{
    QColor knob = Look::shared().color(&Ink::muted);
    knob.setAlphaF(0.55);
    // The alpha is written with two decimals, so the same colour always produces the same text,
    // which apply compares against.
    const QString color = QStringLiteral("rgba(%1,%2,%3,%4)")
                              .arg(knob.red())
                              .arg(knob.green())
                              .arg(knob.blue())
                              .arg(QString::number(knob.alphaF(), 'f', 2));
    return QStringLiteral("QScrollBar:vertical{background:transparent;width:8px;margin:0;}"
                          "QScrollBar::handle:vertical{background:%1;border-radius:2px;min-height:28px;margin:0 2px;}"
                          "QScrollBar:horizontal{background:transparent;height:8px;margin:0;}"
                          "QScrollBar::handle:horizontal{background:%1;border-radius:2px;min-width:28px;margin:2px 0;}"
                          "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
                          "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
        .arg(color);
}

int SlimScrollbars::apply(QWidget *root)
{
    if (!root)
        return 0;
    int changed = 0;
    // The sheet is built once per pass; bars that already carry exactly this text are skipped, so
    // a second pass with an unchanged look returns 0.
    const QString sheet = styleSheet();
    for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
        // A bar its area never shows keeps Qt's own: styling it costs time
        // and shows nothing. One whose area lets it show later is styled by
        // the pass after that.
        QList<QScrollBar *> bars;
        if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            area->verticalScrollBar()->styleSheet() != sheet)
            bars.append(area->verticalScrollBar());
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            area->horizontalScrollBar()->styleSheet() != sheet)
            bars.append(area->horizontalScrollBar());
        if (bars.isEmpty() || isWebContent(area))
            continue;
        for (QScrollBar *bar : std::as_const(bars))
            bar->setStyleSheet(sheet);
        // The count is of scroll areas changed, not of bars.
        ++changed;
    }
    return changed;
}

void SlimScrollbars::applyWithin(QWidget *content)
{
    // FindDirectChildrenOnly matches how the constructor parents this object to the window itself.
    if (content && content->window()->findChild<SlimScrollbars *>(QString(), Qt::FindDirectChildrenOnly))
        apply(content);
}

bool SlimScrollbars::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
            apply(m_window);
            break;
        case QEvent::ChildAdded:
        case QEvent::LayoutRequest:
        case QEvent::UpdateRequest:
            installSoon();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SlimScrollbars::installSoon()
{
    // While a pass is pending, further requests add nothing.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // The timer has this as its context and the QPointer is checked as well, so a pass never runs
    // on a destroyed object.
    QPointer<SlimScrollbars> self(this);
    QTimer::singleShot(delayMs, this, [self] {
        if (!self)
            return;
        self->m_scheduled = false;
        // passes counts every timer-driven pass, whether or not it changed anything.
        ++self->m_passes;
        apply(self->m_window);
    });
}
