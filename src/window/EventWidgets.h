#pragma once

#include <QWidget>

// Application-wide event filters see the events of every object of the
// process, the scene items of embedded web and scene views included, whose
// classes the toolkit builds without type information that the sanitizer's
// type check can find: it would take them for objects of no known type. The
// filters read only what the object system itself keeps, and are marked so.
#if defined(__GNUC__)
#define VR_ANY_QOBJECT __attribute__((no_sanitize("vptr")))
#else
#define VR_ANY_QOBJECT
#endif

// The widget an event went to, or none for any other object. Reads the flag
// the object system keeps instead of calling the object's virtual functions.
VR_ANY_QOBJECT inline QWidget *eventWidget(QObject *object)
{
    return object && object->isWidgetType() ? static_cast<QWidget *>(object) : nullptr;
}
