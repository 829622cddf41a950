/*
 * Gives assistive technology nodes that stop reading through a widget once it has gone: every
 * KitAccessibleWidget override forwards to the toolkit's answer only while target() is non-null.
 * install() registers a factory that the toolkit asks when it makes a node for an object. For
 * scroll areas the factory returns a ScrollAreaAccessible, which recomputes its children from the
 * parts shown at each call, so an index counted before a scroll bar hid is checked against the
 * current list.
 */
#include "ui-kit/KitAccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {
// A scroll area as assistive technology reads it, part for part as the
// toolkit shows it: the view, each scroll bar's holder while the bar shows,
// and the corner while it shows.
class ScrollAreaAccessible final : public KitAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea *area) : KitAccessibleWidget(area, QAccessible::Client)
    {}

    // A node whose viewport is gone counts as invalid too, not only one whose widget is gone.
    bool isValid() const override { return KitAccessibleWidget::isValid() && area() && area()->viewport(); }
    int childCount() const override { return int(parts().size()); }
    // Indices are checked against a fresh parts() list, so a stale index past the end yields null.
    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList shown = parts();
        if (index < 0 || index >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Objects that are not widgets, and widgets that are not a current part, give -1.
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(parts().indexOf(static_cast<QWidget *>(child->object())));
    }
    // Coordinates are in screen space: each part's rectangle is mapped to global, and the first
    // part that contains the point wins, in the order viewport, scroll bars, corner.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!area() || !area()->isVisible())
            return nullptr;
        for (QWidget *part : parts())
            if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(part);
        return nullptr;
    }

private:
    // The cast relies on the factory creating this node only for scroll-area objects; target()
    // turns null once the widget is gone.
    QAbstractScrollArea *area() const { return static_cast<QAbstractScrollArea *>(target()); }

    // Each scroll bar contributes its parent widget, the holder it is shown in, not the bar
    // itself; a bar that is hidden or has no parent adds nothing.
    QWidgetList parts() const
    {
        QWidgetList shown;
        QAbstractScrollArea *scrolled = area();
        if (!scrolled)
            return shown;
        if (QWidget *view = scrolled->viewport())
            shown.append(view);
        for (QScrollBar *bar : {scrolled->horizontalScrollBar(), scrolled->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget())
                shown.append(bar->parentWidget());
        if (QWidget *corner = scrolled->cornerWidget(); corner && corner->isVisible())
            shown.append(corner);
        return shown;
    }
};

// Matches only the two exact class names; for any other it returns null, leaving the node to other
// factories or the toolkit.
QAccessibleInterface *scrollAreaAccessible(const QString &className, QObject *object)
{
    if ((className == QLatin1String("QAbstractScrollArea") || className == QLatin1String("QScrollArea")) &&
        object && object->isWidgetType())
        return new ScrollAreaAccessible(static_cast<QAbstractScrollArea *>(object));
    return nullptr;
}
} // namespace

void kitaccessible::install()
{
    QAccessible::installFactory(scrollAreaAccessible);
}

KitAccessibleWidget::KitAccessibleWidget(QWidget *widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{}

// Like each forwarding override below, answers empty once the widget is gone instead of calling
// the base class, which would read through the vanished widget.
QWindow *KitAccessibleWidget::window() const
{
    return target() ? QAccessibleWidget::window() : nullptr;
}

int KitAccessibleWidget::childCount() const
{
    return target() ? QAccessibleWidget::childCount() : 0;
}

int KitAccessibleWidget::indexOfChild(const QAccessibleInterface *child) const
{
    return target() ? QAccessibleWidget::indexOfChild(child) : -1;
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
KitAccessibleWidget::relations(QAccessible::Relation match) const
{
    if (!target())
        return {};
    return QAccessibleWidget::relations(match);
}

QAccessibleInterface *KitAccessibleWidget::focusChild() const
{
    return target() ? QAccessibleWidget::focusChild() : nullptr;
}

QAccessibleInterface *KitAccessibleWidget::childAt(int x, int y) const
{
    return target() ? QAccessibleWidget::childAt(x, y) : nullptr;
}

QRect KitAccessibleWidget::rect() const
{
    return target() ? QAccessibleWidget::rect() : QRect();
}

QAccessibleInterface *KitAccessibleWidget::parent() const
{
    return target() ? QAccessibleWidget::parent() : nullptr;
}

QAccessibleInterface *KitAccessibleWidget::child(int index) const
{
    return target() ? QAccessibleWidget::child(index) : nullptr;
}

QString KitAccessibleWidget::text(QAccessible::Text kind) const
{
    return target() ? QAccessibleWidget::text(kind) : QString();
}

void KitAccessibleWidget::setText(QAccessible::Text kind, const QString &text)
{
    if (target())
        QAccessibleWidget::setText(kind, text);
}

// A gone widget reports a state with only the invisible flag set.
QAccessible::State KitAccessibleWidget::state() const
{
    if (!target()) {
        QAccessible::State gone;
        gone.invisible = true;
        return gone;
    }
    return QAccessibleWidget::state();
}

QColor KitAccessibleWidget::foregroundColor() const
{
    return target() ? QAccessibleWidget::foregroundColor() : QColor();
}

QColor KitAccessibleWidget::backgroundColor() const
{
    return target() ? QAccessibleWidget::backgroundColor() : QColor();
}

QStringList KitAccessibleWidget::actionNames() const
{
    return target() ? QAccessibleWidget::actionNames() : QStringList();
}

void KitAccessibleWidget::doAction(const QString &name)
{
    if (target())
        QAccessibleWidget::doAction(name);
}

QStringList KitAccessibleWidget::keyBindingsForAction(const QString &name) const
{
    return target() ? QAccessibleWidget::keyBindingsForAction(name) : QStringList();
}
