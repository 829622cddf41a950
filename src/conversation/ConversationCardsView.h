#pragma once

#include "model/Job.h"
#include "ui-kit/Look.h"

#include <QHash>
#include <QPointer>

class ApprovalCard;
class PendingBubbleView;
class QLabel;
class QVBoxLayout;
class KitButton;
class TaskChecklist;
class ConversationActions;
class ConversationSync;

// The cards at the end of a conversation: the messages still on their way,
// the agent's checklist while its plan is current, the waiting approvals
// and questions of the latest job (the first pending one owns the keyboard
// shortcuts), the acknowledgement of a round whose outcome the host could
// not confirm, and the note that the editor waits. Cards of the same
// message or approval are kept across rebuilds, so a card keeps what the
// user typed into it.
class ConversationCardsView final : public KitWidget
{
    Q_OBJECT
public:
    ConversationCardsView(ConversationSync &sync, ConversationActions &actions, QWidget *parent = nullptr);
    ~ConversationCardsView() override;

    // Brings the cards in line with the screen's state.
    void rebuild();
    // Shows the plan the screen holds now in the checklist card.
    void refreshChecklist();
    ApprovalCard *approvalCard(const QString &approvalID) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void refresh() override;
    bool event(QEvent *event) override;

private:
    void tellHolder();
    ConversationSync &m_sync;
    ConversationActions &m_actions;
    QVBoxLayout *m_column;
    QHash<QString, QPointer<PendingBubbleView>> m_pending;
    QHash<QString, QPointer<ApprovalCard>> m_approvals;
    // The job each approval card shows its request of, as last rebuilt.
    QHash<QString, Job> m_approvalJobs;
    TaskChecklist *m_checklist;
    QWidget *m_acknowledge;
    QLabel *m_acknowledgeText;
    KitButton *m_acknowledgeButton;
    QLabel *m_editorWaiting;
};
