#pragma once

#include "model/Pairing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// The one-component path of a host endpoint. (A function rather than a
// braced list: braced lists inside co_await expressions trip the compiler.)
inline QStringList apiPath(const char *component)
{
    return QStringList{QString::fromLatin1(component)};
}

// Whether a reply body is the JSON value null (which the platform's object
// parser does not take as a document).
bool isJsonNull(const QByteArray &body);

// GET bootstrap (client "ios") of the host; throws HostError or a transport
// error.
QCoro::Task<LocalHostFacts> fetchLocalHostFacts(Pairing pairing);
// GET jobs: whether any job runs; none for a JSON null reply. Throws.
QCoro::Task<std::optional<bool>> fetchAnyJobRunning(Pairing pairing);
