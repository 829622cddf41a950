/*
 * Maps the running-send mode to and from its stored raw text, its menu title and the delivery
 * word, and reads and writes the chosen mode in the defaults.
 */
#include "compose/RunningSend.h"

#include "platform/Defaults.h"
#include "workspace/PreferenceEdits.h"
#include "text/Localization.h"

namespace runningsend {
QString rawValue(RunningSend mode)
{
    return mode == RunningSend::interject ? QStringLiteral("interject") : QStringLiteral("wait");
}

// Tries each case's raw value in turn; text matching no case gives none.
std::optional<RunningSend> fromRawValue(const QString &raw)
{
    for (RunningSend mode : allCases)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

QString title(RunningSend mode)
{
    return mode == RunningSend::interject ? L("立即插话") : L("排队（默认）");
}

QString delivery(RunningSend mode)
{
    // The delivery word for the default mode is "queue", while its stored raw value is "wait", so
    // the two mappings must not be swapped.
    return mode == RunningSend::interject ? QStringLiteral("interject") : QStringLiteral("queue");
}

RunningSend stored(const Defaults &defaults)
{
    // A missing key, or stored text no case matches, falls back to `standard`.
    return fromRawValue(defaults.string(storageKey).value_or(QString())).value_or(standard);
}

void choose(Defaults &defaults, RunningSend mode)
{
    defaults.set(storageKey, rawValue(mode));
    // Writes the value first, then announces the same raw text, so whoever reacts to the
    // announcement already reads the new value.
    PreferenceEdits::changed(defaults, storageKey, rawValue(mode));
}
} // namespace runningsend
