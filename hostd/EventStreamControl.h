#pragma once

#include <QString>
#include <QtGlobal>

// What tests may do to the job event streams of this host: end every open
// stream at once, keep them silent (no events, no pings) for a while, or
// answer the event endpoint with 404 as a host without streams would. Also
// remembers where the last stream was asked to resume. Thread-safe.
namespace EventStreamControl {
// Streams opened before the newest close end at their next write.
quint64 closeGeneration();
void closeAll();
// While silent, streams write nothing and hold what they would write.
bool silent();
void setSilentForMs(int ms);
bool missing();
void setMissing(bool missing);

struct Opened
{
    int count = 0;
    QString replyId;
    qint64 offset = -1;
};
void noteOpened(const QString &replyId, qint64 offset);
Opened opened();
void reset();
} // namespace EventStreamControl
