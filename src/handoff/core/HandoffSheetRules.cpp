/*
 * Pure decision helpers for three sheets, holding no state: every function takes lists or records
 * and returns new values, so callers can run them again when the host's replies replace the local
 * seeds. candidaterow builds a candidate's status line and engine chip. handoffsheet seeds
 * candidates from workspace accounts, picks a default target and builds the JSON body of a handoff
 * request. exportsheet maps each export format to its raw value, label, file name and the matching
 * text of a fetched bundle. importsheet filters and builds the local source lists and picks a
 * target when the source changes. Most selection rules go through sheetRulesFirst, which scans in
 * list order, so list order settles ties.
 */
#include "handoff/core/HandoffSheetRules.h"

#include "text/Localization.h"

#include <QHash>

namespace {
QString sheetRulesTrimmed(const QString &text)
{
    return text.trimmed();
}

// An empty string counts as absent, so optional fields set to "" are neither sent nor shown.
bool sheetRulesPresent(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The first candidate that passes `test`, by account id.
template <typename Test>
std::optional<QString> sheetRulesFirst(const QList<HandoffCandidateAccount> &candidates, Test test)
{
    // Returns on the first match, so when several candidates pass, the earliest in the list wins.
    // An empty list yields nullopt.
    for (const HandoffCandidateAccount &candidate : candidates)
        if (test(candidate))
            return candidate.accountId;
    return std::nullopt;
}
} // namespace

namespace candidaterow {
// A problem replaces the badge entirely: with `problem` set, badge stays empty and badgeEmphasised
// stays false even for a recommended candidate. Usage labels are added either way.
CandidateStatus status(const HandoffCandidateAccount &candidate, const std::optional<QString> &problem)
{
    CandidateStatus out;
    if (problem) {
        out.problem = problem;
    } else if (std::optional<QString> badge = candidate.localizedBadge()) {
        out.badge = std::move(badge);
        out.badgeEmphasised = candidate.recommended;
    }
    // The usage labels are numbers with fixed prefixes, not translated.
    if (candidate.fiveHourUsedPercent)
        out.usage.append(QStringLiteral("5h: %1%").arg(*candidate.fiveHourUsedPercent));
    // Five-hour usage is appended first, so with both set usage reads {"5h: 40%", "7d: 7%"}. With
    // neither set, the list is empty.
    if (candidate.sevenDayUsedPercent)
        out.usage.append(QStringLiteral("7d: %1%").arg(*candidate.sevenDayUsedPercent));
    return out;
}

// The comparison is exact and case-sensitive, so a label that differs from the display name only
// in case or spacing still shows the chip.
std::optional<QString> engineChip(const HandoffCandidateAccount &candidate)
{
    const QString name = candidate.engineDisplayName();
    if (name == candidate.label)
        return std::nullopt;
    return name;
}
} // namespace candidaterow

namespace handoffsheet {
HandoffCandidateAccount seededCandidate(const Account &account, const QString &sourceAccountId)
{
    HandoffCandidateAccount c;
    c.accountId = account.id;
    c.label = account.label;
    // An account with no engine counts as "claude". localCandidates applies the same default.
    c.engine = account.engine.value_or(QStringLiteral("claude"));
    c.signedIn = account.signedIn;
    c.email = account.email;
    c.plan = account.subscriptionType;
    const bool source = account.id == sourceAccountId;
    // The sign-in test comes first, so a signed-out source account still gets the localised
    // sign-in badge and -100. A signed-in source account gets no badge at all.
    if (!account.signedIn)
        c.recommendationBadge = L("需先登录");
    else if (!source)
        c.recommendationBadge = QStringLiteral("✓ 可接力");
    c.recommended = account.signedIn && !source;
    c.score = !account.signedIn ? -100 : source ? 75 : 90;
    return c;
}

// Demo accounts are dropped and the order of the rest is kept, which the first-match rules of
// defaultSelection depend on.
QList<HandoffCandidateAccount> seededCandidates(const QList<Account> &accounts, const QString &sourceAccountId)
{
    QList<HandoffCandidateAccount> out;
    for (const Account &account : accounts)
        if (!account.demo)
            out.append(seededCandidate(account, sourceAccountId));
    return out;
}

QString defaultSelection(const QList<HandoffCandidateAccount> &candidates, const QString &sourceAccountId)
{
    if (auto id = sheetRulesFirst(candidates, [&](const HandoffCandidateAccount &c) {
            return c.signedIn && c.accountId != sourceAccountId;
        }))
        return *id;
    if (auto id = sheetRulesFirst(candidates, [](const HandoffCandidateAccount &c) { return c.signedIn; }))
        return *id;
    // Reached only when no candidate is signed in. Example: with [S source signed in, B signed
    // out], the first rule fails and the second returns S. An empty list gives an empty id.
    return candidates.isEmpty() ? QString() : candidates.first().accountId;
}

// The host's own target wins even when that account is missing from reply.candidates. Unlike
// defaultSelection, no rule here excludes the source account, and there is no first-candidate
// fallback, so a list where nothing is recommended or signed in returns an empty id.
QString preparedSelection(const HandoffPrepareResponse &reply)
{
    if (reply.preparation.targetAccountId)
        return *reply.preparation.targetAccountId;
    if (auto id =
            sheetRulesFirst(reply.candidates, [](const HandoffCandidateAccount &c) { return c.recommended; }))
        return *id;
    if (auto id =
            sheetRulesFirst(reply.candidates, [](const HandoffCandidateAccount &c) { return c.signedIn; }))
        return *id;
    return QString();
}

// Builds Markdown in this order: a heading carrying the title, a blank line, the session id in
// backticks, the working-directory line only for a non-empty cwd, a blank line, a section heading,
// then the preview, or the title when the preview is empty. Lines are joined by newlines with no
// trailing one.
QString localBrief(const Conversation &session)
{
    QStringList lines{QStringLiteral("# Union Talk 联合接力简报 (") + session.title + u')', QString(),
                      QStringLiteral("- **来源会话**: `") + session.id + u'`'};
    if (sheetRulesPresent(session.cwd))
        lines.append(QStringLiteral("- **工作目录**: `") + *session.cwd + u'`');
    lines.append(QString());
    lines.append(QStringLiteral("## 1. 核心目标与最近上下文"));
    lines.append(session.preview.isEmpty() ? session.title : session.preview);
    return lines.join(u'\n');
}

// QString::left returns the whole string when it is shorter than the limit. A 200-character brief
// therefore shows in full either way, while a 1000-character brief shows 360 characters collapsed
// and all of them expanded.
QString preview(const QString &brief, bool expanded)
{
    return brief.left(expanded ? 3200 : 360);
}

// The comparison is exact, so any edit, even one added space, switches the request to a submit.
bool sendsSeamless(const QString &brief, const QString &placeholder)
{
    return brief == placeholder;
}

QJsonObject body(const BodyInput &in)
{
    // Trimming means an instruction of only spaces counts as empty: the seamless branch omits it
    // and the submit branch sends "".
    const QString instruction = sheetRulesTrimmed(in.nextInstruction);
    // An explicit sourceCwd overrides the session's cwd even when it is empty. The seamless branch
    // then drops an empty cwd, while the submit branch sends it because it only tests presence.
    const std::optional<QString> cwd = in.sourceCwd ? in.sourceCwd : in.session.cwd;
    QJsonObject out;
    // Seamless carries the source ids but no brief text. The submit branch carries the brief as
    // handoffMarkdown and always includes prompt.
    if (sendsSeamless(in.brief, in.placeholder)) {
        out.insert(QStringLiteral("action"), QStringLiteral("seamless"));
        out.insert(QStringLiteral("sourceAccountId"), in.session.accountId);
        out.insert(QStringLiteral("sourceSessionId"), in.session.id);
        out.insert(QStringLiteral("targetAccountId"), in.targetAccountId);
        out.insert(QStringLiteral("permissionMode"), in.permissionMode);
        out.insert(QStringLiteral("requestId"), in.requestId);
        if (sheetRulesPresent(in.upToTurnId))
            out.insert(QStringLiteral("upToTurnId"), *in.upToTurnId);
        if (!instruction.isEmpty())
            out.insert(QStringLiteral("nextInstruction"), instruction);
        if (sheetRulesPresent(cwd))
            out.insert(QStringLiteral("cwd"), *cwd);
        return out;
    }
    out.insert(QStringLiteral("action"), QStringLiteral("submit"));
    out.insert(QStringLiteral("targetAccountId"), in.targetAccountId);
    out.insert(QStringLiteral("handoffMarkdown"), in.brief);
    out.insert(QStringLiteral("prompt"), instruction);
    out.insert(QStringLiteral("permissionMode"), in.permissionMode);
    out.insert(QStringLiteral("requestId"), in.requestId);
    // prepId is sent whenever it is set, even empty. upToTurnId is never part of a submit body.
    if (in.prepId)
        out.insert(QStringLiteral("prepId"), *in.prepId);
    out.insert(QStringLiteral("sourceAccountId"), in.session.accountId);
    out.insert(QStringLiteral("sourceSessionId"), in.session.id);
    if (cwd)
        out.insert(QStringLiteral("cwd"), *cwd);
    return out;
}
} // namespace handoffsheet

namespace exportsheet {
// The switch covers every Format. The trailing return is reached only for a value outside the
// enum.
QString rawValue(Format format)
{
    switch (format) {
    case Format::handoff:
        return QStringLiteral("handoff");
    case Format::bundle:
        return QStringLiteral("bundle");
    case Format::transcript:
        return QStringLiteral("transcript");
    }
    return QString();
}

// Matching is exact and case-sensitive: "Bundle" or " bundle" yields nullopt. A new Format must
// also be listed in allFormats, or it is never returned here.
std::optional<Format> fromRawValue(const QString &raw)
{
    for (Format format : allFormats)
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

QString label(Format format)
{
    switch (format) {
    case Format::handoff:
        return L("接力简报 (handoff.md)");
    case Format::bundle:
        return L("接力包 (.uniontalk.json)");
    case Format::transcript:
        return L("完整对话记录 (transcript.md)");
    }
    return QString();
}

// The bundle's name is fixed rather than taken from the conversation, so every bundle export
// proposes the same file name.
QString fileName(Format format)
{
    switch (format) {
    case Format::handoff:
        return QStringLiteral("handoff.md");
    case Format::bundle:
        return QStringLiteral("conversation.uniontalk.json");
    case Format::transcript:
        return QStringLiteral("transcript.md");
    }
    return QString();
}

// bundle selects the reply's raw JSON text, and the other two formats select its Markdown fields.
QString content(const std::optional<HandoffExportBundleResponse> &bundle, Format format)
{
    if (!bundle)
        return QString();
    switch (format) {
    case Format::handoff:
        return bundle->handoffMarkdown;
    case Format::bundle:
        return bundle->rawJSONString();
    case Format::transcript:
        return bundle->transcriptMarkdown;
    }
    return QString();
}

QList<Account> signedInAccounts(const QList<Account> &accounts)
{
    QList<Account> out;
    for (const Account &account : accounts)
        if (account.signedIn && !account.demo)
            out.append(account);
    return out;
}

// With [A, B] and the session on A, returns B. With only [A], returns A, the session's own
// account. With no accounts, returns empty.
QString defaultTarget(const QList<Account> &signedIn, const QString &sessionAccountId)
{
    for (const Account &account : signedIn)
        if (account.id != sessionAccountId)
            return account.id;
    return signedIn.isEmpty() ? QString() : signedIn.first().id;
}

// API-service accounts use apiTitle alone. Others read as engine name, a middle dot, then the
// label.
QString chipTitle(const Account &account)
{
    if (account.isAPIService())
        return account.apiTitle();
    return account.engineName() + QStringLiteral(" · ") + account.label;
}

// True as soon as one account is an API service. An empty list gives false.
bool chipsShowTag(const QList<Account> &signedIn)
{
    for (const Account &account : signedIn)
        if (account.isAPIService())
            return true;
    return false;
}

// The search runs only among signed-in accounts, so a target that signed out in the meantime, or
// an empty id, falls back to "CLI".
QString targetEngineName(const QList<Account> &signedIn, const QString &targetAccountId)
{
    for (const Account &account : signedIn)
        if (account.id == targetAccountId)
            return account.engineName();
    return QStringLiteral("CLI");
}
} // namespace exportsheet

namespace importsheet {
// Both variant alternatives have accountId, title and engine, so one generic lambda serves each.
// An alternative lacking these members would fail to compile here.
QString accountIdOf(const HandoffItemSelection &item)
{
    return std::visit([](const auto &record) { return record.accountId; }, item);
}

QString titleOf(const HandoffItemSelection &item)
{
    return std::visit([](const auto &record) { return record.title; }, item);
}

QString engineOf(const HandoffItemSelection &item)
{
    return std::visit([](const auto &record) { return record.engine; }, item);
}

// A session's cwd may be absent, while an empty project's cwd is always returned, wrapped into the
// optional. std::get cannot throw here because the other alternative is handled above.
std::optional<QString> cwdOf(const HandoffItemSelection &item)
{
    if (const auto *session = std::get_if<HandoffSourceSession>(&item))
        return session->cwd;
    return std::get<HandoffEmptyProject>(item).cwd;
}

namespace {
// The search is trimmed and lower-cased once, and each field is lower-cased per comparison, so
// matching ignores case and any spaces around the search.
QString importQuery(const QString &search)
{
    return search.trimmed().toLower();
}

bool importHas(const QString &field, const QString &query)
{
    return field.toLower().contains(query);
}
} // namespace

// A blank search returns the list unchanged. Otherwise a hit in title, project key, account label
// or a present preview keeps the session. Example: search " API " keeps a session whose project
// key is "my-api".
QList<HandoffSourceSession> filterSessions(const QList<HandoffSourceSession> &sessions,
                                                const QString &search)
{
    const QString query = importQuery(search);
    if (query.isEmpty())
        return sessions;
    QList<HandoffSourceSession> out;
    for (const HandoffSourceSession &s : sessions)
        if (importHas(s.title, query) || importHas(s.projectKey, query) || importHas(s.accountLabel, query) ||
            (s.preview && importHas(*s.preview, query)))
            out.append(s);
    return out;
}

// The cwd is searched too, so typing part of a folder path finds its project.
QList<HandoffEmptyProject> filterEmptyProjects(const QList<HandoffEmptyProject> &projects,
                                                    const QString &search)
{
    const QString query = importQuery(search);
    if (query.isEmpty())
        return projects;
    QList<HandoffEmptyProject> out;
    for (const HandoffEmptyProject &p : projects)
        if (importHas(p.title, query) || importHas(p.cwd, query) || importHas(p.accountLabel, query))
            out.append(p);
    return out;
}

// With a current account, only its conversations are kept; without one, all are kept. The owner is
// looked up by the conversation's account id, else taken as current. With no owner, the label
// comes from shortEngineName and effectiveEngine receives null.
QList<HandoffSourceSession> localSessions(const QList<Conversation> &sessions,
                                               const QList<Account> &accounts,
                                               const std::optional<Account> &current)
{
    QHash<QString, Account> byId;
    // With two accounts of one id, the first one names the conversations.
    for (const Account &account : accounts)
        if (!byId.contains(account.id))
            byId.insert(account.id, account);
    QList<HandoffSourceSession> out;
    for (const Conversation &conversation : sessions) {
        if (current && conversation.accountId != current->id)
            continue;
        std::optional<Account> owner;
        if (const auto found = byId.constFind(conversation.accountId); found != byId.constEnd())
            owner = *found;
        else
            owner = current;
        HandoffSourceSession s;
        s.id = conversation.id;
        s.accountId = conversation.accountId;
        s.title = conversation.title;
        s.cwd = conversation.cwd;
        s.updatedAt = conversation.updatedAt;
        s.userTurns = conversation.userTurns;
        s.preview = conversation.preview;
        s.accountLabel = owner ? owner->label : conversation.shortEngineName(nullptr, std::nullopt);
        s.engine = conversation.effectiveEngine(owner ? &*owner : nullptr);
        s.projectKey = conversation.projectDisplayName();
        out.append(s);
    }
    return out;
}

QList<HandoffEmptyProject> localEmptyProjects(const QList<LibraryProject> &projects,
                                                   const QList<Account> &accounts,
                                                   const std::optional<Account> &current)
{
    // Every empty project is attributed to one account: current, else the first of accounts, else
    // "default". Label and engine follow current only, so without it they are "CLI" and "claude"
    // whatever the first account is.
    const QString accountId = current               ? current->id
                              : !accounts.isEmpty() ? accounts.first().id
                                                    : QStringLiteral("default");
    const QString label = current ? current->label : QStringLiteral("CLI");
    const QString engine =
        current ? current->engine.value_or(QStringLiteral("claude")) : QStringLiteral("claude");
    QList<HandoffEmptyProject> out;
    for (const LibraryProject &group : projects) {
        // Projects that already have conversations belong to the session list, and locations not
        // starting with "/" are skipped as pseudo projects.
        if (group.hasConversations || !group.location.startsWith(u'/'))
            continue;
        HandoffEmptyProject p;
        // The id joins account and path, for example "acc1:/home/me/app", so one folder under two
        // accounts yields two ids.
        p.id = accountId + u':' + group.location;
        p.accountId = accountId;
        p.accountLabel = label;
        p.engine = engine;
        p.cwd = group.location;
        p.title = group.name;
        out.append(p);
    }
    return out;
}

// Unlike seededCandidate, a signed-in current account still gets the check-mark badge and 80, with
// only recommended false. Signed-out accounts score 0, not -100, so targetFor's score >= 0 test
// does not reject them by score.
QList<HandoffCandidateAccount> localCandidates(const QList<Account> &accounts,
                                             const std::optional<Account> &current)
{
    QList<HandoffCandidateAccount> out;
    for (const Account &account : accounts) {
        if (account.demo)
            continue;
        HandoffCandidateAccount c;
        c.accountId = account.id;
        c.label = account.label;
        c.engine = account.engine.value_or(QStringLiteral("claude"));
        c.signedIn = account.signedIn;
        c.email = account.email;
        c.plan = account.subscriptionType;
        if (account.signedIn) {
            c.recommendationBadge = QStringLiteral("✓ 可接力");
            c.score = 80;
            c.recommended = !(current && current->id == account.id);
        } else {
            c.recommendationBadge = L("需先登录");
            c.score = 0;
            c.recommended = false;
        }
        out.append(c);
    }
    return out;
}

QString targetFor(const QList<HandoffCandidateAccount> &candidates, const QString &currentTarget,
                  const QString &sourceAccountId)
{
    // A non-empty current target other than the source is kept when it is absent from the
    // candidates or is signed in with a non-negative score. A target from an earlier list
    // therefore survives a list that lacks it.
    if (!currentTarget.isEmpty() && currentTarget != sourceAccountId) {
        const HandoffCandidateAccount *named = nullptr;
        for (const HandoffCandidateAccount &c : candidates)
            if (c.accountId == currentTarget) {
                named = &c;
                break;
            }
        if (!named || (named->signedIn && named->score >= 0))
            return currentTarget;
    }
    // The fallbacks run in order, each skipping the source: recommended, then signed in with score
    // >= 0, then signed in, then any other. Example: with [S source, X signed out] and no current
    // target, only the last rule matches and returns X.
    const auto other = [&](const HandoffCandidateAccount &c) { return c.accountId != sourceAccountId; };
    if (auto id = sheetRulesFirst(candidates, [&](const auto &c) { return c.recommended && other(c); }))
        return *id;
    if (auto id = sheetRulesFirst(candidates,
                                  [&](const auto &c) { return c.signedIn && c.score >= 0 && other(c); }))
        return *id;
    if (auto id = sheetRulesFirst(candidates, [&](const auto &c) { return c.signedIn && other(c); }))
        return *id;
    if (auto id = sheetRulesFirst(candidates, other))
        return *id;
    // Reached only when every candidate is the source, so it returns the source itself. An empty
    // list gives an empty id.
    return candidates.isEmpty() ? QString() : candidates.first().accountId;
}

std::optional<HandoffSourceSession> refreshedSelection(const QList<HandoffSourceSession> &kept,
                                                            const HandoffSourceSession &chosen)
{
    // The kept record is returned rather than `chosen`, so preview, turns and label come from the
    // host's copy.
    for (const HandoffSourceSession &s : kept)
        if (s.id == chosen.id && s.accountId == chosen.accountId)
            return s;
    return std::nullopt;
}
} // namespace importsheet
