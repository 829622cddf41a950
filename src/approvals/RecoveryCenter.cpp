/*
 * Shows a host's unfinished work in one dialog: staged outbox entries never confirmed as sent, and
 * host jobs flagged for attention with cards for their waiting approvals. While the window is
 * shown and in front, a reload loop calls `refresh` every `reloadSeconds`. `refresh` reads the
 * staged entries, fetches the attention jobs, plays a haptic for newly seen approvals, and calls
 * `rebuild`. `rebuild` recreates every row but keeps approval cards by key. Loops and pending
 * tasks check a guarded pointer, and the loop also checks the `m_reloads` value it started with,
 * stopping once the dialog is gone or the counter moves. Resume, discard, acknowledge and card
 * answers each end by refreshing or rebuilding.
 */
#include "approvals/RecoveryCenter.h"

#include "approvals/ApprovalCard.h"
#include "approvals/detail/ApprovalPaint.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/WindowPresence.h"
#include "workspace/LiveWorkspace.h"
#include "workspace/SessionLists.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>

namespace {
// A fresh id for each user action, used to tie its haptic feedback to the result.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The epoch of the visible feedback surface: it changes whenever another
// surface becomes the visible one.
qint64 feedbackEpoch()
{
    // Hashing the visible scope gives a number that moves when another surface becomes visible;
    // `newApprovals` takes it along with the seen set.
    return qint64(qHash(Haptics::shared().visibleScope()));
}

class EntryBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Each outbox entry sits on a rounded surface with radius 14, painted here because a plain
        // widget draws no background.
        approvalpaint::fill(painter, rect(), 14, Look::shared().color(&Ink::surface));
    }
};

QString relativeTime(const QDateTime &created)
{
    // Clamped at zero, so a creation time ahead of the clock reads as just now. Integer division
    // floors: 90 seconds gives 1 minute, and 7200 gives 2 hours.
    const qint64 seconds = std::max<qint64>(0, created.secsTo(Clock::shared().now()));
    if (seconds < 60)
        return L("刚刚");
    if (seconds < 3600)
        return L("{0} 分钟前", seconds / 60);
    if (seconds < 86400)
        return L("{0} 小时前", seconds / 3600);
    return L("{0} 天前", seconds / 86400);
}
} // namespace

// The relay is read from the workspace once, here, and stays null when there is no workspace.
RecoveryCenter::RecoveryCenter(const SessionLists &sessions, Operations operations, SavedHost host,
                               QWidget *parent)
    : QDialog(parent), m_sessions(sessions), m_operations(std::move(operations)),
      m_relay(m_operations.workspace ? m_operations.workspace->relay() : nullptr), m_host(std::move(host))
{
    setObjectName(QStringLiteral("recoveryCenter"));
    setWindowTitle(L("待处理与发送记录"));
    setAccessibleName(L("待处理与发送记录"));
    setMinimumSize(540, 460);
    resize(640, 650);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Look::shared().color(&Ink::page));
    setPalette(palette);
    hapticScope(this, QStringLiteral("recovery"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 20, 0);
    auto *title = inkLabel(L("待处理与发送记录"), TextRole::Kind::section, &Ink::text, this);
    title->setFont(fonts::styledFont(TextStyle::headline));
    bar->addWidget(title);
    bar->addStretch(1);
    auto *done = new KitButton(L("完成"), ButtonRole::secondary, true, false, this);
    done->setObjectName(QStringLiteral("recoveryDone"));
    done->setAccessibleName(L("完成"));
    // Done only accepts the dialog; the hide that follows stops the reloads.
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    layout->addLayout(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(20, 20, 20, 20);
    m_rows->setSpacing(18);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // This first build, before any fetch, shows the empty state since there are no jobs, entries
    // or errors yet.
    rebuild();
}

RecoveryCenter::~RecoveryCenter()
{
    // Bumping the counter makes a running loop stop at its next check, alongside its guarded
    // pointer.
    ++m_reloads;
}

ApprovalCard *RecoveryCenter::card(const QString &approvalKey) const
{
    return m_cards.value(approvalKey);
}

void RecoveryCenter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Each show starts a loop under a new generation, which ends any older loop.
    restartReloads();
}

