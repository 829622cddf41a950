#pragma once

#include "library/SessionHandoff.h"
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

// The menu of one conversation: handoff, rename, archive or restore, delete.
// Everything but the handoff only writes a choice through `choose`; the
// handoff runs from here, one at a time per screen, and a failure shows
// "操作未完成" over the screen.
class SessionActionsMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionActionsMenu)
public:
    // The handoff is offered while `workspace` has a host selected.
    SessionActionsMenu(const Workspace &workspace, sessionhandoff::Provider handoff, QWidget *screen);

    // Appends the items for `conversation` to `menu`.
    void fill(QMenu *menu, const Conversation &conversation, bool archived,
              const std::function<void(LibraryChoice)> &choose);
    bool handingOff() const { return m_handingOff; }
    const std::optional<QString> &handoffError() const { return m_handoffError; }
    void dismissHandoffError();
    // Starts the handoff of `conversation` to `target` (a target item's action).
    void handoff(const Conversation &conversation, const SessionHandoffTarget &target);

signals:
    void handingOffChanged();

private:
    friend struct SessionHandoffRun;
    void handoffEnded(std::optional<QString> error);
    std::optional<SavedHost> selectedHost() const;

    const QPointer<const Workspace> m_workspace;
    const sessionhandoff::Provider m_provider;
    QPointer<QWidget> m_screen;
    bool m_handingOff = false;
    std::optional<QString> m_handoffError;
    QPointer<QWidget> m_alert;
};
