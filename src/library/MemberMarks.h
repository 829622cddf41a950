#pragma once

#include "model/Conversation.h"

#include <QAbstractButton>
#include <QPointer>
#include <optional>

class ConversationLibrary;
class QPainter;

// The capsule in a parent conversation's row: how many sub-task members it
// has and whether they show, as the library keeps it; pressing it shows or
// hides them. Without
// members it takes no space at all. A screen reader hears it as a button
// named by what a press does, expandable, expanded or collapsed.
class MemberMarks final : public QAbstractButton
{
    Q_OBJECT
public:
    MemberMarks(ConversationLibrary &library, Conversation conversation, QList<Conversation> list,
                QWidget *parent = nullptr);
    // A capsule for no parent yet, put on one by `retarget` (a list that
    // paints its rows itself moves one real capsule to the row in reach).
    explicit MemberMarks(ConversationLibrary &library, QWidget *parent = nullptr);
    // The capsule of another parent, with the count of its members; it
    // keeps its visibility, which its owner decides.
    void retarget(const QString &parentID, int count);
    const QString &parentID() const { return m_parentID; }
    int count() const { return m_count; }
    bool expanded() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // "收起 {0} 个子任务" or "展开 {0} 个子任务".
    static QString accessibleLabel(int count, bool expanded);
    // The capsule's size for `count` members (nothing for none), and the
    // capsule drawn into `box`: rows painted by a delegate draw the same.
    static QSize capsuleSize(int count);
    static void paintCapsule(QPainter &painter, const QRectF &box, int count, bool expanded, bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    // Held weakly: a capsule that outlives the library shows nothing open.
    const QPointer<ConversationLibrary> m_library;
    QString m_parentID;
    int m_count = 0;
    // What a screen reader was last told.
    std::optional<bool> m_toldExpanded;
};

// A member row behind its turn-down arrow; a row that is no member is shown
// unchanged, with no arrow and no gap.
QWidget *memberIndent(QWidget *row, bool member, QWidget *parent = nullptr);
