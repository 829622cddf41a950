#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

// This computer's CLI accounts, API services, usage and sign-in.
void registerAccountRoutes(HostServer &server, HostState &state)
{
    Q_UNUSED(server);
    Q_UNUSED(state);
}
