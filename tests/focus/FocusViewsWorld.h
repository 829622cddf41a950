#pragma once

// A workspace paired with the stand-in host and its focus inbox read: by
// default the inbox of every card shape, in the newer model.
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "focus/FocusWidgets.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"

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
    Look look{environment.defaults(), theme};
    Look *previousLook = Look::setShared(&look);
    StandInHost host;
    Workspace workspace{environment.defaults()};

    explicit FocusViewsWorld(bool cards = true, bool olderInbox = false)
        : host(focusViewsHost(cards, olderInbox))
    {
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        await(workspace.syncFocus());
    }
    ~FocusViewsWorld() { Look::setShared(previousLook); }
    Q_DISABLE_COPY_MOVE(FocusViewsWorld)

    FocusEnvironment env(FocusErrorText *error)
    {
        FocusEnvironment environment;
        environment.workspace = &workspace;
        environment.host = *workspace.selected();
        environment.error = error;
        return environment;
    }
    int posts() { return host.requestCount(QStringLiteral("POST union-focus")); }
};
