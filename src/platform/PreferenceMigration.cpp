#include "platform/PreferenceMigration.h"

#include "platform/Defaults.h"

#include <array>
#include <utility>

namespace {
// Former key, key of today. The former keys are what earlier versions wrote
// to disk, so they are kept here exactly as written.
const std::array<std::pair<const char *, const char *>, 15> movedKeys{{
    {"relay.language", "app.language"},
    {"relay.appearance", "app.appearance"},
    {"relay.brand", "app.brand"},
    {"relay.typeface", "app.typeface"},
    {"relay.fontSize", "app.fontSize"},
    {"relay.runningSend", "app.runningSend"},
    {"relay.host.updateRequested", "app.host.updateRequested"},
    {"relay.unionChainBarSeconds", "app.handoffChainBarSeconds"},
    {"relay.unionChainBar.closed", "app.handoffChainBar.closed"},
    // Edits of the backed-up preferences not yet merged into the backup.
    {"pending.edit.relay.language", "pending.edit.app.language"},
    {"pending.edit.relay.appearance", "pending.edit.app.appearance"},
    {"pending.edit.relay.brand", "pending.edit.app.brand"},
    {"pending.edit.relay.typeface", "pending.edit.app.typeface"},
    {"pending.edit.relay.fontSize", "pending.edit.app.fontSize"},
    {"pending.edit.relay.runningSend", "pending.edit.app.runningSend"},
}};
} // namespace

namespace preferencemigration {
void moveFormerKeys()
{
    Defaults &defaults = Defaults::shared();
    for (const auto &[former, today] : movedKeys) {
        const QString formerKey = QString::fromLatin1(former);
        if (!defaults.contains(formerKey))
            continue;
        const QString todayKey = QString::fromLatin1(today);
        if (!defaults.contains(todayKey))
            defaults.set(todayKey, defaults.value(formerKey));
        defaults.remove(formerKey);
    }
    defaults.sync();
}
} // namespace preferencemigration
