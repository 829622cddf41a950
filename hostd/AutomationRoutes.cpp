#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

// Scheduled tasks: the overview, runs, edits and run-now.
void registerAutomationRoutes(HostServer &server, HostState &state)
{
    Q_UNUSED(server);
    Q_UNUSED(state);
}
