#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The children of `root` of type T (with that object name, if given) that are
// visible now: what a person looking at the screen would find.
template <class T> QList<T *> shown(QWidget *root, const QString &name = {})
{
    QList<T *> found;
    for (T *widget : root->findChildren<T *>(name))
        if (widget->isVisible())
            found.append(widget);
    return found;
}
