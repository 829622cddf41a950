#pragma once

#include "accounts/core/UsageRules.h"
#include "window/core/AppNotifications.h"
#include "conversation/core/ConversationMemories.h"

// What the application keeps for as long as it runs, beyond any window or
// screen, and hands down to those it builds: what the conversation screens
// remember between screens, the last usage read of each account, and the
// notifications its commands post. One per application; a test that builds
// windows or screens without the application makes its own.
class ApplicationState final
{
    Q_DISABLE_COPY_MOVE(ApplicationState)
public:
    ApplicationState() = default;

    ConversationMemories conversations;
    usagerules::RecentUsage recentUsage;
    AppNotifications notifications;
};
