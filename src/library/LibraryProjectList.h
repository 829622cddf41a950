#pragma once

#include "library/LibraryView.h"

#include <QWidget>

class ErrorLine;
class QScrollArea;
class QVBoxLayout;
namespace librarydetail {
class EmptyStateView;
class TextButton;
} // namespace librarydetail

// The list of the library screen: the host account's projects with their
// conversations in a pinned and a regular tier, the error line with its
// retry, the sign-in button, and the centre overlay over it all (a spinner,
// no matches, no projects). It is rebuilt from the session lists, the
// library settings and the screen's search, expansion and error each time
// the screen redraws; the row that had the focus gets it back.
class LibraryProjectList final : public QWidget
{
    Q_OBJECT
public:
    // Lists what the library of `view` holds.
    LibraryProjectList(LibraryView &view, QWidget *parent);

    // Redraws the list for `account`.
    void refresh(const std::optional<Account> &account);
    void restyle();
    const libraryscreen::Rows &rows() const { return m_rows; }

signals:
    void rowsChanged();

private:
    void rebuildRows();

    LibraryView &m_view;
    const SessionLists &m_lists;
    ConversationLibrary &m_library;
    libraryscreen::Rows m_rows;
    QStringList m_rowIDs;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QWidget *m_errorBlock;
    ErrorLine *m_errorLine;
    librarydetail::TextButton *m_retry;
    QWidget *m_signIn;
    librarydetail::EmptyStateView *m_overlay;
};