void RecoveryCenter::hideEvent(QHideEvent *event)
{
    // Hiding moves the generation without starting a loop, so reloads stop until the next show.
    ++m_reloads;
    QDialog::hideEvent(event);
}

void RecoveryCenter::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Reloads pause while the window is minimised, not when another window
    // has the focus.
    if (event->type() == QEvent::WindowStateChange)
        restartReloads();
}

void RecoveryCenter::restartReloads()
{
    const quint64 generation = ++m_reloads;
    // When the window is not in front, for example minimised, the generation still moves, so the
    // old loop ends and none runs until the next state change or show.
    if (WindowPresence::isInFront(this))
        reloads(this, generation);
}

QCoro::Task<> RecoveryCenter::reloads(QPointer<RecoveryCenter> self, quint64 generation)
{
    // The generation is checked again after each refresh because `refresh` awaits the network, and
    // a hide or state change may have moved it meanwhile.
    while (self && self->m_reloads == generation) {
        co_await self->refresh();
        if (!self || self->m_reloads != generation)
            co_return;
        co_await Clock::shared().sleep(reloadSeconds);
    }
}

QCoro::Task<> RecoveryCenter::refresh()
{
    QPointer<RecoveryCenter> self = this;
    const HostClient client(m_host.pairing, m_relay);
    QList<OutboxEntry> staged;
    // Entries the operations report as handled elsewhere are left out; with no handling callback
    // every staged entry shows. Entries update before the fetch, whether or not it succeeds.
    for (const OutboxEntry &entry : OutboxStaging::entries(client))
        if (!m_operations.handling || !m_operations.handling(entry.id))
            staged.append(entry);
    m_entries = staged;
    std::optional<JobsResult> reply;
    std::exception_ptr failure;
    try {
        const QStringList path(QStringLiteral("jobs"));
        Query query;
        query.append(QueryItem{QStringLiteral("attention"), QStringLiteral("1")});
        // Only jobs the host flags for attention are requested, through `attention=1`.
        reply = co_await client.fetch<JobsResult>(path, QStringLiteral("GET"), query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // On failure the previous jobs stay listed. A recoverable failure also leaves the error line
    // as it was; any other failure replaces its text.
    if (!reply) {
        if (!FriendlyError::isRecoverable(failure))
            m_error = FriendlyError::message(failure);
    } else {
        m_jobs = recovery::listed(reply->jobs);
        const QSet<QString> keys = recovery::approvalKeys(m_host, m_jobs);
        // One attention haptic plays for each approval key not seen before, so a reload that finds
        // the same requests stays silent.
        for (const QString &key : recovery::newApprovals(m_seen, keys, feedbackEpoch()))
            Haptics::play(HapticKind::attention, key);
        // Success clears only the fetch error; an action error stays until the next action.
        m_error.reset();
    }
    rebuild();
    // Emitted after every refresh, success or failure, once the rows are rebuilt.
    emit refreshed();
}

void RecoveryCenter::rebuild()
{
    // Cards live across reloads so a half-typed answer is not lost.
    for (const auto &card : std::as_const(m_cards))
        if (card)
            card->setParent(this), card->hide();
    // Cards are moved to the dialog first, so deleting the old rows here does not delete the cards
    // with them.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *content = m_rows->parentWidget();
    if (m_error) {
        auto *line = new ErrorLine(*m_error, FriendlyError::wording(), content);
        line->setObjectName(QStringLiteral("recoveryError"));
        m_rows->addWidget(line);
    }
    if (m_actionError) {
        auto *line = new ErrorLine(*m_actionError, FriendlyError::wording(), content);
        line->setObjectName(QStringLiteral("recoveryActionError"));
        m_rows->addWidget(line);
    }
    for (const OutboxEntry &entry : std::as_const(m_entries))
        m_rows->addWidget(entryRow(entry, content));
    // `shown` collects the key of every waiting approval in the new list, for pruning the kept
    // cards below.
    QSet<QString> shown;
    for (const Job &job : std::as_const(m_jobs)) {
        m_rows->addWidget(jobRow(job, content));
        for (const JobApproval &approval : job.approvals.value_or(QList<JobApproval>()))
            if (recovery::waiting(approval))
                shown.insert(recovery::approvalKey(m_host, job, approval));
    }
    // Cards no longer waiting are deleted together with their job entry, so `m_cards` and
    // `m_cardJobs` keep the same keys.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!shown.contains(it.key())) {
            delete it.value();
            m_cardJobs.remove(it.key());
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    // The empty message shows only with nothing listed and no fetch error; an action error alone
    // still shows it beneath the error line.
    if (m_jobs.isEmpty() && m_entries.isEmpty() && !m_error) {
        auto *empty = new QWidget(content);
        empty->setObjectName(QStringLiteral("recoveryEmpty"));
        auto *column = new QVBoxLayout(empty);
        auto *icon = new PlainLabel(empty);
        icon->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle"), Look::shared().color(&Ink::muted),
                                        36, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto *text =
            inkLabel(L("暂无待处理事项"), TextRole::Kind::session, &Ink::muted, empty, {.wraps = true});
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        m_rows->addWidget(empty);
    }
    // The stretch keeps the rows packed at the top of the scroll area.
    m_rows->addStretch(1);
}

QWidget *RecoveryCenter::entryRow(const OutboxEntry &entry, QWidget *parent)
{
    auto *box = new EntryBox(parent);
    box->setObjectName(QStringLiteral("recoveryEntry-") + entry.id);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    auto *label = new QHBoxLayout;
    auto *icon = new PlainLabel(box);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("tray.and.arrow.up"), Look::shared().color(&Ink::text), 15,
                                    devicePixelRatioF()));
    label->addWidget(icon);
    label->addWidget(inkLabel(L("待确认发送"), TextRole::Kind::session, &Ink::text, box));
    label->addStretch(1);
    layout->addLayout(label);
    auto *preview = inkLabel(entry.preview, TextRole::Kind::preview, &Ink::text, box, {.wraps = true});
    // The preview is capped at three lines, plus 2 pixels of room.
    preview->setMaximumHeight(preview->fontMetrics().lineSpacing() * 3 + 2);
    layout->addWidget(preview);
    layout->addWidget(
        inkLabel(relativeTime(entry.created), TextRole::Kind::metadata, &Ink::muted, box, {.wraps = true}));
    auto *buttons = new QHBoxLayout;
    auto *resume = new KitButton(L("查询回执并恢复"), ButtonRole::primary, true, false, box);
    resume->setObjectName(QStringLiteral("recoveryResume-") + entry.id);
    resume->setAccessibleName(L("查询回执并恢复"));
    // Both buttons are disabled while a resume runs. `resume` rebuilds at its start and
    // `runResume` rebuilds or refreshes at its end, which updates them.
    resume->setEnabled(!m_busy);
    // The lambda copies the entry, so the button acts on the entry as it was when the row was
    // built.
    connect(resume, &QAbstractButton::clicked, this, [this, entry] { this->resume(entry); });
    auto *remove = new KitButton(L("移除本机副本"), ButtonRole::destructive, true, false, box);
    remove->setObjectName(QStringLiteral("recoveryDiscard-") + entry.id);
    remove->setAccessibleName(L("移除本机副本"));
    remove->setEnabled(!m_busy);
    connect(remove, &QAbstractButton::clicked, this, [this, entry] { discard(entry); });
    buttons->addWidget(resume);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return box;
}

