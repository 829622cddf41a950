/*
 * Shows the host's approval record in a fixed-size dialog. Entries are fetched page by page
 * through approvalrecord::fetch, with a switch to show only high-risk entries. Page, error and
 * loading state all live in m_state and change only through approvalrecord's functions; rebuild
 * follows each change and redraws the banners and list from m_state. A load starts on every show
 * and filter change, a generation counter drops results that a newer load has overtaken, and
 * loadMore continues from a cursor.
 */
#include "approvals/ApprovalRecordView.h"

#include "approvals/detail/ApprovalPaint.h"
#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Toasts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>

namespace {
// One record row: the label, a pill when the risk is "high", and the time as local MM-dd HH:mm. If
// parseHostDate fails, the raw string is shown instead.
QWidget *entryRow(const approvalrecord::Entry &entry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("approvalRecordEntry-") + QString::number(entry.seq));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(3);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *label = new PlainLabel(approvalrecord::label(entry), row);
    label->setFont(fonts::styledFont(TextStyle::body, FontWeight::medium));
    approvalpaint::setColor(label, Look::shared().color(&Ink::text));
    header->addWidget(label);
    if (entry.risk == u"high")
        header->addWidget(new StatusPill(L("高风险"), Tone::danger, std::nullopt, row));
    header->addStretch(1);
    const auto at = parseHostDate(entry.at);
    header->addWidget(inkLabel(at ? at->toLocalTime().toString(QStringLiteral("MM-dd HH:mm")) : entry.at,
                               TextRole::Kind::metadata, &Ink::muted, row));
    layout->addLayout(header);
    if (entry.content) {
        auto *content = inkLabel(*entry.content, TextRole::Kind::code, &Ink::text, row, {.wraps = true});
        // Content is capped at three lines' height plus 2 pixels.
        content->setMaximumHeight(content->fontMetrics().lineSpacing() * 3 + 2);
        content->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(content);
    }
    const QString detail = approvalrecord::detail(entry);
    if (!detail.isEmpty())
        layout->addWidget(inkLabel(detail, TextRole::Kind::metadata, &Ink::muted, row, {.wraps = true}));
    // The accessible name joins the label, content and detail, trimmed so missing trailing parts
    // leave no edge spaces.
    row->setAccessibleName(
        QStringList{label->text(), entry.content.value_or(QString()), detail}.join(u' ').trimmed());
    return row;
}
} // namespace

ApprovalRecordView::ApprovalRecordView(Pairing pairing, std::shared_ptr<RelayTransport> relay, QWidget *parent)
    : QDialog(parent), m_pairing(std::move(pairing)), m_relay(std::move(relay))
{
    setObjectName(QStringLiteral("approvalRecord"));
    setWindowTitle(L("批准记录"));
    setAccessibleName(L("批准记录"));
    setFixedSize(560, 620);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Look::shared().color(&Ink::paper));
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    auto *bar = new QHBoxLayout;
    auto *title = inkLabel(L("批准记录"), TextRole::Kind::section, &Ink::text, this);
    title->setFont(fonts::styledFont(TextStyle::headline));
    bar->addWidget(title);
    bar->addStretch(1);
    auto *done = new KitButton(L("完成"), ButtonRole::secondary, true, false, this);
    done->setObjectName(QStringLiteral("approvalRecordDone"));
    done->setAccessibleName(L("完成"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    bar->addWidget(done);
    layout->addLayout(bar);
    m_highOnly = new QCheckBox(L("只看高风险"), this);
    m_highOnly->setObjectName(QStringLiteral("approvalRecordHighOnly"));
    m_highOnly->setAccessibleName(L("只看高风险"));
    m_highOnly->setFont(fonts::styledFont(TextStyle::body));
    approvalpaint::setColor(m_highOnly, Look::shared().color(&Ink::text));
    connect(m_highOnly, &QCheckBox::toggled, this, &ApprovalRecordView::setHighOnly);
    layout->addWidget(m_highOnly);
    auto *top = new QWidget(this);
    m_top = new QVBoxLayout(top);
    m_top->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 8, 0);
    m_rows->setSpacing(8);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    rebuild();
}

void ApprovalRecordView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FeatureLedger::shared().increment(QStringLiteral("approval_record_viewed"));
    // Every show counts a view and fetches the first page again.
    load();
}

void ApprovalRecordView::setHighOnly(bool highOnly)
{
    // The early return also stops the loop when setChecked below emits toggled back into this
    // slot.
    if (m_state.highOnly == highOnly)
        return;
    m_state.highOnly = highOnly;
    m_highOnly->setChecked(highOnly);
    load();
}

