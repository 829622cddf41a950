/*
 * Decodes host session records and works out what the session list shows: the folder name, whether
 * a real project is behind the session, which engine runs it and whether it can be deleted. Every
 * engine question goes through effectiveEngine's fallback chain. starting builds a local
 * placeholder whose id carries the request identifier, and startingRequestID reads that identifier
 * back.
 */
#include "model/Conversation.h"
#include "model/TextCut.h"

#include "model/Account.h"
#include "model/EngineStyle.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

// Trailing slashes are dropped but the first character never is, so "/" and "///" give "/",
// "/a/b//" gives "b", a path with no slash comes back whole and an empty path gives empty text.
QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == u"/")
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

Conversation Conversation::fromJson(const JsonReader &json)
{
    Conversation c;
    c.desktopReadOnly = json.optional<bool>("desktopReadOnly");
    c.desktopSession = json.optional<bool>("desktopSession");
    c.desktopPermissionMode = json.optional<QString>("desktopPermissionMode");
    c.resumable = json.optional<DesktopResumable>("resumable");
    c.engine = json.optional<QString>("engine");
    c.recoverUntil = json.optional<QString>("recoverUntil");
    c.fromVSCode = json.optional<bool>("fromVSCode");
    c.editor = json.optional<EditorSession>("editor");
    c.parentId = json.optional<QString>("parentId");
    c.agentLabel = json.optional<QString>("agentLabel");
    c.startedAt = json.optional<QString>("startedAt");
    c.lastPromptAt = json.optional<QString>("lastPromptAt");
    c.id = json.required<QString>("id");
    c.accountId = json.required<QString>("accountId");
    c.title = json.required<QString>("title");
    c.preview = json.required<QString>("preview");
    c.projectKey = json.required<QString>("projectKey");
    c.cwd = json.optional<QString>("cwd");
    c.updatedAt = json.optional<QString>("updatedAt");
    c.userTurns = json.required<qint64>("userTurns");
    return c;
}

QString Conversation::project() const
{
    // A present cwd wins even when it is relative or empty; the project key is used only when the
    // host sent no cwd.
    return cwd ? lastPathComponent(*cwd) : projectKey;
}

bool Conversation::hasProject() const
{
    // An absolute working folder alone proves a project, whatever the key says; a relative cwd
    // falls through to the key checks.
    if (cwd && cwd->startsWith(u'/'))
        return true;
    const QString key = projectKey.trimmed();
    if (key.isEmpty())
        return false;
    // Placeholders are matched on the trimmed, lower-cased key, so " No Repo " counts as no
    // project.
    const QString lower = key.toLower();
    static const QStringList placeholders{
        QStringLiteral("outside of project"), QStringLiteral("outside-of-project"), QStringLiteral("cli project"),
        QStringLiteral("default-cli-project"), QStringLiteral("no repo"),           QStringLiteral("no-repo"),
        QStringLiteral("ungrouped"),           QStringLiteral("antigravity"),       QStringLiteral("未知项目"),
        QStringLiteral("无项目"),              QStringLiteral("未分组")};
    if (placeholders.contains(lower))
        return false;
    // Also rejects the current language's rendering of the two Chinese placeholders, which the
    // fixed list cannot hold.
    return lower != L("未知项目").toLower() && lower != L("无项目").toLower();
}

QString Conversation::projectDisplayName() const
{
    if (!hasProject())
        return L("无项目");
    return cwd ? lastPathComponent(*cwd) : projectKey;
}

// The session's own engine comes first, then its account's, then "claude"; a null account is
// allowed and skips the middle step.
QString Conversation::effectiveEngine(const Account *account) const
{
    if (engine)
        return *engine;
    if (account && account->engine)
        return *account->engine;
    return QStringLiteral("claude");
}

bool Conversation::canDelete(const Account *account) const
{
    const QString e = effectiveEngine(account);
    return e == u"claude" || e == u"codex";
}

QString Conversation::shortEngineName(const Account *account, const std::optional<QString> &model) const
{
    // API-service accounts on the Claude engine are named by the account for the given model;
    // every other case goes to EngineStyle, which shows unknown engine ids as Claude.
    if (account && account->isAPIService() && effectiveEngine(account) == u"claude")
        return account->apiAgentName(model);
    return EngineStyle(effectiveEngine(account)).name;
}

Conversation Conversation::starting(const QString &requestId, const QString &account, const QString &text,
                                    const std::optional<QString> &stagedDirectory,
                                    const std::optional<QString> &engine, const QString &directory)
{
    // The staged entry's folder beats the current directory. Both projectKey and cwd get it, so
    // project() shows its last folder name.
    const QString folder = stagedDirectory.value_or(directory);
    Conversation c;
    c.id = QStringLiteral("starting-") + requestId;
    c.accountId = account;
    if (text.isEmpty()) {
        c.title = L("新对话");
    } else {
        // An empty message gets the generic new-conversation title; any other is cut to 80
        // characters by firstCharacters.
        c.title = firstCharacters(text, 80);
    }
    c.preview = QString();
    c.projectKey = folder;
    c.cwd = folder;
    c.engine = engine;
    c.userTurns = 0;
    return c;
}

std::optional<QString> Conversation::startingRequestID() const
{
    // Reverses starting(): "starting-42" gives "42".
    static const QString prefix = QStringLiteral("starting-");
    if (!id.startsWith(prefix))
        return std::nullopt;
    return id.mid(prefix.size());
}
