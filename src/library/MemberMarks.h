#pragma once

#include "model/Conversation.h"

#include <QAbstractButton>
#include <functional>

// Which parents show their sub-task members, as the screen keeps it: whether
// a parent's members show, a press that shows or hides them, and the news
// that any parent changed, sent to `changed` for as long as `receiver` lives.
struct MemberExpansion
{
    std::function<bool(const QString &parentID)> expanded;
    std::function<void(const QString &parentID)> toggle;
    std::function<void(QObject *receiver, std::function<void()> changed)> watch;
};

// The capsule in a parent conversation's row: how many sub-task members it
// has and whether they show; pressing it shows or hides them. Without
// members it takes no space at all.
class MemberMarks final : public QAbstractButton
{
    Q_OBJECT
public:
    MemberMarks(MemberExpansion expansion, Conversation conversation, QList<Conversation> list,
                QWidget *parent = nullptr);
    int count() const { return m_count; }
    bool expanded() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // "收起 {0} 个子任务" or "展开 {0} 个子任务".
    static QString accessibleLabel(int count, bool expanded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    const MemberExpansion m_expansion;
    Conversation m_conversation;
    int m_count = 0;
};

// A member row behind its turn-down arrow; a row that is no member is shown
// unchanged, with no arrow and no gap.
QWidget *memberIndent(QWidget *row, bool member, QWidget *parent = nullptr);
