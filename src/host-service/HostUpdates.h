#pragma once

#include "host-service/HostRuntime.h"
#include "model/Pairing.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// A host update the user asked for: the local host service is restarted
// from this application's build once that is safe, and the request is kept
// until then.
namespace HostUpdates {

// The preference that holds the request (absent: none).
inline constexpr const char *requestKey = "app.host.updateRequested";

// The user asked for a host update that has not been done yet.
bool requested();
// Records the user's request; applyRequested() acts on it once it is safe.
void request();

// Restarts the local host service when an update is requested, `application`
// runs from where it is installed, the host's build is older than its build
// and no job runs on it (on protocol 2, only once the
// host says it is ready). The request is dropped once the host's build is
// current (or not a number) or the restart is done; everything else leaves
// it for the next call. Never throws.
QCoro::Task<> applyRequested(Pairing pairing, HostRuntime::ServiceApplication application);

// A decimal integer: optional sign, digits, within 64 bits.
std::optional<qint64> decimalInteger(const QString &text);

} // namespace HostUpdates
