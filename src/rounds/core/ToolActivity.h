#pragma once

#include "model/TranscriptTool.h"

#include <QString>
#include <QStringList>
#include <optional>

// One tool call described without the words of the agent that made it: the
// kind of work, its short object, a readable name, the files it touched and
// whether it failed.
struct ToolActivity
{
    enum class Kind
    {
        read,
        list,
        edit,
        write,
        command,
        search,
        web,
        agent,
        plan,
        monitor,
        skill,
        external,
        other
    };

    Kind kind = Kind::other;
    std::optional<QString> target;
    QString name;
    QStringList files;
    bool failed = false;

    ToolActivity() = default;
    explicit ToolActivity(const TranscriptTool &call);
    bool operator==(const ToolActivity &) const = default;

    static QString symbol(Kind kind);
    QString symbol() const { return symbol(kind); }
    QString title() const;   // past tense
    QString ongoing() const; // while the call runs
    bool isBookkeeping() const { return kind == Kind::plan || kind == Kind::monitor; }

    // An identifier as words: "read_file" -> "Read file", "TodoWrite" -> "Todo write".
    static QString words(const QString &text, bool keepHyphens, bool capitalised);
    // Whitespace collapsed and cut to `limit` characters (grapheme clusters)
    // with an ellipsis; none for an empty text.
    static std::optional<QString> shortText(const std::optional<QString> &text, int limit);
    // Characters as the user sees them (extended grapheme clusters).
    static qsizetype characterCount(const QString &text);
    static QString firstCharacters(const QString &text, qsizetype count);
};
