/*
 * Keeps one process-wide Control record behind a single mutex, and every accessor holds that mutex
 * for its whole read or write, so test routes and stream writers on other threads see consistent
 * values. reset clears silence, the missing flag and the opened record, but leaves closeGeneration
 * untouched, so streams already told to close still end.
 */
#include "EventStreamControl.h"

#include <QDeadlineTimer>
#include <QMutex>

namespace {
struct Control
{
    QMutex mutex;
    quint64 closeGeneration = 0;
    // A timer built with 0 ms has already expired, so streams start out not silent.
    QDeadlineTimer silentUntil{0};
    bool missing = false;
    EventStreamControl::Opened opened;
};

Control &control()
{
    static Control held;
    return held;
}
} // namespace

namespace EventStreamControl {
quint64 closeGeneration()
{
    QMutexLocker lock(&control().mutex);
    return control().closeGeneration;
}

void closeAll()
{
    QMutexLocker lock(&control().mutex);
    ++control().closeGeneration;
}

bool silent()
{
    QMutexLocker lock(&control().mutex);
    return !control().silentUntil.hasExpired();
}

void setSilentForMs(int ms)
{
    QMutexLocker lock(&control().mutex);
    // Negative input is clamped to 0, because a negative interval would give a QDeadlineTimer that
    // never expires.
    control().silentUntil = QDeadlineTimer(qMax(0, ms));
}

bool missing()
{
    QMutexLocker lock(&control().mutex);
    return control().missing;
}

void setMissing(bool value)
{
    QMutexLocker lock(&control().mutex);
    control().missing = value;
}

void noteOpened(const QString &replyId, qint64 offset)
{
    QMutexLocker lock(&control().mutex);
    ++control().opened.count;
    control().opened.replyId = replyId;
    control().opened.offset = offset;
}

Opened opened()
{
    QMutexLocker lock(&control().mutex);
    return control().opened;
}

void reset()
{
    QMutexLocker lock(&control().mutex);
    control().silentUntil = QDeadlineTimer(0);
    control().missing = false;
    control().opened = {};
}
} // namespace EventStreamControl
