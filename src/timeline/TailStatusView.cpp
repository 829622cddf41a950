/*
 * Builds the tail row's widgets from what TailStatusContent::decide reads off the shared tail
 * state. Each watched state signal calls apply, which compares the decided content and the frame
 * values (agent name, retry flag) with what was last built. An equal result does nothing, a change
 * in progress alone goes into the kept RunProgressLabel, and anything else clears the column and
 * rebuilds it. refresh forces that rebuild by clearing m_built. Button callbacks read m_actions
 * when clicked, so setActions needs no rebuild.
 */
#include "timeline/TailStatusView.h"

#include "feedback/FriendlyError.h"
#include "runs/RunProgressLabel.h"
#include "runs/RunStatusViews.h"
#include "runs/core/RunFailure.h"
#include "text/Localization.h"
#include "rounds/core/ChatTimelineRow.h"
#include "timeline/core/ConversationTailStatusState.h"
#include "timeline/detail/TailKit.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// A symbol and a text in the metadata role, both muted, read as the text.
QWidget *note(const QString &symbol, int side, int spacing, const QString &text, const QString &name,
              QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    row->setAccessibleName(text);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(tailkit::symbol(symbol, &Ink::muted, side, row), 0, Qt::AlignVCenter);
    // The label takes the stretch (factor 1) and wraps, so a long note grows downward while the
    // symbol keeps its fixed side.
    auto *label =
        inkLabel(text, tailkit::role(TextRole::Kind::metadata), &Ink::muted, row, {.namedByText = true});
    label->setWordWrap(true);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}
// Equal contents draw the same row. Jobs count as equal by the signature the
// tail state keeps them by: what the row shows of a job is in it.
bool sameContent(const TailStatusContent &a, const TailStatusContent &b)
{
    // Duration is compared as well, so a changed duration rebuilds an outcome row or failure card
    // even when the job signature is equal.
    return a.stallWarning == b.stallWarning && a.turn == b.turn && a.progress == b.progress &&
           tailJobSignature(a.job) == tailJobSignature(b.job) && a.duration == b.duration &&
           a.outcomeDismissable == b.outcomeDismissable && a.acceptanceButton == b.acceptanceButton &&
           a.acceptanceJobID == b.acceptanceJobID && a.errorLine == b.errorLine;
}
} // namespace

