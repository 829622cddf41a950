#pragma once

#include <QAccessibleWidget>

// What assistive technology sees of one of our own widgets, the base of every
// accessible object the application makes. It holds its widget weakly (the
// toolkit's guarded pointer clears when the widget goes) and the toolkit's
// cache drops it with its widget; anything that still holds it after that
// (a reader asking by an id it kept, an event handled late) meets a node
// that answers empty and hands out no other node, where the toolkit's own
// answers would read through the widget that has gone. A derived class asks
// target() and does nothing when it is null.
class KitAccessibleWidget : public QAccessibleWidget
{
public:
    KitAccessibleWidget(QWidget *widget, QAccessible::Role role);

    QWindow *window() const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match = QAccessible::AllRelations) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QRect rect() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;
    QAccessible::State state() const override;
    QColor foregroundColor() const override;
    QColor backgroundColor() const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

protected:
    // The widget, or null once it has gone.
    QWidget *target() const { return widget(); }
};

namespace kitaccessible {
// Puts the kit's own node in place of the toolkit's for every scroll area
// (QAbstractScrollArea, QScrollArea and the classes made from them that have
// no node of their own). The toolkit's node reads its list of parts at
// whatever index it is asked, past the end too: a reader that counted the
// parts (the view, a scroll bar, the corner) and asks by index after a
// scroll bar hid gets a pointer read from beyond the list, and the process
// goes down when that pointer is looked up. The kit's node answers the same
// parts and hands out none past the last. Called once the application
// object exists, after the toolkit's own nodes were put in place, so that
// the kit's come first.
void install();
} // namespace kitaccessible
