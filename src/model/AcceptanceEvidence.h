#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;

// The host's evidence of what one agent round really did in the
// conversation's working folder. Read only: decoded strictly (a missing,
// null or mistyped required member anywhere fails the whole reply; nothing
// is defaulted, so an absent list or count stays absent), never encoded or
// stored.
struct AcceptanceCard
{
    struct Plan
    {
        qint64 done = 0;
        qint64 total = 0;
        QStringList open;

        static Plan fromJson(const JsonReader &json);
    };

    struct File
    {
        QString path;
        QString kind;
        bool confirmed = false;
        std::optional<qint64> added;
        std::optional<qint64> removed;
        std::optional<bool> binary;
        std::optional<QString> from;

        const QString &id() const { return path; }
        bool operator==(const File &) const = default;
        static File fromJson(const JsonReader &json);
    };

    struct Changes
    {
        QList<File> files;
        bool truncated = false;
        std::optional<QStringList> shared;
        std::optional<qint64> others;

        static Changes fromJson(const JsonReader &json);
    };

    struct Commit
    {
        QString sha;
        QString subject;
        QString at;

        const QString &id() const { return sha; }
        static Commit fromJson(const JsonReader &json);
    };

    struct Git
    {
        QString branch;
        QList<Commit> commits;
        qint64 uncommitted = 0;
        std::optional<bool> pushed;

        static Git fromJson(const JsonReader &json);
    };

    struct Checks
    {
        qint64 passed = 0;
        qint64 failed = 0;
        qint64 pending = 0;

        static Checks fromJson(const JsonReader &json);
    };

    struct Pull
    {
        qint64 number = 0;
        QString state;
        QString url;
        Checks checks;

        static Pull fromJson(const JsonReader &json);
    };

    struct Command
    {
        QString label;
        qint64 exit = 0;

        // The label immediately followed by the exit status in decimal.
        QString id() const { return label + QString::number(exit); }
        bool passed() const { return exit == 0; }
        static Command fromJson(const JsonReader &json);
    };

    struct Deliverable
    {
        QString path;
        QString kind;
        QString source;
        qint64 bytes = 0;

        const QString &id() const { return path; }
        static Deliverable fromJson(const JsonReader &json);
    };

    QString verdict;
    QString outcome;
    std::optional<Plan> plan;
    Changes changes;
    std::optional<Git> git;
    std::optional<Pull> pr;
    QList<Command> commands;
    QList<Deliverable> deliverables;
    QStringList missing;

    static AcceptanceCard fromJson(const JsonReader &json);
};

size_t qHash(const AcceptanceCard::File &file, size_t seed = 0) noexcept;

// The reply of the acceptance endpoint: {"card": {...}}.
struct AcceptanceReply
{
    AcceptanceCard card;
    static AcceptanceReply fromJson(const JsonReader &json);
};

// One changed file's diff as the acceptance endpoint serves it with `file=`.
struct AcceptanceDiff
{
    QString path;
    QString text; // lines separated by line feeds; empty: no textual change
    std::optional<QString> from;
    std::optional<bool> binary;
    std::optional<qint64> hidden;
    std::optional<bool> clipped;

    bool operator==(const AcceptanceDiff &) const = default;
    static AcceptanceDiff fromJson(const JsonReader &json);
};

// The reply of the acceptance endpoint with `file=`: {"diff": {...}}.
struct AcceptanceDiffReply
{
    AcceptanceDiff diff;
    static AcceptanceDiffReply fromJson(const JsonReader &json);
};
