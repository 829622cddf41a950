#pragma once

#include "library/MemberMarks.h"
#include "library/core/BatchSelection.h"
#include "library/core/LibraryViewRules.h"
#include "model/LibrarySettings.h"
#include "library/core/LibraryChoice.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class ConversationLibrary;
class LibraryView;
class LibraryState;
class SessionActionsMenu;
class SessionLists;
class QToolButton;
namespace librarydetail {
class SymbolView;
} // namespace librarydetail

// The rows of the library screen. Each row reads the conversation lists and
// the library settings it is given and writes
// what the user asks back through the screen's actions; none keeps host
// state of its own. Up and Down move the focus from row to row.
namespace libraryrows {

// The screen that lists the rows, which they ask for what the person does
// on them. Held weakly: a row that outlives its screen does nothing.
using Actions = QPointer<LibraryView>;

// Moves the keyboard focus to the row before or after `row` in the screen's
// list; returns whether it moved.
bool moveFocus(QWidget *row, bool forward);

// A project's label: the folder, the name with its hint, the number of
// conversations and the disclosure chevron (absent while searching).
class ProjectLabel final : public QWidget
{
    Q_OBJECT
public:
    ProjectLabel(const ProjectGroup &group, const std::optional<QString> &hint, std::optional<bool> expanded,
                 bool showsDisclosure, QWidget *parent = nullptr);
    QString countText() const;

private:
    librarydetail::SymbolView *m_folder;
    librarydetail::SymbolView *m_chevron = nullptr;
};

// A project's header: the toggle (or the bare label while searching) and
// the options button; its context menu holds the same actions.
class ProjectHeaderRow final : public QWidget
{
    Q_OBJECT
public:
    ProjectHeaderRow(const LibraryState &library, Actions actions, const ProjectGroup &group,
                     const QString &query, const std::optional<QString> &hint, bool open, bool pinned,
                     QWidget *parent = nullptr);
    // The actions menu as it would open now.
    void fillActions(QMenu *menu);
    QAbstractButton *toggle() const { return m_toggle; }
    QToolButton *options() const { return m_options; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const LibraryState &m_library;
    Actions m_actions;
    ProjectGroup m_group;
    bool m_open;
    bool m_pinned;
    QAbstractButton *m_toggle = nullptr;
    QToolButton *m_options;
};

// The placeholder of an open project without conversations.
class FirstConversationRow final : public QAbstractButton
{
    Q_OBJECT
public:
    FirstConversationRow(const Actions &actions, const ProjectGroup &group, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// One conversation: title, pin mark and time, preview, status line; the
// member capsule beside it; its context menu pins and holds the
// conversation's actions.
class ConversationRow final : public QAbstractButton
{
    Q_OBJECT
public:
    ConversationRow(const SessionLists &lists, const LibraryState &library, Actions actions,
                    const Conversation &conversation, bool showsPin, bool member, QWidget *parent = nullptr);
    const Conversation &conversation() const { return m_conversation; }
    // The context menu as it would open now.
    void fillMenu(QMenu *menu);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const LibraryState &m_library;
    Actions m_actions;
    Conversation m_conversation;
};
} // namespace libraryrows
