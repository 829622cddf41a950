#pragma once

#include "library/core/SessionActionItems.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "outbox/HapticOperation.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <qcoro/qcorotask.h>

class QMenu;
class QWidget;
class Workspace;

// One account a conversation can be handed over to.
struct SessionHandoffTarget
{
    QString id; // the account identifier
    QString title;
    bool operator==(const SessionHandoffTarget &) const = default;
};

// Where the conversation menu's seamless handoff comes from: the union
// handoff fills it with the accounts that can take a conversation over and
// the run of one handoff (submit, settle, open the result). Without a
// provider the menu offers no handoff.
namespace sessionhandoff {
struct Provider
{
    std::function<QList<SessionHandoffTarget>(Workspace &, const QString &excludingAccountID)> targets;
    // Submits, settles, finishes `operation` with the settled relay and opens
    // the result; throws the failure of the submit or the settling.
    std::function<QCoro::Task<>(Workspace &, Conversation, SessionHandoffTarget, SavedHost, HapticOperation)>
        run;
};
void provide(Provider provider);
bool available();
QList<SessionHandoffTarget> targets(Workspace &workspace, const QString &excludingAccountID);
} // namespace sessionhandoff

// The menu of one conversation: handoff, rename, archive or restore, delete.
// Everything but the handoff only writes a choice through `choose`; the
// handoff runs from here, one at a time per screen, and a failure shows
// "操作未完成" over the screen.
class SessionActionsMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionActionsMenu)
public:
    SessionActionsMenu(Workspace &workspace, QWidget *screen);

    // Appends the items for `conversation` to `menu`.
    void fill(QMenu *menu, const Conversation &conversation, bool archived,
              const std::function<void(LibraryChoice)> &choose);
    bool handingOff() const { return m_handingOff; }
    const std::optional<QString> &handoffError() const { return m_handoffError; }
    void dismissHandoffError();
    // Starts the handoff of `conversation` to `target` (a target item's action).
    void handoff(const Conversation &conversation, const SessionHandoffTarget &target);

signals:
    void relayingChanged();

private:
    friend struct SessionHandoffRun;
    void handoffEnded(std::optional<QString> error);

    Workspace &m_workspace;
    QPointer<QWidget> m_screen;
    bool m_handingOff = false;
    std::optional<QString> m_handoffError;
    QPointer<QWidget> m_alert;
};