QWidget *RecoveryCenter::jobRow(const Job &job, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("recoveryJob-") + job.id);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Without a workspace the account list is empty, and the account line and agent are built from
    // no accounts.
    const QList<Account> accounts =
        m_operations.workspace ? m_operations.workspace->accounts() : QList<Account>();
    layout->addWidget(inkLabel(recovery::accountLine(job, accounts), TextRole::Kind::metadata, &Ink::muted,
                               row, {.wraps = true}));
    auto *title = inkLabel(recovery::titleLine(job, m_sessions.sessions()), TextRole::Kind::session,
                           &Ink::text, row, {.wraps = true});
    title->setFont(fonts::styledFont(TextStyle::headline));
    layout->addWidget(title);
    // A job left uncertain by a host restart gets an explanation and a button to confirm that it
    // was checked by hand.
    if (job.status == u"uncertain") {
        layout->addWidget(inkLabel(L("主机服务已重新启动，原任务结果待确认；不会自动重新执行"),
                                   TextRole::Kind::preview, &Ink::text, row, {.wraps = true}));
        auto *checked = new KitButton(L("已核对原任务"), ButtonRole::secondary, true, false, row);
        checked->setObjectName(QStringLiteral("recoveryAcknowledge-") + job.id);
        checked->setAccessibleName(L("已核对原任务"));
        // A resumed prompt that lands closes the records: the check waits
        // for it, as the records' own buttons do.
        checked->setEnabled(!m_busy);
        connect(checked, &QAbstractButton::clicked, this, [this, job] { acknowledge(job); });
        layout->addWidget(checked, 0, Qt::AlignLeft);
    }
    // The draft scope joins the host's local scope, the account id and the job id, so each job's
    // cards get their own scope string.
    const QString draftScope = HostClient(m_host.pairing).localScope() + job.accountId + job.id;
    for (const JobApproval &approval : job.approvals.value_or(QList<JobApproval>())) {
        if (!recovery::waiting(approval))
            continue;
        const QString key = recovery::approvalKey(m_host, job, approval);
        // A card kept across reloads answers for the job and request it
        // shows now, not the ones it was made with.
        m_cardJobs.insert(key, job);
        // A kept card only takes the new approval and moves into the new row; otherwise a card is
        // made and stored under its key.
        QPointer<ApprovalCard> card = m_cards.value(key);
        if (card) {
            card->setApproval(approval);
        } else {
            QPointer<RecoveryCenter> self = this;
            // The reply callback captures a guarded pointer and the key, not the job, so an answer
            // uses whichever job `m_cardJobs` holds when it is sent.
            card = new ApprovalCard(
                approval, false, draftScope, recovery::agent(job, accounts),
                [self, key](ApprovalReply reply) { return answer(self, key, std::move(reply)); });
            m_cards.insert(key, card);
        }
        // Reparented into the new row and shown again, because `rebuild` hid it.
        card->setParent(row);
        card->show();
        layout->addWidget(card);
    }
    return row;
}

