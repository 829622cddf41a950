#pragma once

#include "host-client/HostClient.h"
#include "model/HostInfo.h"

// The few host requests the workspace builds itself on the host client's
// general request operation.
namespace hostcalls {
// GET bootstrap through the host client (which also hands the LAN
// candidates on); disabled accounts only when asked.
QCoro::Task<HostInfo> bootstrap(HostClient client, bool includeDisabled = false);
// The one-field {"ok": Bool} reply of library writes.
struct OkReply
{
    bool ok = false;
    static OkReply fromJson(const JsonReader &json);
};
} // namespace hostcalls
