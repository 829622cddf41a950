#pragma once

#include "model/Job.h"
#include "platform/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <variant>

// The host's replies to the `github` requests of a project folder, decoded
// strictly: a required member missing, or any member of the wrong type,
// fails the whole reply.

// One pull request.
struct GithubPull
{
    // One status check; `result()` is what the pull request screen shows.
    struct Check
    {
        std::optional<QString> name;
        std::optional<QString> context;
        std::optional<QString> status;
        std::optional<QString> conclusion;
        std::optional<QString> state;

        // A non-empty conclusion, else the state (even empty), else the
        // status, else the empty text.
        QString result() const;
        bool operator==(const Check &) const = default;
        static Check fromJson(const JsonReader &json);
    };
    struct Review
    {
        struct Author
        {
            QString login;
            bool operator==(const Author &) const = default;
            static Author fromJson(const JsonReader &json);
        };
        std::optional<Author> author;
        QString state;
        std::optional<QString> body;
        bool operator==(const Review &) const = default;
        static Review fromJson(const JsonReader &json);
    };

    qint64 number = 0;
    QString title;
    QString url;
    QString state;
    QString headRefName;
    QString headRefOid;
    QString baseRefName;
    bool isDraft = false;
    std::optional<QString> body;
    std::optional<QString> reviewDecision;
    std::optional<qint64> additions;
    std::optional<qint64> deletions;
    std::optional<qint64> changedFiles;
    std::optional<QList<Check>> statusCheckRollup;
    std::optional<QList<Review>> reviews;

    bool operator==(const GithubPull &) const = default;
    static GithubPull fromJson(const JsonReader &json);
};

// The state of one repository on the host.
struct GithubOverview
{
    struct File
    {
        QString path;
        QString status; // git's short status code as the host gives it
        bool operator==(const File &) const = default;
        static File fromJson(const JsonReader &json);
    };

    QString root;
    QString branch; // empty for a detached HEAD
    QString head;
    QString login; // empty when the host acts as nobody on GitHub
    QString defaultBranch;
    QString warning;
    std::optional<QString> repository;
    QList<File> files;
    QList<GithubPull> pulls;

    bool operator==(const GithubOverview &) const = default;
    static GithubOverview fromJson(const JsonReader &json);
};

// A unified diff and the untracked files it leaves out. Every decode makes
// a new identity, so each reply is shown afresh.
struct GithubDiff
{
    QUuid id;
    QString text;
    QStringList untracked;

    static GithubDiff fromJson(const JsonReader &json);
};

// The overview reply of a folder that is not itself a repository.
struct GithubChoice
{
    bool chooseRepository = false;
    QStringList repositories;
    static GithubChoice fromJson(const JsonReader &json);
};

// What the first overview request yields: the folder's own repository, or
// the names of the repositories inside it to choose from.
struct GithubOverviewReply
{
    std::variant<GithubOverview, QStringList> value;

    bool isChoice() const { return std::holds_alternative<QStringList>(value); }
    const GithubOverview *overview() const { return std::get_if<GithubOverview>(&value); }
    const QStringList *choices() const { return std::get_if<QStringList>(&value); }

    // A choice when the body decodes as one with `chooseRepository` true;
    // otherwise the body must decode as an overview.
    static GithubOverviewReply fromJson(const JsonReader &json);
};

// The reply of "ai-review".
struct GithubJob
{
    Job job;
    static GithubJob fromJson(const JsonReader &json);
};

// The reply of "create" and "review".
struct GithubResult
{
    QString url;
    static GithubResult fromJson(const JsonReader &json);
};

// The write form's saved state, kept on this computer only.
struct GithubDraft
{
    QString title;
    QString text;
    QString base;
    QString event;
    QString head;
    QUuid request;

    bool operator==(const GithubDraft &) const = default;
    QJsonObject toJson() const;
    static GithubDraft fromJson(const JsonReader &json);
};

// A reply body that may be JSON null: none for null, else T decoded (a
// failure throws DecodingError).
template <class T> std::optional<T> decodeOptionalJson(const QByteArray &bytes)
{
    // The JSON parser takes only objects and arrays at the top.
    if (bytes.trimmed() == "null")
        return std::nullopt;
    return JsonDecode<T>::decode(JsonReader::parseValue(bytes), QString());
}
