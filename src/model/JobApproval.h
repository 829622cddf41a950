/*
 * Declares the decoded shape of an approval: the request's text fields, optional per-kind details,
 * and nested records for questions with options, edits, key/value fields, grant scopes and a file
 * patch. Every record has its own static fromJson, called from the .cpp, and a defaulted
 * operator== that compares all members in declaration order. Two approvals with the same id but a
 * different status or answers therefore compare unequal. The only behaviour beyond decoding and
 * comparing is pending(), which tests the status text.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// A forward declaration is enough because JsonReader only appears as a const reference in the
// fromJson signatures.
class JsonReader;

// A request that a running agent raised and that waits for the user (or
// was settled): permission for a tool, a plan approval, or questions.
// Decode only.
struct JobApproval
{
    // One question put to the user, with its choices kept in the order they were decoded.
    struct Question
    {
        struct Option
        {
            QString label;
            QString description;
            std::optional<QString> preview;

            // Compares label, description and preview; an absent preview differs from an empty
            // one.
            bool operator==(const Option &) const = default;
            static Option fromJson(const JsonReader &json);
        };

        QString question;
        std::optional<QString> header;
        // The default only matters for a Question built in code; fromJson always sets it.
        bool multiSelect = false;
        QList<Option> options;

        bool operator==(const Question &) const = default;
        static Question fromJson(const JsonReader &json);
    };

    struct Edit
    {
        QString old;
        QString replacement; // JSON "new"

        bool operator==(const Edit &) const = default;
        static Edit fromJson(const JsonReader &json);
    };

    struct Field
    {
        QString key;
        QString value;

        bool operator==(const Field &) const = default;
        static Field fromJson(const JsonReader &json);
    };

    struct Scope
    {
        QString id;
        QString kind; // "mode", "directory", or a grant named by label
        QString label;

        bool operator==(const Scope &) const = default;
        static Scope fromJson(const JsonReader &json);
    };

    // The file changes a request would make, with a total that is kept apart from the file list.
    struct Patch
    {
        struct File
        {
            QString path;
            QString kind; // "add", "delete", or a change
            // Every member below is optional so that a key the JSON left out reads as absent
            // rather than as 0 or false.
            std::optional<QString> movedTo;
            std::optional<QString> diff;
            std::optional<qint64> added;
            std::optional<qint64> removed;
            std::optional<qint64> hidden;
            std::optional<bool> outside;
            std::optional<bool> binary;
            std::optional<bool> missing;
            std::optional<bool> unparsed;
            std::optional<bool> clipped;

            bool operator==(const File &) const = default;
            static File fromJson(const JsonReader &json);
        };

        QList<File> files;
        // Zero only until decoded; fromJson reads it as required.
        qint64 total = 0;
        std::optional<bool> missing;
        std::optional<bool> truncated;
        std::optional<QString> grantRoot;

        bool operator==(const Patch &) const = default;
        static Patch fromJson(const JsonReader &json);
    };

    QString id;
    QString tool;
    QString title;
    QString preview;
    QString status; // "pending", "answering", "allowed", "denied", ...
    // Present only when the JSON carries questions; an empty list and an absent one compare
    // unequal.
    std::optional<QList<Question>> questions;
    // Keyed answers, ordered by key because the container is a QMap.
    std::optional<QMap<QString, QString>> answers;
    std::optional<QString> requestedAt;
    std::optional<QString> risk;
    std::optional<QString> reason;
    std::optional<QString> command;
    std::optional<QString> note;
    std::optional<QString> path;
    std::optional<QString> content;
    std::optional<QString> plan;
    std::optional<QString> url;
    std::optional<QString> scope;
    std::optional<QString> denyReason;
    std::optional<QString> tier;
    std::optional<QString> digest;
    // Kept as optional lists so an omitted list and an empty one stay distinct.
    std::optional<QStringList> warnings;
    std::optional<QStringList> highlights;
    std::optional<QList<Edit>> edits;
    std::optional<QList<Field>> fields;
    std::optional<QList<Scope>> scopes;
    // Present when the JSON carries a patch object, decoded with Patch::fromJson.
    std::optional<Patch> patch;

    // Member-wise equality over all fields, nested records included.
    bool operator==(const JobApproval &) const = default;
    // An exact, case-sensitive match on "pending"; "answering" and every settled status return
    // false.
    bool pending() const { return status == u"pending"; }
    static JobApproval fromJson(const JsonReader &json);
};
