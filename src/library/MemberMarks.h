#pragma once

#include "model/Conversation.h"

#include <QAbstractButton>

class Workspace;

// The capsule in a parent conversation's row: how many sub-task members it
// has and whether they show; pressing it shows or hides them. Without
// members it takes no space at all.
class MemberMarks final : public QAbstractButton
{
    Q_OBJECT
public:
    MemberMarks(Workspace &workspace, Conversation conversation, QList<Conversation> list,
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
    Workspace &m_workspace;
    Conversation m_conversation;
    int m_count = 0;
};

// A member row behind its turn-down arrow; a row that is no member is shown
// unchanged, with no arrow and no gap.
QWidget *memberIndent(QWidget *row, bool member, QWidget *parent = nullptr);
