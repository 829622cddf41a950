#include "workspace/detail/HostCalls.h"

namespace hostcalls {
QCoro::Task<HostInfo> bootstrap(HostClient client, bool includeDisabled)
{
    Query query{{QStringLiteral("client"), QStringLiteral("ios")}};
    if (includeDisabled)
        query.append({QStringLiteral("includeDisabled"), QStringLiteral("1")});
    const QStringList path{QStringLiteral("bootstrap")};
    co_return co_await client.fetch<HostInfo>(path, QStringLiteral("GET"), query);
}

OkReply OkReply::fromJson(const JsonReader &json)
{
    return OkReply{json.defaulted<bool>("ok", false)};
}
} // namespace hostcalls
