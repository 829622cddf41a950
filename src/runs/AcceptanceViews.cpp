/*
 * Shows the acceptance card of a conversation: a bar with done, title and refresh, above a stacked
 * widget. Page 0 of the stack is a scrolling list of card sections, and pages pushed above it are
 * per-file diff views. Card and diff are fetched from the host by QCoro coroutines, which drop the
 * result if the view is gone. A success replaces the data and clears the error, while a failure
 * only sets the error. Every refresh rebuilds the layout from state, preferring data, then the
 * error, then a busy bar. The card loads on its first show, and a diff view loads on every show,
 * ignoring replies that are no longer the latest.
 */
#include "runs/AcceptanceViews.h"

#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "runs/core/AcceptanceRules.h"
#include "runs/detail/RunViewKit.h"
#include "text/Localization.h"
#include "ui-kit/Counts.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QString describeFailure(const std::exception &error)
{
    // A UserError carries its own wording; any other exception falls back to what() read as UTF-8.
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

QWidget *busyIndicator(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("runsLoading"));
    bar->setAccessibleName(L("正在载入"));
    // A 0..0 range makes the bar indeterminate.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    return bar;
}

QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // The content follows the viewport width, and both backgrounds are off so the parent's
    // painting shows through.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

QCoro::Task<> fetchDiff(QPointer<AcceptanceDiffView> view, HostClient client, Conversation session,
                        QString path, std::optional<QString> job,
                        std::function<void(std::optional<AcceptanceDiff>, std::optional<QString>)> apply)
{
    // Parameters are taken by value so they live in the coroutine frame across the co_await.
    std::optional<AcceptanceDiff> diff;
    std::optional<QString> error;
    try {
        // On success error stays empty; on any std::exception diff stays empty and the message is
        // passed instead.
        diff = co_await client.acceptanceDiff(std::move(session), std::move(path), std::move(job));
    } catch (const std::exception &failure) {
        error = describeFailure(failure);
    }
    // The QPointer turns null if the view was destroyed while the request ran, and then the result
    // is dropped.
    if (view)
        apply(std::move(diff), std::move(error));
}

QCoro::Task<> fetchCard(QPointer<AcceptanceCardView> view, HostClient client, Conversation session,
                        std::optional<QString> job,
                        std::function<void(std::optional<AcceptanceCard>, std::optional<QString>)> apply)
{
    std::optional<AcceptanceCard> card;
    std::optional<QString> error;
    try {
        // Same shape as fetchDiff, for the whole card.
        card = co_await client.acceptance(std::move(session), std::move(job));
    } catch (const std::exception &failure) {
        error = describeFailure(failure);
    }
    if (view)
        apply(std::move(card), std::move(error));
}

// A button row that fills the width and shows its own child widgets.
class RowButton final : public QPushButton
{
public:
    explicit RowButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // Child widgets are laid into the button by a layout set on it in buildList.
        setMinimumHeight(30);
    }
};
} // namespace

// ---- MarkedLines

MarkedLines::MarkedLines(QStringList lines, bool coloured, QWidget *parent)
    : KitWidget(parent), m_lines(std::move(lines)), m_coloured(coloured), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("markedLines"));
    setAccessibleName(L("改动内容"));
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(0);
    refresh();
}

void MarkedLines::refresh()
{
    // One selectable label per line; markedlines::mark supplies its text, colour and optional
    // background.
    runview::clear(m_layout);
    const QFont code = runview::role(TextRole::Kind::code);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto mark = markedlines::mark(m_lines.at(i), m_coloured);
        auto *row = new PlainLabel(mark.text, this);
        row->setObjectName(QStringLiteral("markedLine-%1").arg(i));
        row->setTextFormat(Qt::PlainText);
        row->setFont(code);
        row->setWordWrap(true);
        row->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->setContentsMargins(10, 1, 10, 1);
        runview::setColor(row, Ink::field(mark.color));
        if (mark.background) {
            // Without auto-fill the Window colour set below would not be painted behind the row.
            row->setAutoFillBackground(true);
            QPalette palette = row->palette();
            palette.setColor(QPalette::Window, ink(Ink::field(*mark.background)));
            row->setPalette(palette);
        }
        m_layout->addWidget(row);
    }
    update();
}

