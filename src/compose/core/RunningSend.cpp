/*
 * Maps the running-send preference to its stored form, its menu title and the wire delivery word,
 * and reads and writes it in the shared defaults.
 */
#include "compose/core/RunningSend.h"

#include "platform/Defaults.h"
#include "platform/RawValues.h"
#include "text/Localization.h"
#include "workspace/PreferenceEdits.h"

namespace runningsend {
namespace {
constexpr auto kRawValues = rawvalues::table<RunningSend>({
    {RunningSend::interject, u"interject"},
    {RunningSend::wait, u"wait"},
});
// The build fails if a case in allCases has no stored form.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(RunningSend mode)
{
    return rawvalues::rawValue(kRawValues, mode, RunningSend::wait);
}

std::optional<RunningSend> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(RunningSend mode)
{
    return mode == RunningSend::interject ? L("立即插话") : L("排队（默认）");
}

QString delivery(RunningSend mode)
{
    return mode == RunningSend::interject ? QStringLiteral("interject") : QStringLiteral("queue");
}

RunningSend stored()
{
    // A missing key reads as an empty string, which matches no stored form, so it falls back to
    // standard like any unknown value.
    return fromRawValue(Defaults::shared().string(storageKey).value_or(QString())).value_or(standard);
}

void choose(RunningSend mode)
{
    Defaults::shared().set(storageKey, rawValue(mode));
    PreferenceEdits::changed(storageKey, rawValue(mode));
}
} // namespace runningsend
