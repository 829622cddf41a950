#pragma once

// A workspace paired with the stand-in host and its focus inbox read: by
// default the inbox of every card shape, in the newer model.
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "focus/FocusWidgets.h"
#include "focus/core/FocusInboxService.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

// Each flag adds one variable, set to "1", to the host's extra environment. With both flags false
// the options stay default-constructed.
inline StandInHost::Options focusViewsHost(bool cards = true, bool olderInbox = false)
{
    StandInHost::Options options;
    if (cards)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_FOCUS_SHOWCASE"), QStringLiteral("1"));
    if (olderInbox)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_OLD_INBOX"), QStringLiteral("1"));
    return options;
}

struct FocusViewsWorld
{
    TestEnvironment environment{Language::chinese};
    SystemTheme theme{false};
    Look look{theme};
    // This runs during member initialisation, right after `look` exists, so every widget built
    // later finds it shared. The old pointer is kept so the destructor can put it back.
    Look *previousLook = Look::setShared(&look);
    StandInHost host;
    Workspace workspace;
    // The inbox is handed the workspace, which must stay declared above it. Members are built in
    // declaration order, so moving it down would pass an unbuilt workspace.
    FocusInboxService inbox{workspace};

    explicit FocusViewsWorld(bool cards = true, bool olderInbox = false)
        : host(focusViewsHost(cards, olderInbox))
    {
        // Each step finishes before the next one starts. Pairing needs the restored workspace, and
        // the inbox sync at the end reads from the paired, synced host.
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        await(inbox.sync());
    }
    // This runs before the members are destroyed, so `look` is no longer shared by the time it
    // goes away.
    ~FocusViewsWorld() { Look::setShared(previousLook); }
    Q_DISABLE_COPY_MOVE(FocusViewsWorld)

    FocusEnvironment env(FocusErrorText *error)
    {
        FocusEnvironment environment;
        environment.inbox = &inbox;
        // This dereferences the selected host without a check. It relies on the pairing done in
        // the constructor.
        environment.host = *workspace.selected();
        environment.error = error;
        return environment;
    }
    int posts() { return host.requestCount(QStringLiteral("POST union-focus")); }

    // The host's next inbox is `body`, read now.
    void answerInbox(const QByteArray &body)
    {
        // The rule matches only GET on "union-focus" and holds for one request, so the single read
        // below gets `body`.
        host.injectFaults(QJsonArray{QJsonObject{{"method", "GET"},
                                                 {"path", "union-focus"},
                                                 {"status", 200},
                                                 {"body", QString::fromUtf8(body)},
                                                 {"times", 1}}});
        // The call is awaited, so the inbox state already reflects `body` when this returns.
        await(inbox.syncFresh());
    }
};

// A card of the column "you" (section "read") for the conversation "s<i>"
// titled `title`, folded under the card `under` when there is one.
inline QJsonObject readCard(int i, const QString &title, const std::optional<QString> &under = std::nullopt)
{
    // For example, readCard(3, t) gives session "s3" and card id "a1:s3". The `under` value names
    // another card id, such as "a1:s0".
    const QString id = QStringLiteral("s%1").arg(i);
    const QJsonObject session{{"id", id},          {"accountId", "a1"},          {"title", title},
                              {"preview", "done"}, {"projectKey", "/work/shop"}, {"cwd", "/work/shop"},
                              {"userTurns", 2}};
    QJsonObject card{{"id", "a1:" + id},
                     {"accountId", "a1"},
                     {"accountLabel", "A1"},
                     {"engine", "claude"},
                     {"bucket", "needs_you"},
                     {"reason", "awaiting_reply"},
                     {"activityAt", "2026-12-14T08:00:00Z"},
                     {"session", session},
                     {"followed", false},
                     {"resolved", false},
                     {"why", QString::fromUtf8("做完了，回复还没看")},
                     {"column", "you"},
                     {"section", "read"},
                     {"primary", "read"},
                     {"exits", QJsonArray{"read", "done", "later"}},
                     {"rev", 1}};
    if (under)
        card.insert("foldedUnder", *under);
    return card;
}

// An inbox in the newer model whose only cards are `read`, in the column "you".
inline QByteArray readInbox(const QJsonArray &read)
{
    // Only the "read" section of the desk is filled. "items" repeats the same array, and all
    // counts are zero.
    const QJsonObject desk{{"act", QJsonArray()},     {"read", read},           {"todo", QJsonArray()},
                           {"running", QJsonArray()}, {"parked", QJsonArray()}, {"settled", QJsonArray()}};
    return QJsonDocument(
               QJsonObject{{"counts",
                            QJsonObject{{"needsYou", 0}, {"running", 0}, {"following", 0}, {"resolved", 0}}},
                           {"items", read},
                           {"warnings", QJsonArray()},
                           {"desk", desk},
                           {"schema", 2}})
        .toJson(QJsonDocument::Compact);
}