void ApprovalRecordView::load()
{
    // Each load bumps m_generation; the task runs unawaited and applies its result only if no
    // newer load has started.
    runLoad(this, HostClient(m_pairing, m_relay), m_state.highOnly, ++m_generation);
}

QCoro::Task<> ApprovalRecordView::runLoad(QPointer<ApprovalRecordView> self, HostClient client, bool highOnly,
                                          quint64 generation)
{
    std::optional<approvalrecord::Page> page;
    std::exception_ptr failure;
    try {
        page = co_await approvalrecord::fetch(client, highOnly, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer load replaced this one: its result is dropped like a cancelled one.
    if (!self || generation != self->m_generation)
        co_return;
    if (page)
        approvalrecord::loaded(self->m_state, std::move(*page));
    else
        approvalrecord::loadFailed(self->m_state, failureDescription(failure));
    self->rebuild();
    emit self->loadFinished();
}

void ApprovalRecordView::loadMore()
{
    // beginMore updates m_state and yields the cursor to fetch from. With no cursor, nothing
    // starts.
    const auto cursor = approvalrecord::beginMore(m_state);
    if (!cursor)
        return;
    // Redraws before fetching, so the state beginMore set is shown while the page loads, such as
    // the disabled earlier-records button.
    rebuild();
    runMore(this, HostClient(m_pairing, m_relay), m_state.highOnly, *cursor);
}

QCoro::Task<> ApprovalRecordView::runMore(QPointer<ApprovalRecordView> self, HostClient client, bool highOnly,
                                          qint64 cursor)
{
    std::optional<approvalrecord::Page> page;
    std::exception_ptr failure;
    try {
        page = co_await approvalrecord::fetch(client, highOnly, cursor);
    } catch (...) {
        failure = std::current_exception();
    }
    // There is no generation check here: a result that arrives after a reload still goes to
    // moreLoaded, together with the cursor and filter it was fetched for.
    if (!self)
        co_return;
    if (page)
        approvalrecord::moreLoaded(self->m_state, cursor, highOnly, std::move(*page));
    else
        approvalrecord::moreFailed(self->m_state, failureDescription(failure));
    self->rebuild();
    emit self->loadFinished();
}

void ApprovalRecordView::showState(approvalrecord::State state)
{
    m_state = std::move(state);
    // Setting the box can emit toggled, but setHighOnly then finds the value unchanged and returns
    // without loading.
    m_highOnly->setChecked(m_state.highOnly);
    rebuild();
}

void ApprovalRecordView::rebuild()
{
    // Empties both the banner area and the list, deleting their widgets.
    for (QVBoxLayout *layout : {m_top, m_rows})
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    QWidget *top = m_top->parentWidget();
    // A page marked not continuous gets a banner above the list, shown alongside any error banner.
    if (m_state.page && !m_state.page->continuous) {
        auto *broken = new ErrorLine(L("记录不连续：主机上的记录文件被改过或损坏"), FriendlyError::wording(), top);
        broken->setObjectName(QStringLiteral("approvalRecordBroken"));
        m_top->addWidget(broken);
    }
    if (m_state.error) {
        auto *error = new ErrorLine(*m_state.error, FriendlyError::wording(), top);
        error->setObjectName(QStringLiteral("approvalRecordError"));
        m_top->addWidget(error);
    }
    QWidget *list = m_rows->parentWidget();
    // Before any page arrives, an indeterminate bar (range 0 to 0) takes the place of the list.
    if (!m_state.page) {
        auto *busy = new QProgressBar(list);
        busy->setObjectName(QStringLiteral("approvalRecordLoading"));
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedHeight(4);
        m_rows->addWidget(busy);
    } else {
        if (m_state.page->entries.isEmpty()) {
            auto *empty = inkLabel(L("还没有记录"), TextRole::Kind::body, &Ink::muted, list, {.wraps = true});
            empty->setObjectName(QStringLiteral("approvalRecordEmpty"));
            m_rows->addWidget(empty);
        }
        for (const approvalrecord::Entry &entry : m_state.page->entries)
            m_rows->addWidget(entryRow(entry, list));
        if (m_state.page->more) {
            auto *earlier = new KitButton(L("更早的记录"), ButtonRole::secondary, true, false, list);
            earlier->setObjectName(QStringLiteral("approvalRecordEarlier"));
            earlier->setAccessibleName(L("更早的记录"));
            // The earlier-records button is disabled while a page is loading, so clicks cannot
            // start overlapping requests.
            earlier->setEnabled(!m_state.loadingMore);
            connect(earlier, &QAbstractButton::clicked, this, &ApprovalRecordView::loadMore);
            m_rows->addWidget(earlier, 0, Qt::AlignLeft);
        }
    }
    // The trailing stretch keeps short lists pinned to the top.
    m_rows->addStretch(1);
}