void MarkedLines::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel border on pixel centres so it is not clipped at the
    // edges; rows with their own background paint over the fill.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, ink(&Ink::codeBackground));
    painter.setPen(QPen(ink(&Ink::line), 1));
    painter.drawPath(path);
}

// ---- AcceptanceFileRow

AcceptanceFileRow::AcceptanceFileRow(AcceptanceCard::File file, QWidget *parent)
    : KitWidget(parent), m_file(std::move(file)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    setAccessibleName(m_file.path);
    refresh();
}

void AcceptanceFileRow::refresh()
{
    runview::clear(m_layout);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *path = inkLabel(m_file.path, runview::role(TextRole::Kind::code), &Ink::text, this);
    path->setObjectName(QStringLiteral("acceptanceFilePath"));
    path->setMinimumWidth(40);
    // Stretch 1 and an Ignored width let a long path shrink instead of widening the row; the
    // tooltip keeps the full path.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setPlainToolTip(path, m_file.path);
    row->addWidget(path, 1);
    row->addSpacing(4);
    const QFont metadata = runview::role(TextRole::Kind::metadata);
    // The trailing part is a note, add/remove counts or nothing, as acceptancefile::trailing
    // decides.
    switch (acceptancefile::trailing(m_file)) {
    case acceptancefile::Trailing::binary: {
        auto *note = inkLabel(L("二进制文件"), metadata, &Ink::muted, this);
        note->setObjectName(QStringLiteral("acceptanceFileNote"));
        row->addWidget(note);
        break;
    }
    case acceptancefile::Trailing::counts:
        row->addWidget(new ChangeCounts(m_file.added, m_file.removed, this));
        break;
    case acceptancefile::Trailing::unseen: {
        auto *note = inkLabel(L("git 里没看到"), metadata, &Ink::muted, this);
        note->setObjectName(QStringLiteral("acceptanceFileNote"));
        row->addWidget(note);
        break;
    }
    case acceptancefile::Trailing::none:
        break;
    }
    m_layout->addLayout(row);
    // A second muted line appears only when movedLine returns one.
    if (const auto moved = acceptancefile::movedLine(m_file)) {
        auto *from = inkLabel(*moved, metadata, &Ink::muted, this);
        from->setObjectName(QStringLiteral("acceptanceFileFrom"));
        m_layout->addWidget(from);
    }
}

// ---- AcceptanceDiffView

AcceptanceDiffView::AcceptanceDiffView(SavedHost host, std::shared_ptr<RelayTransport> relay, Conversation session,
                                       std::optional<QString> job, AcceptanceCard::File file, QWidget *parent)
    : KitWidget(parent), m_host(std::move(host)), m_relay(std::move(relay)), m_session(std::move(session)),
      m_job(std::move(job)), m_file(std::move(file))
{
    setObjectName(QStringLiteral("acceptanceDiff"));
    setAccessibleName(acceptancecard::lastComponent(m_file.path));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(10);
    outer->addWidget(scrolling(content, this));
    // Shows the file row and the busy bar until the first reply arrives.
    refresh();
}

void AcceptanceDiffView::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // Reloads on every show, including each time the card pushes this page.
    load();
}

void AcceptanceDiffView::load()
{
    // Each load takes a new number, and only the reply carrying the latest one applies: after two
    // loads a late reply for the first is dropped.
    const quint64 generation = ++m_generation;
    QPointer<AcceptanceDiffView> self(this);
    fetchDiff(self, HostClient(m_host.pairing, m_relay), m_session, m_file.path, m_job,
              [self, generation](std::optional<AcceptanceDiff> diff, std::optional<QString> error) {
                  if (self && generation == self->m_generation)
                      self->apply(std::move(diff), std::move(error));
              });
}

