#pragma once

#include <QString>
#include <array>
#include <optional>

// What a plain send does while a round of the agent runs: join the round at
// once, or wait on the host until it ends. One application-wide preference.
enum class RunningSend
{
    interject,
    wait
};

namespace runningsend {
inline constexpr std::array<RunningSend, 2> allCases{RunningSend::interject, RunningSend::wait};
inline const QString storageKey = QStringLiteral("app.runningSend");
inline constexpr RunningSend standard = RunningSend::wait;

// "interject" or "wait": the stored form.
QString rawValue(RunningSend mode);
// Exactly the two stored forms; "queue" (the wire word) is not one.
std::optional<RunningSend> fromRawValue(const QString &raw);
QString title(RunningSend mode);
// The job's "delivery" when a plain send goes into a running round.
QString delivery(RunningSend mode);

// The stored choice; `standard` when nothing or something unknown is stored.
RunningSend stored();
// Stores the choice and records the edit for the preference backup.
void choose(RunningSend mode);
} // namespace runningsend
