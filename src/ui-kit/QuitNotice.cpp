#include "ui-kit/QuitNotice.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace quitnotice {

QEvent::Type type()
{
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
}

void send()
{
    // A window that hears it may close itself, or another one.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        if (!window)
            continue;
        QEvent notice(type());
        QCoreApplication::sendEvent(window, &notice);
    }
}

} // namespace quitnotice
