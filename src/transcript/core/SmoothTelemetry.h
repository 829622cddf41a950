#pragma once

#include <QElapsedTimer>

// Performance marks of the reading and conversation screens: named intervals and
// events on one tracing category ("dev.virurevor.app", "SmoothUI"), so parse
// and display work can be measured with the log tools. Writes only debug
// lines of that category (off unless asked for) and changes no behaviour.
// Any thread may use it.
namespace SmoothTelemetry {
struct IntervalState
{
    QElapsedTimer started;
};

IntervalState begin(const char *name);
void end(const char *name, const IntervalState &state);
void emitEvent(const char *name);

inline constexpr char markdownParse[] = "MarkdownParse";
inline constexpr char sessionOpenWarmHit[] = "SessionOpenWarmHit";
inline constexpr char sessionOpenColdMiss[] = "SessionOpenColdMiss";
inline constexpr char weakNetReconnect[] = "WeakNetReconnect";
inline constexpr char weakNetStall[] = "WeakNetStall";
} // namespace SmoothTelemetry
