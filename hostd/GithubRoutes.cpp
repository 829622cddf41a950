#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

// The repository of a conversation's folder, its pull requests and posts.
void registerGithubRoutes(HostServer &server, HostState &state)
{
    Q_UNUSED(server);
    Q_UNUSED(state);
}
