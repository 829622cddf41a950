#pragma once

#include "model/Account.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "runs/core/RunFailure.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class RelayTransport;
struct LibraryProject;

// What the handoff, export and import sheets read of the window around them
// and ask of it. The window fills it from its workspace; tests fill it by
// hand.
struct HandoffSheetEnvironment
{
    SavedHost host;                           // every request goes to this host, with a client of its own
    std::shared_ptr<RelayTransport> relay;    // which a relayed host is reached through
    std::function<QList<Account>()> accounts; // the host's accounts, in its order
    std::function<std::optional<Account>()> account; // the current account
    // The raw permission mode remembered for a target account.
    std::function<QString(const QString &accountId)> permissionMode;
    // Opens the conversation (or project) a handoff produced; the sheet closes
    // once it returns.
    std::function<QCoro::Task<>(std::optional<QString> session, QString account, std::optional<QString> cwd,
                                std::optional<QString> title)>
        open;
    // The import sheet's local sources.
    std::function<QList<Conversation>()> sessions;
    std::function<QList<LibraryProject>()> projects;
    std::function<std::optional<QString>()> requestedSessionID;

    // The permission mode a handoff to `accountId` asks for: the remembered
    // one, or "acceptEdits" when the window remembers none.
    QString permissionModeFor(const QString &accountId) const;
};

// How a handoff that threw ends in a sheet.
struct HandoffRunOutcome
{
    enum class Kind
    {
        cancelled, // the user stopped the wait: nothing to show
        card,      // the host reported the handoff failed: a failure card, a new request id
        line       // anything else: an error line, the same request id for a retry
    };
    Kind kind = Kind::line;
    std::optional<RunFailure> card;
    QString line;
};

namespace handoffsheet {
// Sorts the failure and ends the operation's feedback. A wait that reached
// its deadline is no verdict of the host (the target may still take over):
// it shows as an error line and keeps the request id, so a retry joins the
// handoff already started instead of starting another.
HandoffRunOutcome outcome(const std::exception_ptr &failure, const HapticOperation &feedback,
                          const QString &agent);
// A new request id in upper-case standard form.
QString newRequestId();
} // namespace handoffsheet
