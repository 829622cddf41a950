/*
 * Keeps a process-wide set of host scopes, guarded by one mutex, whose bootstrap reported protocol
 * 2 or more; isKnown only looks a scope up.
 */
#include "host-client/ReceiptSupport.h"

#include <QMutex>
#include <QSet>

namespace {
struct Known
{
    QMutex lock;
    QSet<QString> scopes;
};

Known &known()
{
    static Known instance;
    return instance;
}
} // namespace

namespace ReceiptSupport {
void record(const QString &scope, std::optional<qint64> protocolVersion)
{
    Known &k = known();
    QMutexLocker lock(&k.lock);
    // A missing version or one below 2 removes the scope, so a host that reports a lower version
    // later stops counting.
    if (protocolVersion && *protocolVersion >= 2)
        k.scopes.insert(scope);
    else
        k.scopes.remove(scope);
}

bool isKnown(const QString &scope)
{
    Known &k = known();
    QMutexLocker lock(&k.lock);
    return k.scopes.contains(scope);
}
} // namespace ReceiptSupport
