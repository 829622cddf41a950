/*
 * Decodes the host's github replies into the record types through JsonReader and encodes the saved
 * write-form draft. Each fromJson reads members with required, which throws on a missing or
 * mistyped member, or with optional, so one bad member fails the whole record. Nested lists such
 * as statusCheckRollup and pulls decode their entries through the entry types' own fromJson.
 * GithubOverviewReply tries the repository choice first and falls back to the overview.
 */
#include "github/core/GithubRecords.h"

QString GithubPull::Check::result() const
{
    // An empty conclusion counts as absent, but an empty state is returned as is: conclusion "",
    // no state and status "COMPLETED" gives "COMPLETED".
    if (conclusion && !conclusion->isEmpty())
        return *conclusion;
    if (state)
        return *state;
    if (status)
        return *status;
    return {};
}

GithubPull::Check GithubPull::Check::fromJson(const JsonReader &json)
{
    Check check;
    check.name = json.optional<QString>("name");
    check.context = json.optional<QString>("context");
    check.status = json.optional<QString>("status");
    check.conclusion = json.optional<QString>("conclusion");
    check.state = json.optional<QString>("state");
    return check;
}

GithubPull::Review::Author GithubPull::Review::Author::fromJson(const JsonReader &json)
{
    return Author{json.required<QString>("login")};
}

GithubPull::Review GithubPull::Review::fromJson(const JsonReader &json)
{
    Review review;
    // A review without an author object keeps author empty. An author object present without a
    // login fails the review, and with it the whole pull request.
    review.author = json.optional<Author>("author");
    review.state = json.required<QString>("state");
    review.body = json.optional<QString>("body");
    return review;
}

GithubPull GithubPull::fromJson(const JsonReader &json)
{
    GithubPull pull;
    pull.number = json.required<qint64>("number");
    pull.title = json.required<QString>("title");
    pull.url = json.required<QString>("url");
    pull.state = json.required<QString>("state");
    pull.headRefName = json.required<QString>("headRefName");
    pull.headRefOid = json.required<QString>("headRefOid");
    pull.baseRefName = json.required<QString>("baseRefName");
    pull.isDraft = json.required<bool>("isDraft");
    pull.body = json.optional<QString>("body");
    pull.reviewDecision = json.optional<QString>("reviewDecision");
    pull.additions = json.optional<qint64>("additions");
    pull.deletions = json.optional<qint64>("deletions");
    pull.changedFiles = json.optional<qint64>("changedFiles");
    pull.statusCheckRollup = json.optional<QList<Check>>("statusCheckRollup");
    pull.reviews = json.optional<QList<Review>>("reviews");
    return pull;
}

GithubOverview::File GithubOverview::File::fromJson(const JsonReader &json)
{
    return File{json.required<QString>("path"), json.required<QString>("status")};
}

GithubOverview GithubOverview::fromJson(const JsonReader &json)
{
    GithubOverview overview;
    overview.root = json.required<QString>("root");
    overview.branch = json.required<QString>("branch");
    overview.head = json.required<QString>("head");
    overview.login = json.required<QString>("login");
    overview.defaultBranch = json.required<QString>("defaultBranch");
    overview.warning = json.required<QString>("warning");
    overview.repository = json.optional<QString>("repository");
    // Both lists are required, so a reply with no pulls member fails even for a repository without
    // pull requests; an empty array is accepted.
    overview.files = json.required<QList<File>>("files");
    overview.pulls = json.required<QList<GithubPull>>("pulls");
    return overview;
}

GithubDiff GithubDiff::fromJson(const JsonReader &json)
{
    GithubDiff diff;
    // A fresh random identity is made on every decode, so two replies with the same text still
    // differ in id.
    diff.id = QUuid::createUuid();
    diff.text = json.required<QString>("text");
    diff.untracked = json.required<QStringList>("untracked");
    return diff;
}

GithubChoice GithubChoice::fromJson(const JsonReader &json)
{
    GithubChoice choice;
    choice.chooseRepository = json.required<bool>("chooseRepository");
    const QJsonArray repositories = json.required<QJsonArray>("repositories");
    // Only each entry's name is kept. An entry that is not an object fails with a path such as
    // repositories[2], and one without a string name fails through JsonReader under the same path.
    for (qsizetype i = 0; i < repositories.size(); ++i) {
        const QJsonValue entry = repositories.at(i);
        if (!entry.isObject())
            throwJsonType(QStringLiteral("repositories[%1]").arg(i), "object", entry);
        choice.repositories.append(JsonReader(entry.toObject(), QStringLiteral("repositories[%1]").arg(i))
                                       .required<QString>("name"));
    }
    return choice;
}

GithubOverviewReply GithubOverviewReply::fromJson(const JsonReader &json)
{
    // Only the choice may fail quietly: a body that is no choice, or a
    // choice that says it is none, must be an overview.
    try {
        // A missing or mistyped chooseRepository or repositories member raises DecodingError,
        // which is caught below; any other exception still propagates. A body with
        // chooseRepository false falls through and must decode fully as an overview.
        GithubChoice choice = GithubChoice::fromJson(json);
        if (choice.chooseRepository)
            return GithubOverviewReply{std::move(choice.repositories)};
    } catch (const DecodingError &) {
    }
    return GithubOverviewReply{GithubOverview::fromJson(json)};
}

GithubJob GithubJob::fromJson(const JsonReader &json)
{
    return GithubJob{json.required<Job>("job")};
}

GithubResult GithubResult::fromJson(const JsonReader &json)
{
    return GithubResult{json.required<QString>("url")};
}

QJsonObject GithubDraft::toJson() const
{
    // request is written upper-case without braces, the same text githubrequests::requestText
    // sends, so a saved draft's identifier matches the one given to the host.
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("text"), text},
        {QStringLiteral("base"), base},
        {QStringLiteral("event"), event},
        {QStringLiteral("head"), head},
        {QStringLiteral("request"), request.toString(QUuid::WithoutBraces).toUpper()},
    };
}

GithubDraft GithubDraft::fromJson(const JsonReader &json)
{
    GithubDraft draft;
    draft.title = json.required<QString>("title");
    draft.text = json.required<QString>("text");
    draft.base = json.required<QString>("base");
    draft.event = json.required<QString>("event");
    draft.head = json.required<QString>("head");
    const QString request = json.required<QString>("request");
    // QUuid::fromString gives a null identifier for text it cannot parse, and that is turned into
    // a DecodingError at the request member's path instead of being kept.
    draft.request = QUuid::fromString(request);
    if (draft.request.isNull())
        throw DecodingError(json.memberPath(QLatin1String("request")), QStringLiteral("not a UUID"));
    return draft;
}
