#pragma once

#include "conversation/ConversationSources.h"
#include "conversation/core/ConversationCardRules.h"

#include <QList>
#include <QStringList>

class QMenu;
class QToolButton;
class ConversationReadingToolbar;
class ConversationView;

// The head of the conversation screen: the reading toolbar (project, title,
// rounds, focus switch, text size) and the options button with its menu.
// The toolbar is redrawn from the conversation and the focus preference; the
// menu from what it offers (the conversation, its job and editor, the focus
// marks and the host's information), and once more as it opens.
class ConversationHeader final : public ConversationPart
{
    Q_OBJECT
public:
    // Builds the toolbar and the options button as children of `screen`.
    explicit ConversationHeader(ConversationView &screen);

    ConversationReadingToolbar *toolbar() const { return m_toolbar; }
    QMenu *optionsMenu() const { return m_optionsMenu; }

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    void redrawOptions();
    void redrawToolbar();
    void refreshOptionsMenu();
    void chooseMenuItem(const QString &id);

    ConversationView &m_screen;
    ConversationReadingToolbar *m_toolbar = nullptr;
    QToolButton *m_options = nullptr;
    QMenu *m_optionsMenu = nullptr;
    // What the options menu was last built from.
    QList<conversationmenu::Item> m_menuItems;
    QStringList m_menuExtras;
};
