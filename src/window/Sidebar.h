#pragma once

#include "window/core/SidebarDerivation.h"
#include "window/core/SidebarEntries.h"
#include "window/SidebarWindow.h"

#include <QFuture>
#include <QWidget>

class QAbstractButton;
class SidebarActionRow;
class ErrorLine;
class SidebarModeSwitcher;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class SessionMarkFilterBar;
class SidebarAccountFooter;
class SidebarListView;
class SidebarMenus;
struct SidebarEntry;

namespace sidebar {
// The count "待处理与发送记录" shows, in the sidebar's row and its view menu
// alike.
qint64 recordsCount(const SidebarWindow &window);
} // namespace sidebar

// The left column of the main window: header with the view menu, action
// rows, search, perspective switcher, the list area with its error line, and
// the account footer.
class Sidebar final : public QWidget
{
    Q_OBJECT
public:
    // `parent` is the window that `window` reads and asks; it connects its
    // own changes to queueRefresh().
    Sidebar(SidebarWindowLink window, QWidget *parent);
    void refresh();
    // Refreshes once the events queued now have run: many changes at once
    // cost one refresh.
    void queueRefresh();
    const SidebarInputs &inputs() const { return m_inputs; }
    SidebarListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    // The "new conversation" row, which carries its keyboard shortcut.
    QAbstractButton *newConversationRow() const;
    // The menus, built as the user opens them (also for tests).
    void fillViewMenu(QMenu *menu);
    void fillAccountMenu(QMenu *menu);
    void fillEntryMenu(QMenu *menu, const SidebarEntry &entry);
    void fillProjectMenu(QMenu *menu, const ProjectGroup &group, bool pinned);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void entryClicked(int row);
    // What the list area is made from now.
    SidebarReading read() const;

    const SidebarWindowLink m_window;
    SidebarInputs m_inputs;
    QLabel *m_title;
    QToolButton *m_viewMenu;
    SidebarActionRow *m_newConversation;
    SidebarActionRow *m_inbox;
    SidebarActionRow *m_automations;
    SidebarActionRow *m_records;
    QWidget *m_searchFrame;
    QLineEdit *m_search;
    SidebarModeSwitcher *m_switcher;
    QScrollArea *m_markBar;
    SessionMarkFilterBar *m_markFilters;
    SidebarListView *m_list;
    QWidget *m_errorBlock;
    ErrorLine *m_errorLine;
    QPushButton *m_resync;
    SidebarAccountFooter *m_account;
    SidebarMenus *m_menus;
    bool m_refreshQueued = false;
    // A long list is derived on a pool thread while the rest of the sidebar
    // is built; the first refresh takes it when it still reads the same.
    SidebarReading m_aheadReading;
    QFuture<SidebarDerived> m_ahead;
};
