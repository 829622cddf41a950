#pragma once

#include "model/Pairing.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// What the local host service reads of a host's bootstrap and job list.
struct LocalHostFacts
{
    std::optional<int> protocol;
    std::optional<QString> build;
    // The name to show for the host's current account; none when the reply
    // names no current account or lists no account with that identifier.
    std::optional<QString> accountName;
    // Protocol 2 and some signed-in account whose CLI is installed.
    bool cliReady = false;
};

// GET bootstrap (client "ios") of the host; throws HostError or a transport
// error.
QCoro::Task<LocalHostFacts> fetchLocalHostFacts(Pairing pairing);
// GET jobs: whether any job runs; none for a JSON null reply. Throws.
QCoro::Task<std::optional<bool>> fetchAnyJobRunning(Pairing pairing);
