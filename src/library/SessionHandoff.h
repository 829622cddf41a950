#pragma once

#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "outbox/HapticOperation.h"

#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

// One account a conversation can be handed over to.
struct SessionHandoffTarget
{
    QString id; // the account identifier
    QString title;
    bool operator==(const SessionHandoffTarget &) const = default;
};

// Where the conversation menu's seamless handoff comes from: the union
// handoff gives the accounts that can take a conversation over and the run
// of one handoff (submit, settle, open the result). The screens that build a
// conversation menu receive it from the application, bound to the workspace
// it works on; without both parts the menu offers no handoff.
namespace sessionhandoff {
struct Provider
{
    std::function<QList<SessionHandoffTarget>(const QString &excludingAccountID)> targets;
    // Submits, settles, finishes `operation` with the settled handoff and
    // opens the result; throws the failure of the submit or the settling.
    std::function<QCoro::Task<>(Conversation, SessionHandoffTarget, SavedHost, HapticOperation)> run;

    bool available() const { return targets && run; }
};
} // namespace sessionhandoff
