/*
 * Returns one process-wide instance, created on first use, never destroyed.
 */
#include "app/DesktopNotifications.h"

DesktopNotifications &DesktopNotifications::shared()
{
    static DesktopNotifications *instance = new DesktopNotifications;
    return *instance;
}
