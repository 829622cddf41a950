#pragma once

#include "library/LibraryConfirmationView.h"
#include "library/SessionActionsMenu.h"
#include "library/SessionHandoff.h"
#include "library/core/BatchSelection.h"
#include "library/core/BatchSessionResult.h"
#include "library/core/BatchSheetLayout.h"
#include "model/Account.h"
#include "model/SavedHost.h"
#include "workspace/ProjectGroup.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class ConversationLibrary;
class SessionLists;
namespace librarydetail {
class EmptyStateView;
class TextButton;
} // namespace librarydetail
class InkLabel;
class KitButton;
class SpinningRing;

// The batch sheet: archive or delete many conversations of one account in
// one run, with progress, a failure text under each conversation that did
// not finish and a summary; archived and recently deleted conversations are
// restored one at a time. While a batch runs the sheet stays: Escape, a
// close of its window or of the dialog that holds it, and a reject are
// refused as "完成" is, and it closes as before once the batch has ended.
// A sheet taken away all the same (hidden by its owner, or destroyed) stops
// a running batch after the request in flight; minimising the window it is
// in does not.
class BatchSessionView final : public QDialog
{
    Q_OBJECT
public:
    using Tab = batchsheet::Tab;

    // The sheet shows `library`'s conversations and projects and runs its
    // batches through it; it reads the selected host, its account and the
    // sync's failure of the library's workspace. Its conversation menus hand
    // off through `handoff`.
    BatchSessionView(ConversationLibrary &library, SavedHost host, BatchSessionScope scope,
                     sessionhandoff::Provider handoff = {}, QWidget *parent = nullptr);
    ~BatchSessionView() override;

    // State, for the screen and for tests.
    Tab tab() const { return m_tab; }
    const std::optional<QString> &accountID() const { return m_accountID; }
    const QSet<QString> &selected() const { return m_selected; }
    const QHash<QString, QString> &failures() const { return m_failures; }
    const std::optional<QString> &summary() const { return m_summary; }
    bool busy() const { return m_busy; }
    int processed() const { return m_processed; }
    int total() const { return m_total; }
    std::optional<LibraryChoice::Action> confirmation() const { return m_confirmation; }
    LibraryConfirmationView *libraryConfirmation() const { return m_libraryConfirmation; }

    // Refused while a batch runs: the sheet offers no way to stop one.
    void done(int result) override;

    bool contextIsCurrent() const;
    QList<Conversation> candidates() const;
    QList<Conversation> visible() const;
    QList<Conversation> matchingArchived() const;
    QList<Conversation> matchingDeleted() const;
    QList<Conversation> chosen() const;
    bool allVisibleSelected() const;

    // The user's operations.
    void selectTab(Tab tab);
    void toggle(const QString &id);
    void toggleAll();
    void request(LibraryChoice::Action action);
    void start(LibraryChoice::Action action);
    void restore(const Conversation &conversation);

signals:
    // The opening task has bound the sheet to its account (or given up).
    void bound();
    // A batch ended and its result is shown.
    void batchFinished();

protected:
    // The person's quit stops a running batch after the request in flight;
    // the sheet closes with the application once the batch has ended.
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct BatchSessionRun;
    void bind();
    void refresh();
    void rebuildRows();
    void pruneOnChange();
    void showConfirmation();
    void finishBatch(LibraryChoice::Action action, const QList<Conversation> &records,
                     const BatchSessionResult &result);
    void stopBatch();
    std::optional<SavedHost> selectedHost() const;
    std::optional<Account> currentAccount() const;

    // Held weakly: a run or a sync that ends after the library is gone
    // reads nothing of it.
    const QPointer<ConversationLibrary> m_library;
    const SessionLists &m_lists;
    SavedHost m_host;
    BatchSessionScope m_scope;
    Tab m_tab = Tab::active;
    std::optional<QString> m_accountID;
    QString m_search;
    QSet<QString> m_selected;
    QSet<QString> m_completed;
    QHash<QString, QString> m_failures;
    QList<Conversation> m_failedRecords;
    std::optional<LibraryChoice::Action> m_confirmation;
    QList<Conversation> m_confirmationRecords;
    bool m_busy = false;
    int m_processed = 0;
    int m_total = 0;
    std::optional<QString> m_summary;
    std::shared_ptr<CancelToken> m_operation;
    std::optional<QStringList> m_candidateIDs;
    bool m_opened = false;
    // The window that holds the sheet when it is shown inside another's
    // (the main window's sheet slot), whose closing would take it away.
    QPointer<QWidget> m_holder;

    InkLabel *m_title;
    InkLabel *m_subtitleScope;
    InkLabel *m_subtitleCount;
    QWidget *m_switcher;
    QAbstractButton *m_activeTab;
    QAbstractButton *m_archivedTab;
    QLineEdit *m_searchField;
    librarydetail::TextButton *m_selectAll;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    librarydetail::EmptyStateView *m_empty;
    QWidget *m_statusRow;
    SpinningRing *m_progressSpinner;
    InkLabel *m_progress;
    InkLabel *m_result;
    InkLabel *m_count;
    KitButton *m_archive;
    KitButton *m_delete;
    QWidget *m_divider;
    KitButton *m_done;
    QPointer<QDialog> m_confirmDialog;
    LibraryConfirmationView *m_libraryConfirmation;
    SessionActionsMenu *m_actions;
};