QCoro::Task<> RecoveryCenter::answer(QPointer<RecoveryCenter> self, QString key, ApprovalReply reply)
{
    // The card may have been deleted by a rebuild between the click and this point, and then
    // nothing is sent.
    const ApprovalCard *card = self ? self->m_cards.value(key).data() : nullptr;
    if (!card || !self->m_cardJobs.contains(key))
        co_return;
    // The list spans every account of the host: each job is answered under
    // its own account, whichever one the workspace has chosen.
    const ApprovalResponder responder(
        self->m_host,
        [workspace = self->m_operations.workspace] {
            return workspace ? ApprovalResponder::selectionIn(*workspace) : ApprovalResponder::Selection();
        },
        ApprovalResponder::Guard::hostOnly, self->m_relay);
    // An error from `respond` leaves this coroutine unhandled, so no refresh follows it.
    co_await responder.respond(self->m_cardJobs.value(key), card->approval(), std::move(reply));
    // After a successful answer the list is fetched again, so the card shows the host's new state.
    if (self)
        co_await self->refresh();
}

void RecoveryCenter::resume(const OutboxEntry &entry)
{
    // Only one resume runs at a time; `runResume` clears the flag once it finishes, if the dialog
    // still exists.
    if (m_busy)
        return;
    m_busy = true;
    m_actionError.reset();
    const HapticOperation operation(newId(), true);
    // The rebuild disables every row's buttons while the resume runs.
    rebuild();
    runResume(this, entry, operation.id());
}