void AcceptanceDiffView::apply(std::optional<AcceptanceDiff> diff, std::optional<QString> error)
{
    // A failure keeps any earlier diff, and since refresh checks the diff first, the old diff
    // stays on screen instead of the error.
    if (diff) {
        m_diff = std::move(diff);
        m_error.reset();
    } else {
        m_error = std::move(error);
    }
    refresh();
    emit loaded();
}

void AcceptanceDiffView::refresh()
{
    runview::clear(m_content);
    // The file row is always first, whatever the load state.
    m_content->addWidget(new AcceptanceFileRow(m_file, this));
    if (m_diff) {
        if (!m_diff->text.isEmpty()) {
            // Non-empty diff text goes to coloured MarkedLines; an empty text gets a muted note
            // instead.
            m_content->addWidget(new MarkedLines(acceptancediff::lines(m_diff->text), true, this));
        } else {
            auto *empty = inkLabel(L("没有可显示的文字改动"), runview::role(TextRole::Kind::metadata),
                                   &Ink::muted, this);
            empty->setObjectName(QStringLiteral("acceptanceDiffEmpty"));
            m_content->addWidget(empty);
        }
        // Notes are shown in danger ink under the diff.
        for (const QString &note : acceptancediff::notes(*m_diff)) {
            auto *line = inkLabel(note, runview::role(TextRole::Kind::metadata), &Ink::danger, this);
            line->setObjectName(QStringLiteral("acceptanceDiffNote"));
            m_content->addWidget(line);
        }
    } else if (m_error) {
        m_content->addWidget(new ErrorLine(*m_error, FriendlyError::wording(), this));
    } else {
        m_content->addWidget(busyIndicator(this));
    }
    // The stretch keeps the rows at the top of the scroll area.
    m_content->addStretch(1);
}

// ---- AcceptanceCardView

AcceptanceCardView::AcceptanceCardView(SavedHost host, std::shared_ptr<RelayTransport> relay, Conversation session,
                                       std::optional<QString> job, std::function<void(const QString &)> open,
                                       QWidget *parent)
    : KitWidget(parent), m_host(std::move(host)), m_relay(std::move(relay)), m_session(std::move(session)),
      m_job(std::move(job)), m_open(std::move(open)), m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("acceptanceCard"));
    setAccessibleName(L("验收卡"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    auto *done = new QPushButton(L("完成"), this);
    done->setObjectName(QStringLiteral("acceptanceDone"));
    done->setAccessibleName(L("完成"));
    // Done only emits dismissRequested; closing is left to whoever listens.
    connect(done, &QPushButton::clicked, this, &AcceptanceCardView::dismissRequested);
    auto *refreshButton = new QPushButton(L("刷新"), this);
    refreshButton->setObjectName(QStringLiteral("acceptanceRefresh"));
    refreshButton->setAccessibleName(L("刷新"));
    connect(refreshButton, &QPushButton::clicked, this, &AcceptanceCardView::load);
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    // The refresh button and the standard Refresh key both reload the card.
    connect(reload, &QShortcut::activated, this, &AcceptanceCardView::load);
    m_title = new PlainLabel(L("验收卡"), this);
    m_title->setObjectName(QStringLiteral("acceptanceTitle"));
    bar->addWidget(done);
    bar->addStretch(1);
    bar->addWidget(m_title);
    bar->addStretch(1);
    bar->addWidget(refreshButton);
    outer->addLayout(bar);
    auto *listPage = new QWidget;
    m_list = new QVBoxLayout(listPage);
    m_list->setContentsMargins(16, 8, 16, 16);
    m_list->setSpacing(6);
    // The list is page 0 of the stack; back() removes every page above it.
    m_stack->addWidget(scrolling(listPage, this));
    outer->addWidget(m_stack, 1);
    refresh();
}

void AcceptanceCardView::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // Loads and counts an opening only on the first show of the list page; setCard also marks it
    // shown, so a card given from outside is not fetched again.
    if (m_stack->currentIndex() == 0 && !m_shownOnce) {
        m_shownOnce = true;
        FeatureLedger::shared().increment(QStringLiteral("acceptance_card_opened"), 1);
        load();
    }
}

