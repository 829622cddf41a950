#pragma once

#include "model/Transcript.h"

#include <QStringList>

// Small transcripts written as one line each: "u1 a2w a3" is a user turn 1,
// an assistant turn 2 with a work call, and an assistant turn 3. A token is
// a role (u user, a assistant, n notice, x another role), an id, and flags:
// w a work call ("<id>-w", a Read), p a plan call ("<id>-p", with todos),
// c phase commentary, o another phase, k thinking, e empty text, i interjected.
namespace fixtures {
inline TranscriptTool call(const QString &id, const QString &name)
{
    TranscriptTool tool;
    tool.id = id;
    tool.name = name;
    return tool;
}

inline Transcript::Turn turn(const QString &id, const QString &role, const QString &text)
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    return t;
}

inline QList<Transcript::Turn> turns(const QString &spec)
{
    QList<Transcript::Turn> list;
    for (const QString &token : spec.split(u' ', Qt::SkipEmptyParts)) {
        const QChar role = token.at(0);
        qsizetype end = 1;
        while (end < token.size() && token.at(end).isDigit())
            ++end;
        const QString id = token.mid(1, end - 1);
        const QString flags = token.mid(end);
        Transcript::Turn t = turn(role + id,
                                  role == u'u'   ? QStringLiteral("user")
                                  : role == u'a' ? QStringLiteral("assistant")
                                  : role == u'n' ? QStringLiteral("notice")
                                                 : QStringLiteral("system"),
                                  flags.contains(u'e') ? QString() : QStringLiteral("text of ") + role + id);
        if (flags.contains(u'w'))
            t.tools.append(call(t.id + QStringLiteral("-w"), QStringLiteral("Read")));
        if (flags.contains(u'p')) {
            TranscriptTool plan = call(t.id + QStringLiteral("-p"), QStringLiteral("TodoWrite"));
            plan.todos = QList<TranscriptTool::Todo>{};
            t.tools.append(plan);
        }
        if (flags.contains(u'c'))
            t.phase = QStringLiteral("commentary");
        if (flags.contains(u'o'))
            t.phase = QStringLiteral("final");
        if (flags.contains(u'k'))
            t.thinking = QStringLiteral("  thinking of ") + t.id + QStringLiteral("\n");
        if (flags.contains(u'i'))
            t.interjected = true;
        list.append(t);
    }
    return list;
}

inline QString ids(const QList<Transcript::Turn> &list)
{
    QStringList out;
    for (const Transcript::Turn &t : list)
        out << t.id;
    return out.join(u',');
}
} // namespace fixtures
