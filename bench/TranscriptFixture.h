/*
 * Builds a conversation transcript as compact JSON, with the same bytes for the same turn count
 * and seed. Even turns are user prompts with a request id and delivery. Odd turns are agent
 * replies with reasoning, a model, an end-of-turn flag and two finished tool calls. Every text,
 * and every turn id's hex suffix, is drawn from a single seeded generator, so reordering the draws
 * changes the output.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>

// A generated conversation of `turns` turns in the host's transcript form:
// user prompts with request ids, agent replies in Markdown (some Chinese),
// reasoning, and tool calls with results.
inline QByteArray generatedTranscript(int turns, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    auto words = [&](int count) {
        static const char *pool[] = {"the", "build", "fails", "because", "`CMakeLists.txt`", "links", "a", "missing",
                                     "library;", "修复", "构建", "**note**", "value", "returns", "- item", "\n"};
        QString out;
        for (int i = 0; i < count; ++i) {
            // bounded(16) picks one of the 16 pool entries, so the bound has to change along with
            // the pool; each word is followed by a space.
            out += QString::fromUtf8(pool[random.bounded(16)]);
            out += u' ';
        }
        return out;
    };
    QJsonArray list;
    for (int i = 0; i < turns; ++i) {
        QJsonObject turn;
        const bool user = i % 2 == 0;
        // The turn index, then a random 32-bit value in eight zero-padded hex digits.
        turn.insert(QStringLiteral("id"), QStringLiteral("turn-%1-%2").arg(i).arg(random.generate(), 8, 16, QLatin1Char('0')));
        turn.insert(QStringLiteral("role"), user ? QStringLiteral("user") : QStringLiteral("assistant"));
        // Minutes repeat every 60 turns: turn 75 gets "10:15:00.000Z".
        turn.insert(QStringLiteral("timestamp"), QStringLiteral("2025-03-01T10:%1:00.000Z").arg(i % 60, 2, 10, QLatin1Char('0')));
        QJsonArray tools;
        if (user) {
            turn.insert(QStringLiteral("text"), words(40));
            // The turn index fills the last group, padded to 12 digits: turn 4 ends in
            // "-000000000004".
            turn.insert(QStringLiteral("requestId"), QStringLiteral("5F0C2A4E-3B1D-4C8A-9E7F-%1").arg(i, 12, 10, QLatin1Char('0')));
            turn.insert(QStringLiteral("delivery"), QStringLiteral("send"));
        } else {
            turn.insert(QStringLiteral("text"), words(200));
            turn.insert(QStringLiteral("thinking"), words(80));
            turn.insert(QStringLiteral("model"), QStringLiteral("model-large"));
            turn.insert(QStringLiteral("endOfTurn"), true);
            // Two calls per reply: the first is named Bash, the second Edit, and only the Edit
            // carries a file change.
            for (int t = 0; t < 2; ++t) {
                QJsonObject tool{{QStringLiteral("id"), QStringLiteral("call-%1-%2").arg(i).arg(t)},
                                 {QStringLiteral("name"), t ? QStringLiteral("Edit") : QStringLiteral("Bash")},
                                 {QStringLiteral("preview"), words(8)},
                                 {QStringLiteral("result"), words(100)},
                                 {QStringLiteral("state"), QStringLiteral("done")}};
                if (t)
                    tool.insert(QStringLiteral("fileChanges"),
                                QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("src/a.cpp")},
                                                       {QStringLiteral("kind"), QStringLiteral("edit")}}});
                tools.append(tool);
            }
        }
        // Every turn has a tools array; a user turn's is empty.
        turn.insert(QStringLiteral("tools"), tools);
        list.append(turn);
    }
    const QJsonObject transcript{{QStringLiteral("id"), QStringLiteral("session-1")},
                                 {QStringLiteral("title"), QStringLiteral("A long conversation")},
                                 {QStringLiteral("truncated"), false},
                                 {QStringLiteral("gitBranch"), QStringLiteral("main")},
                                 {QStringLiteral("inputTokens"), 123456},
                                 {QStringLiteral("turns"), list}};
    return QJsonDocument(transcript).toJson(QJsonDocument::Compact);
}