void AcceptanceCardView::load()
{
    QPointer<AcceptanceCardView> self(this);
    // Fetches are not serialised: whichever ends last decides what stays.
    fetchCard(self, HostClient(m_host.pairing, m_relay), m_session, m_job,
              [self](std::optional<AcceptanceCard> card, std::optional<QString> error) {
                  if (!self)
                      return;
                  // As in the diff view, a failed reload keeps the earlier card, which refresh
                  // still prefers over the error.
                  if (card) {
                      self->m_card = std::move(card);
                      self->m_error.reset();
                  } else {
                      self->m_error = std::move(error);
                  }
                  self->refresh();
                  emit self->loaded();
              });
}

void AcceptanceCardView::setCard(std::optional<Card> card, std::optional<QString> error)
{
    // Unlike load, both values are taken as given, and loaded is not emitted.
    m_shownOnce = true;
    m_card = std::move(card);
    m_error = std::move(error);
    refresh();
}

void AcceptanceCardView::openDiff(const Card::File &file)
{
    // Builds a page with a back button over a diff view and shows it; the diff view fetches when
    // it first becomes visible.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *backButton = new QPushButton(L("返回"), page);
    backButton->setObjectName(QStringLiteral("acceptanceBack"));
    backButton->setAccessibleName(L("返回"));
    connect(backButton, &QPushButton::clicked, this, &AcceptanceCardView::back);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 4, 16, 0);
    row->addWidget(backButton);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addWidget(new AcceptanceDiffView(m_host, m_relay, m_session, m_job, file, page), 1);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    m_title->setText(acceptancecard::lastComponent(file.path));
}

void AcceptanceCardView::back()
{
    while (m_stack->count() > 1) {
        QWidget *page = m_stack->widget(m_stack->count() - 1);
        m_stack->removeWidget(page);
        // deleteLater defers deletion until the back button's click handling, which runs inside
        // this page, has returned.
        page->deleteLater();
    }
    m_title->setText(L("验收卡"));
}

void AcceptanceCardView::refresh()
{
    // Title font and colour are set again on each refresh.
    m_title->setFont(runview::role(TextRole::Kind::preview, FontWeight::semibold));
    runview::setColor(m_title, &Ink::text);
    runview::clear(m_list);
    // Card data wins over an error, and an error wins over the busy bar.
    if (m_card)
        buildList(m_list);
    else if (m_error)
        m_list->addWidget(new ErrorLine(*m_error, FriendlyError::wording(), this));
    else
        m_list->addWidget(busyIndicator(this));
    m_list->addStretch(1);
    update();
}

