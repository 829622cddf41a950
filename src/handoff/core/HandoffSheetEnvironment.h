#pragma once

#include "model/Account.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "runs/core/RunFailure.h"

#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class RelayTransport;
struct LibraryProject;

// What the handoff, export and import sheets read of the window around them
// and ask of it. The window gives one over its workspace, or over the
// conversation screen a sheet was opened from; tests give their own. A sheet
// shares it with a handoff still running, which may outlive the sheet.
class HandoffSheetEnvironment
{
    Q_DISABLE_COPY_MOVE(HandoffSheetEnvironment)
public:
    HandoffSheetEnvironment(SavedHost host, std::shared_ptr<RelayTransport> relay);
    virtual ~HandoffSheetEnvironment();

    // Every request goes to this host, with a client of its own, through
    // this relay transport when the host is relayed.
    const SavedHost &host() const { return m_host; }
    const std::shared_ptr<RelayTransport> &relay() const { return m_relay; }

    // The host's accounts, in its order, and the current one.
    virtual QList<Account> accounts() const = 0;
    virtual std::optional<Account> account() const = 0;
    // The permission mode a handoff to `accountId` asks for: the one the
    // window remembers for it, "acceptEdits" where it remembers none.
    virtual QString permissionModeFor(const QString &accountId) const;
    // Opens the conversation (or project) a handoff produced; the sheet
    // closes once it returns.
    virtual QCoro::Task<> open(std::optional<QString> session, QString account, std::optional<QString> cwd,
                               std::optional<QString> title) = 0;
    // The import sheet's local sources: none where the window has none.
    virtual QList<Conversation> sessions() const;
    virtual QList<LibraryProject> projects() const;
    virtual std::optional<QString> requestedSessionID() const;

private:
    const SavedHost m_host;
    const std::shared_ptr<RelayTransport> m_relay;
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
