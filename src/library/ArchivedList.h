#pragma once

#include "library/LibraryConfirmationView.h"
#include "library/SessionActionsMenu.h"
#include "library/SessionHandoff.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ConversationLibrary;
class QLineEdit;
class QVBoxLayout;
class SessionLists;
class Workspace;
namespace librarydetail {
class EmptyStateView;
}

// The archived and recently deleted conversations of one saved host: a
// search over both lists, restore, recover, rename and delete through the
// conversation menu and the library confirmation, and opening a
// conversation as archived. Refreshes the lists every 4 seconds while shown.
class ArchivedList final : public QDialog
{
    Q_OBJECT
public:
    // Opens a conversation in the conversation screen as an archived one;
    // without it the rows open nothing.
    using Open = std::function<QWidget *(const Conversation &, const SavedHost &, QWidget *parent)>;

    // The archived and recently deleted conversations of `library`'s
    // workspace, which the list syncs and changes through the library; its
    // conversation menus hand off through `handoff`.
    ArchivedList(ConversationLibrary &library, SavedHost host, sessionhandoff::Provider handoff = {},
                 Open open = {}, QWidget *parent = nullptr);
    ~ArchivedList() override;

    LibraryConfirmationView *libraryConfirmation() const { return m_confirmation; }
    // The conversation opened from the list, if any.
    const std::optional<Conversation> &opened() const { return m_opened; }
    void open(const Conversation &conversation);
    void back();
    // Syncs started by the refresh task so far (for tests).
    int refreshes() const { return m_refreshes; }

signals:
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend struct ArchivedRefresh;
    void refresh();
    void listsChanged();

    const SessionLists &m_lists;
    // Held weakly: the refresh stops syncing once the workspace is gone.
    const QPointer<Workspace> m_workspace;
    SavedHost m_host;
    const Open m_open;
    QString m_search;
    std::optional<Conversation> m_opened;
    QStringList m_listedIDs;
    QLineEdit *m_searchField;
    QWidget *m_listPage;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    librarydetail::EmptyStateView *m_empty;
    QWidget *m_conversationPage = nullptr;
    QVBoxLayout *m_pages;
    LibraryConfirmationView *m_confirmation;
    SessionActionsMenu *m_actions;
    int m_generation = 0;
    int m_refreshes = 0;
};
