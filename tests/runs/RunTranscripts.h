/*
 * Fixture builders for transcripts: call fills a TranscriptTool's id, name, state and preview,
 * edit builds on call with a fixed name and file changes, and turn wraps tools into a
 * Transcript::Turn. busyTranscript combines all three into a two-turn run that tests feed to the
 * run views and their rules.
 */
#pragma once

#include "model/Transcript.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Transcripts for the tests of the run views and of their rules: a tool call,
// an edit, a turn, and a run with every kind of activity.
inline TranscriptTool call(const QString &id, const QString &name, std::optional<QString> state,
                           QString preview = {})
{
    TranscriptTool t;
    t.id = id;
    t.name = name;
    // Passing std::nullopt leaves the call with no state at all, which is not the same as an empty
    // state string.
    t.state = std::move(state);
    t.preview = std::move(preview);
    return t;
}

inline TranscriptTool edit(const QString &id, QList<TranscriptTool::FileChange> changes, const QString &state)
{
    // Every edit is a call named "Edit" with an empty preview. Only the id, the state and the file
    // changes differ between edits.
    TranscriptTool t = call(id, QStringLiteral("Edit"), state);
    t.fileChanges = std::move(changes);
    return t;
}

inline Transcript::Turn turn(const QString &id, const QString &role, const QString &text,
                             QList<TranscriptTool> tools = {})
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    t.tools = std::move(tools);
    return t;
}

// A run with every kind of activity: edits (one later deleted), a produced
// document, a sub-agent, background tasks, MCP tools, a skill and links.
inline Transcript busyTranscript()
{
    Transcript transcript;
    transcript.id = QStringLiteral("tr-1");
    transcript.updatedAt = QStringLiteral("2026-03-01T10:05:00Z");
    transcript.gitBranch = QStringLiteral("feature/runs");
    transcript.inputTokens = 12000;
    // The sub-agent is a Task call whose Agent carries a title and a role, with its third member
    // left empty.
    TranscriptTool agent = call(QStringLiteral("c3"), QStringLiteral("Task"), QStringLiteral("completed"),
                                QStringLiteral("Review the parser"));
    agent.agent =
        TranscriptTool::Agent{QStringLiteral("Parser review"), QStringLiteral("reviewer"), std::nullopt};
    TranscriptTool bg1 = call(QStringLiteral("c4"), QStringLiteral("Bash"), QStringLiteral("completed"),
                              QStringLiteral("npm run build"));
    bg1.background = TranscriptTool::Background{QStringLiteral("b1"), QStringLiteral("Build")};
    // The two background tasks differ in state: the first is "completed" and the second is still
    // "background". Rules that count running tasks can therefore tell them apart.
    TranscriptTool bg2 = call(QStringLiteral("c5"), QStringLiteral("Bash"), QStringLiteral("background"),
                              QStringLiteral("npm run watch"));
    bg2.background = TranscriptTool::Background{QStringLiteral("b2"), QStringLiteral("Watcher")};
    TranscriptTool skill = call(QStringLiteral("c6"), QStringLiteral("Skill"), QStringLiteral("returned"));
    skill.skill = QStringLiteral("docs:write");
    // src/old.cpp is updated by c1 and then deleted by c2, which makes it the deleted edit.
    // docs/report.md is both added by c1 and linked in the text, while the notes link names no
    // edited file and the site link is not a local path.
    Transcript::Turn first = turn(
        QStringLiteral("t1"), QStringLiteral("assistant"),
        QStringLiteral(
            "See [the report](docs/report.md), [notes](docs/notes.txt) and [site](https://example.com)."),
        {edit(QStringLiteral("c1"),
              {{QStringLiteral("docs/report.md"), QStringLiteral("add")},
               {QStringLiteral("src/old.cpp"), QStringLiteral("update")}},
              QStringLiteral("completed")),
         edit(QStringLiteral("c2"), {{QStringLiteral("src/old.cpp"), QStringLiteral("delete")}},
              QStringLiteral("returned")),
         agent, bg1, bg2, skill,
         call(QStringLiteral("c7"), QStringLiteral("mcp__plugin_github__search__code"),
              QStringLiteral("returned"), QStringLiteral("query: parser"))});
    first.model = QStringLiteral("demo-large");
    // The user turn comes first and has no tools or model, so only the assistant turn carries the
    // activity and the model name.
    transcript.turns = {turn(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("Go")), first};
    return transcript;
}