QCoro::Task<> RecoveryCenter::runResume(QPointer<RecoveryCenter> self, OutboxEntry entry, QString operation)
{
    // Host, relay and workspace are copied before the first await, so later steps do not read them
    // from the dialog.
    const SavedHost host = self->m_host;
    const std::shared_ptr<RelayTransport> relay = self->m_relay;
    const QPointer<Workspace> workspace = self->m_operations.workspace;
    std::exception_ptr failure;
    bool opened = false;
    try {
        const HostClient::Sent sent = co_await OutboxDispatch::resume(HostClient(host.pairing, relay), entry);
        // The session is the one the host reports for the job, otherwise the entry's own context;
        // with neither, nothing is opened.
        std::optional<QString> session =
            sent.job && sent.job->sessionId ? sent.job->sessionId : entry.context();
        if (session) {
            // Made before it is awaited: a temporary of an awaited
            // expression that throws would be destroyed twice by this
            // compiler.
            QCoro::Task<> opening = callLiveWorkspace<void>(
                workspace, [session = *session, account = entry.account, host](Workspace &on) {
                    return on.openRecoveredSession(session, account, host);
                });
            co_await std::move(opening);
            // The success haptic plays only after the session has opened.
            HapticOperation(operation).finish(HapticKind::action);
            opened = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Busy is cleared on every path that reaches here, before the outcome is shown.
    self->m_busy = false;
    if (failure) {
        self->m_actionError = failureDescription(failure);
        HapticOperation(operation).fail(failure);
        self->rebuild();
    } else if (opened) {
        self->accept();
    } else {
        co_await self->refresh();
    }
}

// The questions belong to the centre and go with it: a centre closed while
// one is open (a resumed prompt that lands opens its conversation, a
// notification opens another) takes it along unanswered, and an answer is
// acted on only while the centre is there.
void RecoveryCenter::discard(const OutboxEntry &entry)
{
    auto *ask =
        new QMessageBox(QMessageBox::Warning, L("移除本机待发副本？"),
                        L("仅移除本机保存的待发消息和附件，不会取消主机任务。"), QMessageBox::NoButton, this);
    ask->setObjectName(QStringLiteral("recoveryConfirmDiscard"));
    // The box deletes itself when closed, so the captured `ask` and `remove` are used only inside
    // the finished handler.
    ask->setAttribute(Qt::WA_DeleteOnClose);
    showPlainly(ask);
    QPushButton *remove = ask->addButton(L("移除本机副本"), QMessageBox::DestructiveRole);
    ask->addButton(L("取消"), QMessageBox::RejectRole);
    connect(ask, &QMessageBox::finished, this, [this, ask, remove, entry] {
        // Any close other than the remove button, including Escape, leaves the entry in place.
        if (ask->clickedButton() != remove)
            return;
        const HostClient client(m_host.pairing, m_relay);
        OutboxDispatch::discardLocalCopy(client, entry);
        // The list is re-read from staging right away, instead of waiting for the next reload.
        m_entries = OutboxStaging::entries(client);
        m_actionError.reset();
        Haptics::play(HapticKind::action);
        rebuild();
    });
    // `open` returns at once; the choice arrives later through `finished`.
    ask->open();
}

void RecoveryCenter::acknowledge(const Job &job)
{
    auto *ask = new QMessageBox(QMessageBox::Question, L("确认已在主机核对原任务？"),
                                L("确认已在主机核对原任务？"), QMessageBox::NoButton, this);
    ask->setObjectName(QStringLiteral("recoveryConfirmAcknowledge"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    showPlainly(ask);
    QPushButton *checked = ask->addButton(L("已核对原任务"), QMessageBox::AcceptRole);
    ask->addButton(L("取消"), QMessageBox::RejectRole);
    connect(ask, &QMessageBox::finished, this, [this, ask, checked, job] {
        if (ask->clickedButton() != checked)
            return;
        // The operation is made only after the confirmation, so a cancelled question leaves no
        // pending feedback.
        const HapticOperation operation(newId(), true);
        runAcknowledge(this, job, operation.id());
    });
    ask->open();
}

QCoro::Task<> RecoveryCenter::runAcknowledge(QPointer<RecoveryCenter> self, Job job, QString operation)
{
    const HostClient client(self->m_host.pairing, self->m_relay);
    std::exception_ptr failure;
    try {
        QStringList path;
        // A PATCH of `jobs/<id>` carrying the job's account, its session (empty when the job has
        // none) and the acknowledge action.
        path << QStringLiteral("jobs") << job.id;
        QJsonObject body;
        body.insert(QStringLiteral("accountId"), job.accountId);
        body.insert(QStringLiteral("sessionId"), job.sessionId.value_or(QString()));
        body.insert(QStringLiteral("action"), QStringLiteral("acknowledge"));
        co_await client.fetch<JobResult>(path, QStringLiteral("PATCH"), Query(), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A failure goes to the fetch error line rather than the action error, so the next
        // successful refresh clears it.
        self->m_error = failureDescription(failure);
        HapticOperation(operation).fail(failure);
        self->rebuild();
        co_return;
    }
    // On success the list is fetched again to show the job as the host now reports it.
    co_await self->refresh();
}
