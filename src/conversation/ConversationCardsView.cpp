/*
 * Lays out the tail cards in one vertical column and rebuilds that column from the screen state on
 * each rebuild call. A rebuild empties the layout, then adds back, in order, the pending-send
 * bubbles, the task checklist, the acknowledgement card, the approval cards of the latest job and
 * the editor-waiting note. Bubbles and approval cards are reused by item or approval id, and those
 * no longer listed are deleted. Callbacks given to new bubbles and cards hold a QPointer to the
 * view, so they do nothing, or fall back, once it is gone. After each rebuild, refresh sets the
 * texts and colours, and tellHolder posts a layout request to the parent that sizes this view.
 */
#include "conversation/ConversationCardsView.h"

#include "approvals/ApprovalCard.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/core/ConversationCardRules.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationSync.h"
#include "text/Localization.h"
#include "rounds/TaskChecklist.h"
#include "timeline/PendingBubbleView.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

ConversationCardsView::ConversationCardsView(ConversationSync &sync, ConversationActions &actions, QWidget *parent)
    : KitWidget(parent), m_sync(sync), m_actions(actions)
{
    setObjectName(QStringLiteral("conversationCards"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 4, 0, 4);
    m_column->setSpacing(16);

    m_acknowledge = new QWidget(this);
    m_acknowledge->setObjectName(QStringLiteral("acknowledgeCard"));
    auto *acknowledge = new QVBoxLayout(m_acknowledge);
    acknowledge->setContentsMargins(0, 0, 0, 0);
    acknowledge->setSpacing(8);
    m_acknowledgeText = new PlainLabel(m_acknowledge);
    m_acknowledgeText->setWordWrap(true);
    m_acknowledgeButton =
        new KitButton(L("已核对，继续对话"), ButtonRole::secondary, true, false, m_acknowledge);
    m_acknowledgeButton->setObjectName(QStringLiteral("acknowledgeUncertain"));
    m_acknowledgeButton->setAccessibleName(L("已核对，继续对话"));
    // Acknowledges the job that is latest at click time, not the one current when the card was
    // built; with no latest job the click does nothing.
    connect(m_acknowledgeButton, &QAbstractButton::clicked, this, [this] {
        if (const auto job = m_sync.state().latestJob())
            m_actions.acknowledge(*job);
    });
    acknowledge->addWidget(m_acknowledgeText);
    acknowledge->addWidget(m_acknowledgeButton, 0, Qt::AlignLeft);
    // The checklist is created once; rebuild only shows or hides it and hands it the current plan.
    m_checklist = new TaskChecklist(m_sync.state().taskPlan(), false, this);
    m_checklist->hide();
    m_editorWaiting = new PlainLabel(this);
    m_editorWaiting->setObjectName(QStringLiteral("editorWaitingCard"));
    m_editorWaiting->setWordWrap(true);
    m_editorWaiting->setMargin(12);
    showMarkup(m_editorWaiting);
    // Links in the waiting note, such as the control URL added in refresh, open through the
    // desktop's default handler.
    m_editorWaiting->setOpenExternalLinks(true);
    rebuild();
}

ConversationCardsView::~ConversationCardsView() = default;

ApprovalCard *ConversationCardsView::approvalCard(const QString &approvalID) const
{
    // An unknown id returns null, because QHash::value yields a default QPointer.
    return m_approvals.value(approvalID);
}

void ConversationCardsView::rebuild()
{
    ConversationScreenState &state = m_sync.state();
    // Take everything out, keep what is shown again, then lay it out in order.
    while (m_column->count() > 0)
        delete m_column->takeAt(0);

    QHash<QString, QPointer<PendingBubbleView>> pending;
    // Lets the callbacks below detect that this view has been deleted before they touch it.
    QPointer<ConversationCardsView> self(this);
    for (const OutboxSender::Item &item : m_sync.pendingHere()) {
        // Taking the entry out of m_pending leaves only the bubbles whose items are gone, and the
        // loop after this one deletes those.
        QPointer<PendingBubbleView> view = m_pending.take(item.id);
        if (view) {
            view->setItem(item);
        } else {
            PendingBubbleView::Actions actions;
            actions.showRecords = [self] {
                if (self)
                    self->m_sync.state().setShowsRecovery(true);
            };
            // Retried and taken back through the outbox the bubble is shown from.
            OutboxSender *outbox = &m_sync.outbox();
            // These lambdas capture the outbox, not this view, so retry and withdraw do not depend
            // on the view still existing.
            actions.retry = [outbox](const QString &id) { outbox->retry(id); };
            actions.withdraw = [outbox](QString id) { return outbox->withdraw(std::move(id)); };
            // The cards may go while the outbox takes the prompt back; the
            // text then still reaches the composer of its conversation
            // (another open screen of it, or the next one to open).
            const QString conversation = state.composerStore().conversation();
            actions.restore = [self, conversation](const OutboxSender::Withdrawn &withdrawn) {
                if (self)
                    self->m_actions.restoreWithdrawn(withdrawn);
                else if (!conversation.isEmpty())
                    ConversationComposerStore::takeBack(conversation, withdrawn.text, !withdrawn.files.isEmpty());
            };
            view = new PendingBubbleView(item, std::move(actions), this);
            view->setObjectName(QStringLiteral("pending-") + item.id);
        }
        m_column->addWidget(view);
        // Shown outright: the timeline keeps this view hidden until it has a
        // height, and a card left to show with its parent would not count.
        view->show();
        pending.insert(item.id, view);
    }
    // Whatever is still in m_pending was not listed this time. QPointer makes delete a no-op for
    // bubbles already destroyed.
    for (const QPointer<PendingBubbleView> &gone : std::as_const(m_pending))
        delete gone;
    m_pending = std::move(pending);

    const QList<ReadingRound> &rounds = state.rounds();
    // The last round's id, or none when there are no rounds, goes to the rule together with the
    // plan's state.
    const bool checklist = conversationcards::showsChecklist(
        state.taskPlan().isCurrent(), state.planSuppressedForRound(),
        rounds.isEmpty() ? std::nullopt : std::optional<QString>(rounds.last().id));
    m_checklist->setVisible(checklist);
    if (checklist) {
        refreshChecklist();
        m_column->addWidget(m_checklist);
    }

    const std::optional<Job> &job = state.latestJob();
    const bool acknowledges = conversationcards::asksAcknowledgement(job);
    m_acknowledge->setVisible(acknowledges);
    // Disabled while an acknowledgement is in progress, so it cannot be pressed again meanwhile.
    m_acknowledgeButton->setEnabled(!state.acknowledging());
    if (acknowledges)
        m_column->addWidget(m_acknowledge);

    QHash<QString, QPointer<ApprovalCard>> approvals;
    // Refilled from scratch, so it lists only the approvals shown now, each paired with the
    // current latest job.
    m_approvalJobs.clear();
    if (job && job->approvals) {
        const QList<JobApproval> &list = *job->approvals;
        // The index of the approval that owns the shortcuts, if any; with owner 1, only the second
        // card is made as the owner.
        const std::optional<qsizetype> owner = conversationcards::shortcutOwner(list);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const JobApproval &approval = list.at(i);
            QPointer<ApprovalCard> card = m_approvals.take(approval.id);
            // The keyboard shortcuts belong to the card made for them.
            if (card && card->property("ownsShortcuts").toBool() != (owner == i)) {
                delete card;
                card = nullptr;
            }
            if (card) {
                card->setApproval(approval);
            } else {
                // A card kept across rebuilds answers for the job and the
                // request it shows at the time of the answer.
                const QString id = approval.id;
                card = new ApprovalCard(
                    approval, owner == i, conversationcards::draftScope(state.client().localScope(), *job),
                    m_actions.agentName(),
                    [self, id](ApprovalReply reply) -> QCoro::Task<> {
                        // Stops silently if the view was destroyed before the reply.
                        if (!self)
                            co_return;
                        const QPointer<ApprovalCard> shown = self->m_approvals.value(id);
                        const auto answered = self->m_approvalJobs.constFind(id);
                        // Also stops if, after a later rebuild, no card or job is held for this id
                        // any more.
                        if (!shown || answered == self->m_approvalJobs.cend())
                            co_return;
                        // The card's approval is read at answer time, and self is checked only
                        // before the await.
                        co_await self->m_actions.respond(*answered, shown->approval(), std::move(reply));
                    },
                    this);
                card->setObjectName(QStringLiteral("approval-") + approval.id);
                card->setProperty("ownsShortcuts", owner == i);
            }
            m_column->addWidget(card);
            card->show();
            approvals.insert(approval.id, card);
            // Each entry holds a copy of the job, so all entries of one rebuild hold the same job.
            m_approvalJobs.insert(approval.id, *job);
        }
    }
    for (const QPointer<ApprovalCard> &gone : std::as_const(m_approvals))
        delete gone;
    m_approvals = std::move(approvals);

    // The note shows only when there is an editor and its status is exactly "waiting".
    const bool editorWaits = state.editor() && state.editor()->status == u"waiting";
    m_editorWaiting->setVisible(editorWaits);
    if (editorWaits)
        m_column->addWidget(m_editorWaiting);
    // refresh fills the texts once the column is laid out. updateGeometry and tellHolder then make
    // the holder read heightForWidth again.
    refresh();
    updateGeometry();
    tellHolder();
}