// The column starts empty; the first frame is made by the apply call at the end.
TailStatusView::TailStatusView(ConversationTailStatusState &state, Actions actions, QWidget *parent)
    : KitWidget(parent), m_state(state), m_actions(std::move(actions)), m_layout(new tailkit::Column(this))
{
    setObjectName(QStringLiteral("tailStatus"));
    setAccessibleName(L("运行状态"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Height follows width so that heightForWidth can pass the layout's wrapped height on to
    // whatever places this row.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Any of these changes re-runs apply; its comparison keeps signals that alter nothing shown
    // from rebuilding the row.
    for (auto signal :
         {&ConversationTailStatusState::progressChanged, &ConversationTailStatusState::startingProgressChanged,
          &ConversationTailStatusState::visibleJobChanged, &ConversationTailStatusState::isRunningChanged,
          &ConversationTailStatusState::streamingHealthChanged, &ConversationTailStatusState::canRetryChanged,
          &ConversationTailStatusState::lostRunningJobChanged,
          &ConversationTailStatusState::desktopAcceptanceEligibleChanged,
          &ConversationTailStatusState::missingTranscriptErrorChanged, &ConversationTailStatusState::agentNameChanged})
        connect(&m_state, signal, this, &TailStatusView::apply);
    // m_built is still false here, so this call always rebuilds.
    apply();
}

void TailStatusView::setActions(Actions actions)
{
    // The children call through m_actions, so new actions reach them as they are.
    m_actions = std::move(actions);
}

bool TailStatusView::update(const ChatTimelineRow &row)
{
    return row.kind == ChatTimelineRow::Kind::tailStatus;
}

int TailStatusView::heightForWidth(int width) const
{
    return m_layout->totalHeightForWidth(width);
}

QSize TailStatusView::sizeHint() const
{
    // A column with nothing in it (no warning, no turn row, no button, no error) asks for no space
    // at all.
    if (m_layout->count() == 0)
        return {0, 0};
    return m_layout->totalSizeHint();
}

void TailStatusView::refresh()
{
    // Texts and colours are set when the children are made: make them again.
    m_built = false;
    apply();
}

void TailStatusView::apply()
{
    TailStatusContent next = TailStatusContent::decide(m_state);
    // The agent name and the retry flag are not part of TailStatusContent but go into the progress
    // label and the failure card, so a change in either forces a rebuild.
    const bool sameFrame = m_built && m_agent == m_state.agentName() && m_canRetry == m_state.canRetry();
    if (sameFrame && sameContent(next, m_shown))
        return;
    // Only the progress moved on: the label follows in place and keeps its
    // clock and its swipe.
    if (sameFrame && m_progress && next.turn == TailStatusContent::Turn::progress &&
        m_shown.turn == TailStatusContent::Turn::progress && next.stallWarning == m_shown.stallWarning &&
        next.errorLine == m_shown.errorLine) {
        m_progress->setProgress(*next.progress);
        m_shown = std::move(next);
        return;
    }
    // The frame values are stored before rebuild because rebuild reads m_agent and m_canRetry.
    m_shown = std::move(next);
    m_agent = m_state.agentName();
    m_canRetry = m_state.canRetry();
    rebuild();
}

void TailStatusView::rebuild()
{
    m_built = true;
    // Both pointers are reset before the column is cleared, so neither refers to a child of the
    // old frame.
    m_progress = nullptr;
    m_error = nullptr;
    tailkit::clear(m_layout);

    // Collects only widgets absent from the previous frame: the warning when m_hadStall was false,
    // the progress box when m_hadProgress was false.
    QList<QWidget *> fading;
    if (m_shown.stallWarning) {
        QWidget *warning = note(QStringLiteral("wifi.exclamationmark"), 12, 6, L("网络较慢，正在重连恢复…"),
                                QStringLiteral("tailStallWarning"), this);
        m_layout->addWidget(warning);
        if (!m_hadStall)
            fading << warning;
    }

    // Defined here but called after the switch, so the button sits below the turn's row; jobID is
    // captured by value, so a click opens the job this frame was built for.
    const auto acceptanceButton = [this](std::optional<QString> jobID) {
        auto *button = new tailkit::PlainButton(L("验收卡"), QStringLiteral("checkmark.seal"),
                                                tailkit::role(TextRole::Kind::metadata), &Ink::muted,
                                                QMargins(2, 4, 2, 4), this);
        button->setObjectName(QStringLiteral("openAcceptanceCard"));
        connect(button, &QAbstractButton::clicked, this, [this, jobID] {
            if (m_actions.openAcceptance)
                m_actions.openAcceptance(jobID);
        });
        m_layout->addWidget(button, 0, Qt::AlignLeft);
    };

    switch (m_shown.turn) {
    case TailStatusContent::Turn::progress: {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("tailProgress"));
        auto *boxLayout = new tailkit::Column(box);
        boxLayout->setContentsMargins(0, 4, 0, 4);
        // Kept in m_progress so that apply can move it on in place on later changes that touch
        // only the progress.
        m_progress = new RunProgressLabel(*m_shown.progress, m_agent, box);
        boxLayout->addWidget(m_progress);
        m_layout->addWidget(box);
        if (!m_hadProgress)
            fading << box;
        break;
    }
    case TailStatusContent::Turn::outcome: {
        const Job &job = *m_shown.job;
        std::function<void()> dismiss;
        // When the outcome is not dismissable, dismiss stays an empty function and RunOutcomeRow
        // receives it empty.
        if (m_shown.outcomeDismissable)
            dismiss = [this, id = job.id] {
                if (m_actions.dismissJob)
                    m_actions.dismissJob(id);
            };
        m_layout->addWidget(new RunOutcomeRow(job, m_shown.duration, std::move(dismiss), this));
        break;
    }
    case TailStatusContent::Turn::failureCard: {
        const Job &job = *m_shown.job;
        // Retry, handoff and dismiss each test their action when clicked, so a callback left empty
        // by setActions makes its button do nothing.
        m_layout->addWidget(new RunFailureCard(
            RunFailure(job, m_agent), m_shown.duration, m_canRetry,
            [this] {
                if (m_actions.retry)
                    m_actions.retry();
            },
            [this] {
                if (m_actions.handoff)
                    m_actions.handoff();
            },
            [this, id = job.id] {
                if (m_actions.dismissJob)
                    m_actions.dismissJob(id);
            },
            this));
        break;
    }
    case TailStatusContent::Turn::lostJob:
        m_layout->addWidget(note(QStringLiteral("questionmark.circle"), 12, 5,
                                 L("主机已无该任务记录，结果未确认"), QStringLiteral("tailLostJob"), this));
        break;
    // These turns add no row of their own; an acceptanceOnly frame still gets its button below
    // when acceptanceButton is set.
    case TailStatusContent::Turn::acceptanceOnly:
    case TailStatusContent::Turn::none:
        break;
    }
    if (m_shown.acceptanceButton)
        acceptanceButton(m_shown.acceptanceJobID);

    if (m_shown.errorLine) {
        m_error = new ErrorLine(*m_shown.errorLine, FriendlyError::wording(), this);
        m_layout->addWidget(m_error);
    }
    tailkit::showItems(m_layout);
    // The stall warning and the progress come in softly when they appear.
    for (QWidget *widget : std::as_const(fading))
        tailkit::fadeIn(widget);
    // Remembered so that the next rebuild fades in only what is new; for example, a stall warning
    // that stays across two rebuilds fades in only the first time.
    m_hadStall = m_shown.stallWarning;
    m_hadProgress = m_shown.turn == TailStatusContent::Turn::progress;
    // The column's height may have changed; this asks the parent to measure the tail again.
    updateGeometry();
}
