/*
 * Writes begin, end and event lines for named marks to one debug category. The category's default
 * level hides debug lines, so nothing appears unless it is enabled.
 */
#include "transcript/core/SmoothTelemetry.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(smoothUI, "dev.virurevor.app.SmoothUI", QtWarningMsg)
}

namespace SmoothTelemetry {
IntervalState begin(const char *name)
{
    IntervalState state;
    state.started.start();
    qCDebug(smoothUI, "begin %s", name);
    return state;
}

void end(const char *name, const IntervalState &state)
{
    // A timer that was never started reports zero microseconds.
    qCDebug(smoothUI, "end %s after %lld us", name,
            static_cast<long long>(state.started.isValid() ? state.started.nsecsElapsed() / 1000 : 0));
}

void emitEvent(const char *name)
{
    qCDebug(smoothUI, "event %s", name);
}
} // namespace SmoothTelemetry
