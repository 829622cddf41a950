#pragma once

#include "library/core/LibraryViewRules.h"

#include <QAbstractButton>
#include <QWidget>

class LibraryView;
class QMenu;
class QToolButton;
namespace librarydetail {
class InkLabel;
class SymbolView;
} // namespace librarydetail

// The rows of the library screen. Each row reads the screen's state through
// the screen and writes what the user asks back into it; none keeps host
// state of its own. Up and Down move the focus from row to row.
namespace libraryrows {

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
    ProjectHeaderRow(LibraryView &screen, const ProjectGroup &group, const QString &query,
                     const std::optional<QString> &hint, bool open, bool pinned, QWidget *parent = nullptr);
    // The actions menu as it would open now.
    void fillActions(QMenu *menu);
    QAbstractButton *toggle() const { return m_toggle; }
    QToolButton *options() const { return m_options; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LibraryView &m_screen;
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
    FirstConversationRow(LibraryView &screen, const ProjectGroup &group, QWidget *parent = nullptr);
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
    ConversationRow(LibraryView &screen, const Conversation &conversation, bool showsPin, bool member,
                    QWidget *parent = nullptr);
    const Conversation &conversation() const { return m_conversation; }
    // The context menu as it would open now.
    void fillMenu(QMenu *menu);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    LibraryView &m_screen;
    Conversation m_conversation;
};
} // namespace libraryrows