void AcceptanceCardView::buildList(QVBoxLayout *list)
{
    const Card &card = *m_card;
    const QFont metadata = runview::role(TextRole::Kind::metadata);
    const QFont body = runview::role(TextRole::Kind::body);
    // Adds an optional header label and a rounded panel to the list, and returns the panel with
    // its row layout for the caller to fill.
    auto section = [&](const QString &header, const QString &name) {
        if (!header.isEmpty()) {
            auto *title = inkLabel(header, runview::role(TextRole::Kind::section), &Ink::muted, this);
            title->setContentsMargins(4, 10, 0, 2);
            list->addWidget(title);
        }
        auto *panel = new runview::Panel(&Ink::surface, 10, std::nullopt, this);
        panel->setObjectName(name);
        auto *rows = new QVBoxLayout(panel);
        rows->setContentsMargins(12, 10, 12, 10);
        rows->setSpacing(6);
        list->addWidget(panel);
        return std::make_pair(panel, rows);
    };

    // 1: verdict and missing evidence
    {
        // The summary panel has no header: the verdict symbol and text, then one muted line per
        // missing-evidence code.
        auto [panel, rows] = section(QString(), QStringLiteral("acceptanceSummary"));
        const auto verdict = acceptancecard::verdict(card);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(runview::symbol(verdict.symbol, &Ink::text, 16, panel));
        auto *text =
            inkLabel(verdict.text, runview::sized(body.pointSizeF(), FontWeight::medium), &Ink::text, panel);
        text->setObjectName(QStringLiteral("acceptanceVerdict"));
        text->setAccessibleName(verdict.text);
        line->addWidget(text, 1);
        rows->addLayout(line);
        for (const QString &code : card.missing) {
            auto *missing = inkLabel(acceptancecard::missingText(code), metadata, &Ink::muted, panel);
            missing->setObjectName(QStringLiteral("acceptanceMissing-") + code);
            rows->addWidget(missing);
        }
    }
    // 2: plan
    if (card.plan) {
        auto [panel, rows] = section(L("计划"), QStringLiteral("acceptancePlan"));
        auto *line = new QHBoxLayout;
        line->addWidget(inkLabel(L("完成"), body, &Ink::text, panel));
        line->addStretch(1);
        // Done and total steps as "done/total", e.g. "3/5", followed by each open step.
        line->addWidget(inkLabel(QStringLiteral("%1/%2").arg(card.plan->done).arg(card.plan->total), body,
                                 &Ink::muted, panel));
        rows->addLayout(line);
        for (const QString &step : card.plan->open)
            rows->addWidget(inkLabel(step, metadata, &Ink::muted, panel));
    }
    // 3: changed files with the attribution block
    if (!card.changes.files.isEmpty()) {
        auto [panel, rows] = section(L("改动的文件"), QStringLiteral("acceptanceFiles"));
        for (const Card::File &file : card.changes.files) {
            // Only files that opensDiff accepts become clickable rows; the rest are plain rows.
            if (acceptancecard::opensDiff(file)) {
                auto *button = new RowButton(panel);
                button->setObjectName(QStringLiteral("acceptanceFile-") +
                                      acceptancecard::lastComponent(file.path));
                button->setAccessibleName(file.path);
                auto *inside = new QHBoxLayout(button);
                inside->setContentsMargins(0, 2, 0, 2);
                auto *fileRow = new AcceptanceFileRow(file, button);
                // The inner row ignores the mouse so clicks reach the button.
                fileRow->setAttribute(Qt::WA_TransparentForMouseEvents);
                inside->addWidget(fileRow, 1);
                inside->addWidget(runview::symbol(QStringLiteral("chevron.right"), &Ink::muted, 10, button));
                // The file is captured by value, since a later refresh replaces the card it came
                // from.
                connect(button, &QPushButton::clicked, this, [this, file] { openDiff(file); });
                rows->addWidget(button);
            } else {
                rows->addWidget(new AcceptanceFileRow(file, panel));
            }
        }
        if (card.changes.truncated)
            rows->addWidget(inkLabel(L("文件太多，只列了前面一部分"), metadata, &Ink::muted, panel));
        const QStringList attribution = acceptancecard::attributionLines(card);
        if (!attribution.isEmpty()) {
            // The attribution footer sits in the list below the files panel, not inside it.
            auto *footer = inkLabel(attribution.join(u'\n'), metadata, &Ink::muted, this);
            footer->setObjectName(QStringLiteral("acceptanceAttribution"));
            footer->setWordWrap(true);
            footer->setContentsMargins(4, 2, 4, 0);
            list->addWidget(footer);
        }
    }
    // 4: commits
    if (card.git) {
        auto [panel, rows] = section(L("提交"), QStringLiteral("acceptanceCommits"));
        for (const Card::Commit &commit : card.git->commits) {
            // Each commit shows its subject, then its short sha in code font.
            auto *subject = inkLabel(commit.subject, body, &Ink::text, panel);
            subject->setObjectName(QStringLiteral("commit-") + commit.sha);
            rows->addWidget(subject);
            rows->addWidget(inkLabel(acceptancecard::shortSha(commit.sha),
                                     runview::role(TextRole::Kind::code), &Ink::muted, panel));
        }
        for (const QString &note : acceptancecard::commitNotes(*card.git))
            rows->addWidget(inkLabel(note, metadata, &Ink::muted, panel));
    }
    // 5: pull request
    if (card.pr) {
        auto [panel, rows] =
            section(acceptancecard::pullHeader(card.pr->number), QStringLiteral("acceptancePull"));
        auto *line = new QHBoxLayout;
        line->addWidget(inkLabel(L("检查"), body, &Ink::text, panel));
        line->addStretch(1);
        auto *checks = inkLabel(acceptancecard::checksText(card.pr->checks), body, &Ink::muted, panel);
        checks->setObjectName(QStringLiteral("acceptanceChecks"));
        line->addWidget(checks);
        rows->addLayout(line);
        // The open button is added only when pullLink yields an address; a click emits
        // pullRequestOpened before opening it with the system handler.
        if (const auto url = acceptancecard::pullLink(card.pr->url)) {
            auto *link = new QPushButton(L("在 GitHub 打开"), panel);
            link->setObjectName(QStringLiteral("acceptancePullLink"));
            link->setAccessibleName(L("在 GitHub 打开"));
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            runview::setColor(link, &Ink::accent);
            connect(link, &QPushButton::clicked, this, [this, url = *url] {
                emit pullRequestOpened(url);
                QDesktopServices::openUrl(url);
            });
            rows->addWidget(link, 0, Qt::AlignLeft);
        }
    }
    // 6: commands
    if (!card.commands.isEmpty()) {
        auto [panel, rows] = section(L("测试和构建"), QStringLiteral("acceptanceCommands"));
        for (const Card::Command &command : card.commands) {
            auto *line = new QHBoxLayout;
            line->addWidget(inkLabel(command.label, runview::role(TextRole::Kind::code), &Ink::text, panel));
            line->addStretch(1);
            // Passing commands are muted, failing ones are shown in danger ink.
            auto *result = inkLabel(command.passed() ? L("通过") : L("没通过"), body,
                                    command.passed() ? &Ink::muted : &Ink::danger, panel);
            result->setObjectName(QStringLiteral("command-") + command.id());
            line->addWidget(result);
            rows->addLayout(line);
        }
    }
    // 7: produced files
    if (!card.deliverables.isEmpty()) {
        auto [panel, rows] = section(L("产出的文件"), QStringLiteral("acceptanceDeliverables"));
        for (const Card::Deliverable &deliverable : card.deliverables) {
            auto *button = new RowButton(panel);
            const QString name = acceptancecard::lastComponent(deliverable.path);
            button->setObjectName(QStringLiteral("deliverable-") + name);
            button->setAccessibleName(name);
            auto *inside = new QHBoxLayout(button);
            inside->setContentsMargins(0, 2, 0, 2);
            inside->addWidget(inkLabel(name, body, &Ink::text, button), 1);
            inside->addWidget(
                inkLabel(acceptancecard::byteCount(deliverable.bytes), body, &Ink::muted, button));
            connect(button, &QPushButton::clicked, this, [this, path = deliverable.path] {
                // Counts the preview and asks to dismiss before passing the path to m_open, which
                // may be empty.
                FeatureLedger::shared().increment(QStringLiteral("deliverable_previewed"), 1);
                emit dismissRequested();
                if (m_open)
                    m_open(path);
            });
            rows->addWidget(button);
        }
    }
}
