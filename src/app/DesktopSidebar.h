#pragma once

#include "app/SidebarDerivation.h"
#include "workspace/LibraryChoice.h"

#include <QAbstractButton>
#include <QWidget>

class AccountAvatar;
class DesktopWorkspace;
class ErrorLine;
class LibraryConfirmationView;
class SessionActionsMenu;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class SessionMarkFilterBar;
class QToolButton;
class QVBoxLayout;
class SidebarListView;
struct SidebarEntry;

// One of the action rows at the top of the sidebar.
class DesktopSidebarActionRow final : public QAbstractButton
{
    Q_OBJECT
public:
    DesktopSidebarActionRow(const QString &title, const QString &icon, bool primary, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_primary;
    bool m_hovered = false;
};

// The switch between the conversations and the projects perspective: its
// segments share the width, and titles give way when they do not fit.
class PerspectiveSwitcher final : public QWidget
{
    Q_OBJECT
public:
    enum class Titles { all, activeOnly, none };
    explicit PerspectiveSwitcher(QWidget *parent = nullptr);
    void setCurrent(SidebarPerspective perspective);
    SidebarPerspective current() const { return m_current; }
    Titles titles() const;
    QSize sizeHint() const override;
    QRectF segmentRect(int index) const;

signals:
    void chosen(SidebarPerspective perspective);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    double idealWidth(int index, Titles titles) const;
    SidebarPerspective m_current = SidebarPerspective::conversations;
    std::optional<int> m_hovered;
};

// The left column of the main window: header with the view menu, action
// rows, search, perspective switcher, the list area with its error line, and
// the account footer.
class DesktopSidebar final : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSidebar(DesktopWorkspace *window);
    void refresh();
    const SidebarInputs &inputs() const { return m_inputs; }
    SidebarListView *list() const { return m_list; }
    // The menus, built as the user opens them (also for tests).
    void fillViewMenu(QMenu *menu);
    void fillAccountMenu(QMenu *menu);
    void fillEntryMenu(QMenu *menu, const SidebarEntry &entry);
    void fillProjectMenu(QMenu *menu, const ProjectGroup &group, bool pinned);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The list's entries; `rows` receives what keeps their conversations alive.
    QList<SidebarEntry> entries(std::shared_ptr<const void> &rows) const;
    void entryClicked(int row);
    void pin(PinKind kind, const QString &key, bool pinned, QMenu *menu);
    void refreshFooter();
    // The library's confirmation and conversation menu for the window's host.
    LibraryConfirmationView *confirmation();
    SessionActionsMenu *sessionActions();
    void choose(const LibraryChoice &choice);

    DesktopWorkspace *m_window;
    SidebarInputs m_inputs;
    QLabel *m_title;
    QToolButton *m_viewMenu;
    DesktopSidebarActionRow *m_newConversation;
    DesktopSidebarActionRow *m_inbox;
    DesktopSidebarActionRow *m_automations;
    DesktopSidebarActionRow *m_records;
    QWidget *m_searchFrame;
    QLineEdit *m_search;
    PerspectiveSwitcher *m_switcher;
    QScrollArea *m_markBar;
    SessionMarkFilterBar *m_markFilters;
    SidebarListView *m_list;
    QWidget *m_errorBlock;
    ErrorLine *m_errorLine;
    QPushButton *m_resync;
    QAbstractButton *m_account;
    AccountAvatar *m_avatar = nullptr;
    QLabel *m_accountName;
    QLabel *m_accountTag;
    QLabel *m_plan;
    bool m_refreshQueued = false;
    LibraryConfirmationView *m_confirmation = nullptr;
    QString m_confirmationHost;
    SessionActionsMenu *m_sessionActions = nullptr;
};
