#pragma once

#include "model/Boxed.h"
#include "model/HostInfo.h"

#include <QString>
#include <optional>

class JsonReader;

// One session of one account on a host, as the host lists it. Decode only;
// timestamps stay the host's texts.
struct Conversation
{
    std::optional<bool> desktopReadOnly;
    std::optional<bool> desktopSession;
    std::optional<QString> desktopPermissionMode;
    Boxed<DesktopResumable> resumable; // rare: held on the heap
    std::optional<QString> engine;
    std::optional<QString> recoverUntil;
    std::optional<bool> fromVSCode;
    Boxed<EditorSession> editor;       // rare: held on the heap
    std::optional<QString> parentId;
    std::optional<QString> agentLabel;
    std::optional<QString> startedAt;
    std::optional<QString> lastPromptAt;
    QString id;
    QString accountId;
    QString title;
    QString preview;
    QString projectKey;
    std::optional<QString> cwd;
    std::optional<QString> updatedAt;
    qint64 userTurns = 0;

    bool operator==(const Conversation &) const = default;
    static Conversation fromJson(const JsonReader &json);

    // The last folder name of the working folder, else the project key.
    QString project() const;
    // False for no folder and for the host's placeholder project keys.
    bool hasProject() const;
    QString projectDisplayName() const;

    QString effectiveEngine(const Account *account) const;
    bool isCodex(const Account *account) const { return effectiveEngine(account) == u"codex"; }
    bool isAntigravity(const Account *account) const { return effectiveEngine(account) == u"antigravity"; }
    bool isNonClaude(const Account *account) const { return effectiveEngine(account) != u"claude"; }
    bool canDelete(const Account *account) const;
    QString shortEngineName(const Account *account, const std::optional<QString> &model) const;

    // The placeholder shown while a first message is on its way and the host
    // has not named the new conversation yet. `requestId`, `account` and
    // `text` are those of the outgoing message; `stagedDirectory` is the
    // working folder its staged entry names, when it names one.
    static Conversation starting(const QString &requestId, const QString &account, const QString &text,
                                 const std::optional<QString> &stagedDirectory,
                                 const std::optional<QString> &engine, const QString &directory);
    // The request identifier behind a placeholder's id, or none for a real
    // conversation.
    std::optional<QString> startingRequestID() const;
};

// The last path component, a trailing "/" ignored ("/a/b/" -> "b").
QString lastPathComponent(const QString &path);
