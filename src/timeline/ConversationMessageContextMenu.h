#pragma once

#include "transcript/core/ReaderActions.h"

#include <QList>
#include <QString>
#include <QToolButton>
#include <functional>

class QMenu;

// The context menu of a message (a user bubble, a reply's prose, a reply's
// footer): handoff, export, copy, quote and expanded reading.
namespace ConversationMessageContextMenu {
struct Entry
{
    enum class Kind
    {
        seamlessHandoff, // a submenu with one entry per target
        handoff,
        exportConversation,
        separator,
        copy,
        quote,
        expand
    };
    Kind kind = Kind::copy;
    QString objectName;
    QString title;
    QString symbol;
    bool operator==(const Entry &) const = default;
};
// The entries in order; the seamless handoff submenu only when there are
// targets to hand the conversation to.
QList<Entry> entries(bool hasHandoffTargets);

// Adds the entries to `menu`; asks `actions.handoffTargets` once, now. The
// menu's copy plays no feedback.
void populate(QMenu *menu, const QString &turnID, const QString &content, const ReaderActions &actions);
// A new menu with the entries, owned by `parent`.
QMenu *create(const QString &turnID, const QString &content, const ReaderActions &actions, QWidget *parent);
} // namespace ConversationMessageContextMenu

// The small icon button of a message's hover actions: the symbol at 13
// points in a 24 by 24 frame, the title as its tooltip and accessible name,
// the symbol as its object name. Its icon follows the look.
class ReadingActionButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReadingActionButton)
public:
    ReadingActionButton(QString title, QString symbol, std::function<void()> action,
                        QWidget *parent = nullptr);

    // The title again, after the language changed.
    void setTitle(QString title);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    QString m_symbol;
};
