#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

// This computer's CLI accounts and their sign-in jobs.
void registerLocalAccountRoutes(HostServer &server, HostState &state)
{
    Q_UNUSED(server);
    Q_UNUSED(state);
}
