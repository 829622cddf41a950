/*
 * Passes bootstrap through to the host client, and decodes library write replies with a missing
 * "ok" read as false.
 */
#include "workspace/detail/HostCalls.h"

namespace hostcalls {
QCoro::Task<HostInfo> bootstrap(HostClient client, bool includeDisabled)
{
    co_return co_await client.bootstrap(includeDisabled);
}

OkReply OkReply::fromJson(const JsonReader &json)
{
    return OkReply{json.defaulted<bool>("ok", false)};
}
} // namespace hostcalls
