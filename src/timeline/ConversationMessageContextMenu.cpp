/*
 * Builds a message's context menu from an ordered entry list and makes the small hover-action
 * buttons beside messages. `entries` fixes the order and which items appear. `populate` turns each
 * entry into an action, or, for seamless handoff, a submenu with one action per target, and wires
 * each to the matching ReaderActions callback. `create` wraps that in a new named menu. Callbacks
 * missing from ReaderActions are only checked at click time, so their items still appear but do
 * nothing.
 */
#include "timeline/ConversationMessageContextMenu.h"

#include "text/Localization.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QEvent>
#include <QMenu>

namespace ConversationMessageContextMenu {

// With targets the list holds seven entries, seamless handoff first; without them it holds six,
// starting at the plain handoff.
QList<Entry> entries(bool hasHandoffTargets)
{
    using Kind = Entry::Kind;
    QList<Entry> list;
    if (hasHandoffTargets)
        list.append({Kind::seamlessHandoff, QStringLiteral("messageSeamlessHandoff"), L("无感接力到…"),
                     QStringLiteral("bolt.horizontal.fill")});
    list.append({Kind::handoff, QStringLiteral("messageHandoff"), L("接力到…"),
                 QStringLiteral("arrow.triangle.swap")});
    list.append({Kind::exportConversation, QStringLiteral("messageExport"), L("导出对话…"),
                 QStringLiteral("square.and.arrow.up.on.square")});
    // The separator carries no name, title or symbol; populate turns it into a menu separator
    // before reading any of them.
    list.append({Kind::separator, {}, {}, {}});
    list.append({Kind::copy, QStringLiteral("messageCopy"), L("复制"), QStringLiteral("doc.on.doc")});
    list.append({Kind::quote, QStringLiteral("messageQuote"), L("引用追问"), QStringLiteral("quote.bubble")});
    list.append({Kind::expand, QStringLiteral("messageExpand"), L("展开阅读"),
                 QStringLiteral("arrow.up.left.and.arrow.down.right")});
    return list;
}

void populate(QMenu *menu, const QString &turnID, const QString &content, const ReaderActions &actions)
{
    // The targets are fetched once, and that one list decides whether the submenu exists and also
    // fills it, so the two cannot disagree.
    const QList<HandoffTarget> targets =
        actions.handoffTargets ? actions.handoffTargets() : QList<HandoffTarget>();
    const QColor muted = Look::shared().color(&Ink::text);
    // Wrapped in an optional once because the handoff and export callbacks take the turn in that
    // form.
    const std::optional<QString> turn(turnID);
    for (const Entry &entry : entries(!targets.isEmpty())) {
        using Kind = Entry::Kind;
        if (entry.kind == Kind::separator) {
            menu->addSeparator();
            continue;
        }
        const QIcon icon = Symbols::icon(entry.symbol, muted, 14);
        if (entry.kind == Kind::seamlessHandoff) {
            QMenu *submenu = menu->addMenu(icon, entry.title);
            submenu->setObjectName(entry.objectName);
            // Both the submenu and the action that opens it carry the entry's name, so either can
            // be found by object name.
            submenu->menuAction()->setObjectName(entry.objectName);
            for (const HandoffTarget &target : targets) {
                QAction *action = submenu->addAction(target.title);
                // Each target's action is named by its id: an id "b" gives
                // "messageSeamlessHandoff-b".
                action->setObjectName(QStringLiteral("messageSeamlessHandoff-") + target.id);
                // The lambda copies the callback and its arguments and uses the menu as context,
                // so the connection ends when the menu is destroyed.
                QObject::connect(action, &QAction::triggered, menu,
                                 [seamless = actions.seamlessHandoff, id = target.id, turn] {
                                     if (seamless)
                                         seamless(id, turn);
                                 });
            }
            continue;
        }
        QAction *action = menu->addAction(icon, entry.title);
        action->setObjectName(entry.objectName);
        switch (entry.kind) {
        case Kind::handoff:
            QObject::connect(action, &QAction::triggered, menu,
                             [handoff = actions.handoffConversation, turn] {
                                 if (handoff)
                                     handoff(turn);
                             });
            break;
        case Kind::exportConversation:
            QObject::connect(action, &QAction::triggered, menu,
                             [exporter = actions.exportConversation, turn] {
                                 if (exporter)
                                     exporter(turn);
                             });
            break;
        case Kind::copy:
            QObject::connect(action, &QAction::triggered, menu, [content] { copyToClipboard(content, false); });
            break;
        case Kind::quote:
            QObject::connect(action, &QAction::triggered, menu, [quote = actions.quote, content] {
                if (quote)
                    quote(content);
            });
            break;
        case Kind::expand:
            QObject::connect(action, &QAction::triggered, menu, [expand = actions.expand, content] {
                if (expand)
                    expand(content);
            });
            break;
        // Both kinds were handled above with continue and never reach this switch; they are listed
        // so every enum value is covered.
        case Kind::seamlessHandoff:
        case Kind::separator:
            break;
        }
    }
}

QMenu *create(const QString &turnID, const QString &content, const ReaderActions &actions, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("messageContextMenu"));
    populate(menu, turnID, content, actions);
    return menu;
}

} // namespace ConversationMessageContextMenu

ReadingActionButton::ReadingActionButton(QString title, QString symbol, std::function<void()> action,
                                         QWidget *parent)
    : QToolButton(parent), m_symbol(std::move(symbol))
{
    setObjectName(m_symbol);
    setAutoRaise(true);
    setFixedSize(24, 24);
    setIconSize(QSize(13, 13));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setTitle(std::move(title));
    // An empty action makes the click do nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    // The icon is rebuilt whenever the shared look changes, keeping its colour in step with it.
    connect(&Look::shared(), &Look::changed, this, &ReadingActionButton::refreshIcon);
    refreshIcon();
}

void ReadingActionButton::setTitle(QString title)
{
    setPlainToolTip(this, title);
    setAccessibleName(title);
}

void ReadingActionButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The icon is also rebuilt when the button becomes enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        refreshIcon();
}

void ReadingActionButton::refreshIcon()
{
    setIcon(Symbols::icon(m_symbol, Look::shared().color(&Ink::muted), 13));
    // The style sheet strips border, background and padding so only the icon shows in the 24 by 24
    // frame.
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
}
