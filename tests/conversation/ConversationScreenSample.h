#pragma once

// The sample conversation the conversation screen's view tests draw: its record, a
// turn of its transcript and a round of it on the host.

#include "model/Conversation.h"
#include "model/Job.h"
#include "model/Transcript.h"

#include <QDateTime>
#include <QString>

namespace conversationsample {

inline Conversation conversation()
{
    Conversation c;
    c.id = QStringLiteral("s-1");
    c.accountId = QStringLiteral("demo");
    c.title = QStringLiteral("整理构建脚本");
    c.cwd = QStringLiteral("/home/me/projects/atlas");
    c.userTurns = 2;
    return c;
}

inline Transcript::Turn turn(const QString &id, const QString &role, const QString &text)
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    t.timestamp = QStringLiteral("2026-12-14T04:00:00Z");
    return t;
}

// A prompt round of the conversation, started 42 s ago.
inline Job job(const QString &status)
{
    Job j;
    j.id = QStringLiteral("job-2");
    j.accountId = QStringLiteral("demo");
    j.sessionId = QStringLiteral("s-1");
    j.kind = QStringLiteral("prompt");
    j.status = status;
    j.startedAt = QDateTime::currentDateTimeUtc().addSecs(-42).toString(Qt::ISODate);
    j.revision = 3;
    return j;
}

} // namespace conversationsample
