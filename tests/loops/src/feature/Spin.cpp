/*
 * Handles pending events in place before returning, letting other handlers run meanwhile.
 */
#include <QCoreApplication>

void letOthersRun()
{
    QCoreApplication::processEvents();
}
