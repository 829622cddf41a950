#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

// The widgets under `root` that a person would find on screen, found by
// name: for sheets that rebuild their rows, where the widget of a name may be
// on its way out (marked "leaving") or hidden on purpose.
namespace onscreen {
// Not on its way out and not hidden on purpose, itself or above it up to
// `root` (a widget just made is shown by the next turn of the event loop).
inline bool isOnScreen(QWidget *root, QWidget *widget)
{
    if (widget->property("leaving").toBool())
        return false;
    for (QWidget *at = widget; at && at != root; at = at->parentWidget())
        if (at->isHidden() && at->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

// The widget of that name that is on screen.
template <class T = QWidget> T *shown(QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>(name))
        if (isOnScreen(root, widget))
            return widget;
    return nullptr;
}

// The text of the label of that name on screen; empty when there is none.
inline QString shownText(QWidget *root, const QString &name)
{
    auto *label = shown<QLabel>(root, name);
    return label ? label->text() : QString();
}
} // namespace onscreen