void ConversationCardsView::refreshChecklist()
{
    m_checklist->setPlan(m_sync.state().taskPlan());
}

// The timeline lays this view out by hand and keeps it hidden while it has
// no height; a new card (shown by its layout a moment after it is added)
// changes the height without anyone hearing of it. The list holding the
// view is told of every change, or a first card would never appear.
void ConversationCardsView::tellHolder()
{
    // Posted rather than sent, so the holder handles it after the current event; with no parent
    // nothing is posted.
    if (QWidget *holder = parentWidget())
        QCoreApplication::postEvent(holder, new QEvent(QEvent::LayoutRequest));
}

bool ConversationCardsView::event(QEvent *event)
{
    // The base class handles the event first; a layout request is then passed on to the holder as
    // well.
    const bool handled = KitWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        tellHolder();
    return handled;
}

int ConversationCardsView::heightForWidth(int width) const
{
    // The height of the whole column at this width, including wrapped labels, the 16-pixel spacing
    // and the 4-pixel top and bottom margins.
    return m_column->totalHeightForWidth(width);
}

QSize ConversationCardsView::sizeHint() const
{
    // At least 320 pixels wide, so before the view has a width the hint is the height at 320.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

void ConversationCardsView::refresh()
{
    m_acknowledgeText->setText(L("主机服务已重新启动，原任务结果待确认；不会自动重新执行"));
    m_acknowledgeText->setFont(fonts::styledFont(TextStyle::callout));
    paint::setTextColor(m_acknowledgeText, color(&Ink::warning));
    m_acknowledgeButton->setText(L("已核对，继续对话"));
    const auto &editor = m_sync.state().editor();
    // Localized strings are HTML-escaped before going into the rich text, and the URL inside the
    // href attribute is escaped as well.
    QString waiting = QStringLiteral("<b>") + L("原窗口正在等待确认").toHtmlEscaped() +
                      QStringLiteral("</b><br>") + QStringLiteral("<small>") +
                      L("请在原窗口处理这次权限请求。").toHtmlEscaped() + QStringLiteral("</small>");
    // The link line is added only when the editor exists and offers a control URL.
    if (editor && editor->controlURL())
        waiting += QStringLiteral("<br><a href=\"") + editor->controlURL()->toString().toHtmlEscaped() +
                   QStringLiteral("\">") + L("打开官方遥控").toHtmlEscaped() + QStringLiteral("</a>");
    m_editorWaiting->setText(waiting);
    m_editorWaiting->setFont(fonts::styledFont(TextStyle::callout));
    QPalette palette = m_editorWaiting->palette();
    palette.setColor(QPalette::Window, color(&Ink::surface));
    palette.setColor(QPalette::WindowText, color(&Ink::text));
    // Auto-fill makes the label paint its Window colour, which gives the note the surface
    // background set just above.
    m_editorWaiting->setAutoFillBackground(true);
    m_editorWaiting->setPalette(palette);
    update();
}
