/*
 * Creates a local event loop and arranges for it to quit after 100 milliseconds.
 */
#include <QEventLoop>
#include <QTimer>

void waitABit()
{
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
}
