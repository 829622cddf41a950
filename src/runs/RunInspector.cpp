/*
 * Draws a run's detail page: a header card with status, project and branch, then collapsible panes
 * listing error, environment, usage, plan, outputs and links, background tasks, agents, edited
 * files, tool calls and integrations. RunInspector::refresh rebuilds all of it from its inputs and
 * the summary held in InspectionMemo. It keeps OutputRow and LiveCount widgets across redraws by
 * key, moving them from m_kept to m_spare and back through reuse. gatherLinks collects reply links
 * on a worker thread; they show only for the scope they were gathered in. OutputRow runs open and
 * reveal through HostClient coroutines and drops results a newer action overtook.
 */
#include "runs/RunInspector.h"

#include "host-client/HostClient.h"
#include "runs/RunProgressLabel.h"
#include "runs/core/InspectorRules.h"
#include "runs/detail/RunViewKit.h"
#include "text/Localization.h"
#include "ui-kit/Counts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// User errors carry a message meant for display; any other exception falls back to its what() text
// read as UTF-8.
QString describe(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error))
        return user->message();
    return QString::fromUtf8(error.what());
}

// Opens only web pages: whatever the host or a reply names, no other scheme
// reaches the desktop's URL handlers.
void openWebPage(const QUrl &url)
{
    if (ReadingResource::webPage(url.toString()))
        QDesktopServices::openUrl(url);
}

// The clickable header of a pane: no box of its own, a hover tint and a
// focus ring, so the pane reads as a disclosure line.
class PaneHeader final : public QAbstractButton
{
public:
    // Checkable so the checked state can mirror whether the pane is open; hover events are enabled
    // so moving the mouse in and out repaints the tint.
    explicit PaneHeader(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    // Once the pane puts its row layout inside, the size follows that row; before a layout is set
    // it falls back to 100 by 24.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(100, 24); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(-4, 0, 4, 0);
        if (underMouse())
            painter.fillRect(rect(), ink(&Ink::surface, 0.6));
        if (hasFocus()) {
            painter.setPen(QPen(ink(&Ink::accent), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
        Q_UNUSED(box);
    }
};

// Fetches the resource's description, then its local file, and opens or reveals it. Either await
// may outlive the row, so the row is checked after both, and a gone row ends the task without
// calling done. The generation is handed back unchanged so the caller can tell whether a newer
// action replaced this one.
QCoro::Task<> runFileAction(QPointer<OutputRow> row, quint64 generation, HostClient client,
                            ReadingResource target, Conversation session, OutputRow::Action action,
                            std::function<void(quint64, std::optional<QString>)> done)
{
    std::optional<QString> failure;
    try {
        const ResourceInfo info = co_await client.resource(target, session);
        if (!row)
            co_return;
        const QString local = co_await client.resourceFile(info, session);
        if (!row)
            co_return;
        if (action == OutputRow::Action::reveal) {
            // The file manager shows the folder that holds the file.
            const QFileInfo file(local);
            // A directory is opened itself; for a file its parent folder is opened, e.g.
            // /a/b/c.txt reveals /a/b.
            QDesktopServices::openUrl(
                QUrl::fromLocalFile(file.isDir() ? file.filePath() : file.absolutePath()));
        } else if (info.kind == u"directory" || !OutputDocument::supports(local) ||
                   !QDesktopServices::openUrl(QUrl::fromLocalFile(local))) {
            // Directories, documents OutputDocument does not support and paths no application
            // accepts all end in this one error, which the catch below turns into the message
            // passed to done.
            throw HostError(L("找不到可以打开此文件的应用"));
        }
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    // A failure is reported only while the row exists; otherwise it is dropped along with the row.
    if (row)
        done(generation, failure);
}
} // namespace

// ---- OutputRow

OutputRow::OutputRow(ReadingResource target, QString title, SavedHost host,
                     std::shared_ptr<RelayTransport> relay, Conversation session,
                     std::function<void()> preview, QWidget *parent)
    : KitWidget(parent), m_target(std::move(target)), m_title(std::move(title)), m_host(std::move(host)),
      m_relay(std::move(relay)), m_session(std::move(session)), m_preview(std::move(preview)),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    refresh();
}

// Preview is always offered. A web URL adds only the browser title; a file adds open (only when
// OutputDocument supports the path), reveal and copy path, worded for a copy when the host's
// pairing does not use local files. A supported document on such a host thus gives four titles.
QStringList OutputRow::actionTitles() const
{
    QStringList titles{L("预览")};
    if (!m_target.webURL()) {
        const bool local = HostClient(m_host.pairing).usesLocalFiles();
        if (OutputDocument::supports(m_target.path))
            titles << (local ? L("用默认应用打开") : L("用默认应用打开副本"));
        titles << (local ? L("在文件管理器中显示") : L("在文件管理器中显示下载副本")) << L("复制路径");
    } else {
        titles << L("在浏览器中打开");
    }
    return titles;
}

void OutputRow::setTitle(QString title)
{
    // An unchanged title skips the redraw, which matters because outputRow calls this on every
    // reused row during each inspector refresh.
    if (title == m_title)
        return;
    m_title = std::move(title);
    refresh();
}

void OutputRow::run(Action action)
{
    // A new action replaces the one under way; the earlier one ends silently.
    const quint64 generation = ++m_generation;
    // Setting m_pending before the redraw puts the busy bar in the row and disables the menu
    // button while the action runs.
    m_pending = action;
    refresh();
    QPointer<OutputRow> self(this);
    runFileAction(self, generation, HostClient(m_host.pairing, m_relay), m_target, m_session, action,
                  [self](quint64 finished, std::optional<QString> failure) {
                      // The finished generation must match the current one: if run was called
                      // twice, giving generations 1 and 2, the result for 1 is ignored and the row
                      // stays busy until 2 reports.
                      if (!self || finished != self->m_generation)
                          return;
                      self->m_pending.reset();
                      self->m_failure = failure;
                      self->refresh();
                      emit self->actionFinished();
                      // m_failure holds the message while the alert is shown; closing the alert
                      // clears it.
                      if (failure) {
                          auto *alert = new QMessageBox(QMessageBox::Warning, L("文件操作"), *failure,
                                                        QMessageBox::Ok, self);
                          alert->setObjectName(QStringLiteral("outputRowFailure"));
                          showPlainly(alert);
                          alert->button(QMessageBox::Ok)->setText(L("好"));
                          // The alert deletes itself once closed and is opened with open() rather
                          // than exec(), so this callback returns at once.
                          alert->setAttribute(Qt::WA_DeleteOnClose);
                          connect(alert, &QMessageBox::finished, self, [self] {
                              if (self)
                                  self->m_failure.reset();
                          });
                          alert->open();
                      }
                  });
}

void OutputRow::refresh()
{
    runview::clear(m_layout);
    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    // An empty title falls back to the path, and the path is always the tooltip.
    const QString shown = m_title.isEmpty() ? m_target.path : m_title;
    const bool web = m_target.webURL().has_value();
    auto *main = new QPushButton(shown, this);
    main->setObjectName(QStringLiteral("outputRow"));
    main->setAccessibleName(shown);
    setPlainToolTip(main, m_target.path);
    main->setFlat(true);
    main->setMinimumHeight(36);
    main->setIcon(
        Symbols::icon(web ? QStringLiteral("link") : QStringLiteral("doc.text"), ink(&Ink::muted), 14));
    main->setStyleSheet(QStringLiteral("text-align: left;"));
    main->setFont(runview::sized(12));
    runview::setColor(main, &Ink::text);
    // Ignored width lets a long name shrink with the pane instead of widening it.
    main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(main, &QPushButton::clicked, this, [this] {
        if (m_preview)
            m_preview();
    });
    row->addWidget(main, 1);
    if (m_pending) {
        auto *busy = new QProgressBar(this);
        busy->setObjectName(QStringLiteral("outputRowBusy"));
        // A 0..0 range makes the bar an indeterminate busy indicator.
        busy->setRange(0, 0);
        busy->setMaximumWidth(24);
        busy->setTextVisible(false);
        row->addWidget(busy);
    }
    auto *menuButton = new popupmenus::MenuButton(this);
    menuButton->setObjectName(QStringLiteral("outputRowMenu"));
    menuButton->setAccessibleName(L("文件操作") + QStringLiteral(" · ") + m_title);
    menuButton->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), ink(&Ink::muted), 16));
    menuButton->setAutoRaise(true);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menuButton->setEnabled(!m_pending);
    menuButton->setMinimumSize(24, 32);
    auto *menu = new QMenu(menuButton);
    const QStringList titles = actionTitles();
    for (const QString &title : titles) {
        QAction *item = menu->addAction(title);
        // Each item's action is chosen by comparing its title with the same localized strings
        // actionTitles uses; any title not matched earlier, which leaves the two reveal titles,
        // runs reveal.
        connect(item, &QAction::triggered, this, [this, title] {
            if (title == L("预览")) {
                if (m_preview)
                    m_preview();
            } else if (title == L("复制路径")) {
                copyToClipboard(m_target.path, false);
            } else if (title == L("在浏览器中打开")) {
                if (const auto url = m_target.webURL())
                    openWebPage(*url);
            } else if (title == L("用默认应用打开") || title == L("用默认应用打开副本")) {
                run(Action::open);
            } else {
                run(Action::reveal);
            }
        });
    }
    popupmenus::attach(menuButton, menu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Each refresh builds a new menu, so the earlier context-menu connection is dropped first;
    // otherwise a right-click would also try to pop the menus of earlier redraws.
    disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(this, &QWidget::customContextMenuRequested, this,
            [menu, this](const QPoint &at) { menu->popup(mapToGlobal(at)); });
    row->addWidget(menuButton);
    m_layout->addLayout(row);
}

// ---- RunInspector

RunInspector::RunInspector(InspectionMemo &memo, Conversation session, SavedHost host,
                           std::shared_ptr<RelayTransport> relay, std::optional<Transcript> transcript,
                           std::optional<EditorSession> editor, std::optional<Job> job,
                           std::optional<RunProgress> progress, std::function<void(const QString &)> onQuote,
                           QWidget *parent)
    : KitWidget(parent), m_memo(memo), m_session(std::move(session)), m_host(std::move(host)),
      m_relay(std::move(relay)), m_transcript(std::move(transcript)), m_editor(std::move(editor)),
      m_job(std::move(job)), m_progress(std::move(progress)), m_onQuote(std::move(onQuote))
{
    setObjectName(QStringLiteral("runInspector"));
    setAccessibleName(L("运行详情"));
    hapticScope(this, QStringLiteral("run-inspector"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // This widget is the page inside the scroll area; refresh rebuilds only m_content's items and
    // uses this widget as the boundary when it saves and restores focus.
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(18, 18, 18, 18);
    m_content->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    refresh();
}

const QList<ReplyLink> &RunInspector::replyLinks() const
{
    static const QList<ReplyLink> none;
    // Links belong to the scope they were gathered for; after a switch to another host or
    // conversation this returns an empty list until a new scan finishes, so old links never appear
    // under the new run.
    return m_linkScope == runinspector::scope(m_host, m_session) ? m_links : none;
}

void RunInspector::setInputs(Conversation session, SavedHost host, std::optional<Transcript> transcript,
                             std::optional<EditorSession> editor, std::optional<Job> job,
                             std::optional<RunProgress> progress)
{
    m_session = std::move(session);
    m_host = std::move(host);
    m_transcript = std::move(transcript);
    m_editor = std::move(editor);
    m_job = std::move(job);
    m_progress = std::move(progress);
    // A report often changes several inputs one after another: one redraw.
    if (m_redrawQueued)
        return;
    // The flag is cleared inside the queued call, so every input set before that call runs lands
    // in the same refresh.
    m_redrawQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_redrawQueued = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void RunInspector::setExpanded(const QString &pane, bool open)
{
    // Does nothing when the pane is already in the requested state, so repeated requests cause no
    // redraw.
    if (open == m_expanded.contains(pane))
        return;
    if (open)
        m_expanded.insert(pane);
    else
        m_expanded.remove(pane);
    refresh();
}

void RunInspector::gatherLinks()
{
    const QString scope = runinspector::scope(m_host, m_session);
    // A scan starts only when something that affects its result changed: the key joins whether
    // outputs is open, the scope, the transcript's update time and its turn count, e.g.
    // true-<scope>-<time>-12.
    const QString key =
        QStringLiteral("%1-%2-%3-%4")
            .arg(m_expanded.contains(QStringLiteral("outputs")) ? QStringLiteral("true")
                                                                : QStringLiteral("false"),
                 scope, m_transcript ? m_transcript->updatedAt.value_or(QString()) : QString())
            .arg(m_transcript ? m_transcript->turns.size() : 0);
    if (key == m_linkKey)
        return;
    m_linkKey = key;
    // The generation moves on even when the pane is closed, so a scan still running from before is
    // discarded when it finishes.
    const quint64 generation = ++m_linkGeneration;
    if (!m_expanded.contains(QStringLiteral("outputs")))
        return;
    // Turns, inspection and cwd are captured by value in the worker's lambda, so the thread reads
    // none of the inspector's members.
    const QList<Transcript::Turn> turns = m_transcript ? m_transcript->turns : QList<Transcript::Turn>();
    const Inspection inspection = m_summary.inspection;
    const std::optional<QString> cwd = m_session.cwd;
    auto *watcher = new QFutureWatcher<QList<ReplyLink>>(this);
    QPointer<RunInspector> self(this);
    connect(watcher, &QFutureWatcher<QList<ReplyLink>>::finished, this, [self, watcher, generation, scope] {
        watcher->deleteLater();
        // A scan overtaken by a newer key is dropped.
        if (!self || generation != self->m_linkGeneration)
            return;
        // The scope is stored with the links so replyLinks can tell they belong to the current
        // host and conversation.
        self->m_linkScope = scope;
        self->m_links = watcher->result();
        // This refresh builds the same key again from unchanged inputs, so gatherLinks returns
        // early and no further scan starts.
        self->refresh();
        emit self->linksGathered();
    });
    watcher->setFuture(QtConcurrent::run([turns, inspection, cwd] {
        return runinspector::newLinks(ReplyLink::collect(turns), inspection, cwd);
    }));
}

QWidget *RunInspector::outputRow(const QString &pane, const ReadingResource &target, const QString &title,
                                 QWidget *parent)
{
    // The row's state starts afresh whenever its host, account, conversation or path changes.
    const QString identity =
        m_host.contextID() + u':' + m_session.accountId + u':' + m_session.id + u':' + target.path;
    // The occurrence counter tells apart the same file shown twice in one pane: the first gets
    // suffix 0, the second 1. Since counters reset on each refresh, the same positions find the
    // same rows again.
    const QString key = QStringLiteral("row|") + pane + u'|' + identity + u'|' +
                        QString::number(m_rowOccurrences[pane + u'|' + identity]++);
    // A kept row keeps its pending action and busy state; only its title is brought up to date.
    if (auto *kept = qobject_cast<OutputRow *>(reuse(key, parent))) {
        kept->setTitle(title);
        return kept;
    }
    auto *row = new OutputRow(
        target, title, m_host, m_relay, m_session,
        [this, target] {
            // Remembers the previewed target before announcing it.
            m_resource = target;
            emit previewRequested(target);
        },
        parent);
    row->setProperty("identity", identity);
    m_kept.insert(key, row);
    return row;
}

QWidget *RunInspector::reuse(const QString &key, QWidget *parent)
{
    // Moves a widget kept from the previous redraw out of m_spare into m_kept under the same key
    // and into the new parent; a key with no entry, or whose widget was destroyed, gives null and
    // the caller builds a fresh widget.
    const QPointer<QWidget> widget = m_spare.take(key);
    if (!widget)
        return nullptr;
    widget->setParent(parent);
    widget->show();
    m_kept.insert(key, widget);
    return widget;
}

QWidget *RunInspector::pane(const QString &id, const QString &title, const QString &symbol,
                            std::optional<qint64> count, const std::function<void(QVBoxLayout *)> &content)
{
    // Builds one pane: a thin divider, a header with icon, title, count badge and chevron, and,
    // only when the pane is open, a body that content fills.
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("pane-") + id);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 13, 0, 0);
    layout->setSpacing(10);
    auto *divider = new runview::Panel(&Ink::border, 0, std::nullopt, frame, 0.75);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    // A count of zero dims the icon and title; no count at all leaves them at full strength, and
    // only a count of one or more adds the badge.
    const bool dimmed = count && *count == 0;
    auto *header = new PaneHeader(frame);
    header->setObjectName(QStringLiteral("paneToggle-") + id);
    header->setAccessibleName(title);
    header->setChecked(m_expanded.contains(id));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    auto *icon = new PlainLabel(header);
    icon->setPixmap(Symbols::pixmap(symbol, ink(&Ink::muted, dimmed ? 0.7 : 1.0), 13));
    icon->setFixedWidth(16);
    row->addWidget(icon);
    auto *titleLabel = inkLabel(title, runview::sized(12, dimmed ? FontWeight::medium : FontWeight::semibold),
                                dimmed ? &Ink::muted : &Ink::text, header);
    titleLabel->setObjectName(QStringLiteral("paneTitle-") + id);
    row->addWidget(titleLabel);
    row->addStretch(1);
    if (count && *count >= 1) {
        auto *badge = new runview::Panel(&Ink::surface, 8, std::nullopt, header);
        badge->setObjectName(QStringLiteral("paneCount-") + id);
        auto *inner = new QHBoxLayout(badge);
        inner->setContentsMargins(7, 2, 7, 2);
        const QString key = QStringLiteral("count|") + id;
        // A LiveCount from the previous redraw is updated with setValue instead of being replaced.
        auto *number = qobject_cast<LiveCount *>(reuse(key, badge));
        if (number) {
            number->setValue(*count, m_transcript.has_value());
        } else {
            number = new LiveCount(*count, Look::shared().ink().text, m_transcript.has_value(), badge);
            number->setFont(runview::sized(10.5, FontWeight::semibold));
            m_kept.insert(key, number);
        }
        inner->addWidget(number);
        row->addWidget(badge);
    }
    row->addWidget(runview::symbol(m_expanded.contains(id) ? QStringLiteral("chevron.down")
                                                           : QStringLiteral("chevron.right"),
                                   &Ink::muted, 10, header));
    header->setMinimumHeight(24);
    connect(header, &QAbstractButton::toggled, this, [this, id](bool open) {
        // The change is applied from the event loop because setExpanded redraws the inspector, and
        // with it this header, whose toggled signal is still being handled.
        QMetaObject::invokeMethod(
            this, [this, id, open] { setExpanded(id, open); }, Qt::QueuedConnection);
    });
    layout->addWidget(header);
    if (m_expanded.contains(id)) {
        auto *body = new QWidget(frame);
        body->setObjectName(QStringLiteral("paneBody-") + id);
        auto *rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 9, 0, 0);
        rows->setSpacing(10);
        content(rows);
        layout->addWidget(body);
    }
    return frame;
}

void RunInspector::refresh()
{
    // The page colour under everything, also where the scroll area shows through.
    for (QWidget *surface : {static_cast<QWidget *>(this), m_content->parentWidget()}) {
        surface->setAutoFillBackground(true);
        QPalette palette = surface->palette();
        palette.setColor(QPalette::Window, ink(&Ink::page));
        surface->setPalette(palette);
    }
    // The summary comes from the shared memo under the key of host context and account, given the
    // current transcript.
    m_summary = m_memo.value(m_host.contextID() + u'|' + m_session.accountId, m_transcript);
    // The focus stays where it was: on the same row, or on the control of the
    // same name (the pane headers) that the redraw puts in its place.
    QWidget *page = m_content->parentWidget();
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus outside this page is left alone; only a widget inside it is restored afterwards.
    if (focused && !page->isAncestorOf(focused))
        focused = nullptr;
    const QString focusedName = focused ? focused->objectName() : QString();
    // The rows and counts shown are taken out before the panes go and placed
    // again where the same file, link or count is shown.
    m_spare.clear();
    // Kept widgets are hidden and reparented to the inspector itself, so clearing the content does
    // not take them along; entries whose widget is already gone are skipped.
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        if (!it.value())
            continue;
        it.value()->hide();
        it.value()->setParent(this);
        m_spare.insert(it.key(), it.value());
    }
    m_kept.clear();
    // Occurrence counts restart, so each row key lines up with the same position as in the last
    // redraw.
    m_rowOccurrences.clear();
    runview::clear(m_content);
    auto *title = inkLabel(L("运行详情"), runview::sized(13, FontWeight::semibold), &Ink::muted, this);
    title->setContentsMargins(0, 0, 0, 12);
    m_content->addWidget(title);

    // Header card.
    auto *card = new runview::Panel(&Ink::composer, 12, &Ink::border, this);
    card->setObjectName(QStringLiteral("runInspectorHeader"));
    auto *lines = new QVBoxLayout(card);
    lines->setContentsMargins(13, 13, 13, 13);
    lines->setSpacing(9);
    // With live progress the header shows RunProgressLabel; otherwise it shows a status derived
    // from editor, job and transcript.
    if (m_progress) {
        lines->addWidget(new RunProgressLabel(*m_progress, std::nullopt, card));
    } else {
        const auto status = runinspector::status(m_editor, m_job, m_transcript);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(runview::symbol(status.symbol, Ink::field(status.color), 14, card));
        auto *text =
            inkLabel(status.text, runview::sized(13, FontWeight::semibold), Ink::field(status.color), card);
        text->setObjectName(QStringLiteral("runInspectorStatus"));
        text->setAccessibleName(status.text);
        row->addWidget(text);
        row->addStretch(1);
        lines->addLayout(row);
    }
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        const QFont small = runview::sized(11);
        row->addWidget(runview::symbol(QStringLiteral("folder"), &Ink::muted, 11, card));
        auto *project = inkLabel(m_session.project(), small, &Ink::muted, card);
        project->setObjectName(QStringLiteral("runInspectorProject"));
        row->addWidget(project);
        if (const auto branch = runinspector::headerBranch(m_transcript)) {
            row->addWidget(runview::symbol(QStringLiteral("arrow.triangle.branch"), &Ink::muted, 11, card));
            auto *name = inkLabel(*branch, small, &Ink::muted, card);
            name->setObjectName(QStringLiteral("runInspectorBranch"));
            row->addWidget(name);
        }
        row->addStretch(1);
        lines->addLayout(row);
    }
    // A truncated transcript means the counts below cover only what is loaded, and the header says
    // so.
    if (m_transcript && m_transcript->truncated)
        lines->addWidget(inkLabel(L("仅统计当前载入的记录"), runview::sized(11), &Ink::muted, card));
    m_content->addWidget(card);

    // runinspector::panes decides which panes appear, in what order and with which counts; the
    // link count passed in includes only links valid for this scope.
    for (const auto &p :
         runinspector::panes(m_job, m_summary.inspection, m_summary.plan, replyLinks().size())) {
        m_content->addWidget(pane(p.id, p.title, p.symbol, p.count,
                                  [this, id = p.id](QVBoxLayout *rows) { paneRows(id, rows); }));
    }
    m_content->addStretch(1);
    // Rows whose file or link is no longer shown end, and so does their action.
    for (const QPointer<QWidget> &widget : std::as_const(m_spare))
        if (widget)
            widget->deleteLater();
    m_spare.clear();
    // The same widget gets focus back if it survived the redraw, as a reused row does; otherwise
    // the single widget with the old object name, such as a rebuilt pane header, gets it. Two or
    // more matches leave focus alone.
    if (focused && page->isAncestorOf(focused)) {
        focused->setFocus();
    } else if (!focusedName.isEmpty()) {
        const QList<QWidget *> named = page->findChildren<QWidget *>(focusedName);
        if (named.size() == 1)
            named.first()->setFocus();
    }
    // Called after every redraw; it returns early unless its key has changed.
    gatherLinks();
}

// Fills the body of the pane with the given id. The helpers below add a muted note, a label-value
// line, a counted metric, and a file row titled with the path's last component.
void RunInspector::paneRows(const QString &id, QVBoxLayout *rows)
{
    const Inspection &inspection = m_summary.inspection;
    QWidget *host = rows->parentWidget();
    auto quiet = [&](const QString &text) {
        auto *label = inkLabel(text, runview::sized(11), &Ink::muted, host);
        label->setWordWrap(true);
        rows->addWidget(label);
    };
    auto detail = [&](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *left = inkLabel(label, runview::sized(12), &Ink::text, host);
        setPlainToolTip(left, label);
        left->setWordWrap(true);
        row->addWidget(left);
        row->addStretch(1);
        auto *right = inkLabel(value, runview::sized(11), &Ink::muted, host);
        right->setAlignment(Qt::AlignRight | Qt::AlignTop);
        right->setWordWrap(true);
        row->addWidget(right);
        rows->addLayout(row);
    };
    auto metric = [&](const QString &label, qint64 value) {
        auto *row = new QHBoxLayout;
        row->addWidget(inkLabel(label, runview::sized(12), &Ink::text, host));
        row->addStretch(1);
        const QString key = QStringLiteral("metric|") + label;
        // Metric numbers are kept across redraws by their label, like the pane counts.
        auto *number = qobject_cast<LiveCount *>(reuse(key, host));
        if (number) {
            number->setValue(value, m_transcript.has_value());
        } else {
            number = new LiveCount(value, std::nullopt, m_transcript.has_value(), host);
            number->setFont(runview::sized(11));
            m_kept.insert(key, number);
        }
        row->addWidget(number);
        rows->addLayout(row);
    };
    auto fileRow = [&](const QString &path) {
        rows->addWidget(outputRow(id, ReadingResource::filePath(path, m_session.cwd),
                                  runinspector::lastComponent(path), host));
    };

    if (id == u"error") {
        // A job with no error text still gets an empty label and a copy button that copies an
        // empty string.
        const QString text = runinspector::errorText(m_job).value_or(QString());
        auto *body =
            inkLabel(text, runview::sized(11, FontWeight::regular, FontDesign::monospaced), &Ink::muted);
        body->setObjectName(QStringLiteral("runInspectorErrorText"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(body);
        auto *copy =
            new QPushButton(Symbols::icon(QStringLiteral("doc.on.doc"), ink(&Ink::muted), 12), L("复制"));
        copy->setObjectName(QStringLiteral("runInspectorCopyError"));
        copy->setAccessibleName(L("复制"));
        copy->setFlat(true);
        copy->setFont(runview::role(TextRole::Kind::metadata));
        runview::setColor(copy, &Ink::muted);
        connect(copy, &QPushButton::clicked, this, [text] { copyToClipboard(text, true); });
        rows->addWidget(copy, 0, Qt::AlignLeft);
    } else if (id == u"environment") {
        detail(L("执行主机"), m_host.hostLabel());
        // The working folder appears only when the session has one; clicking it copies the path.
        if (m_session.cwd) {
            const QString cwd = *m_session.cwd;
            auto *folder =
                new QPushButton(Symbols::icon(QStringLiteral("folder"), ink(&Ink::muted), 12), cwd);
            folder->setObjectName(QStringLiteral("runInspectorFolder"));
            setPlainToolTip(folder, L("复制工作目录"));
            folder->setAccessibleName(L("复制工作目录") + u' ' + cwd);
            folder->setFlat(true);
            folder->setStyleSheet(QStringLiteral("text-align: left;"));
            folder->setFont(runview::sized(12));
            runview::setColor(folder, &Ink::text);
            connect(folder, &QPushButton::clicked, this, [cwd] { copyToClipboard(cwd, true); });
            rows->addWidget(folder);
        }
        detail(L("分支"), runinspector::branchValue(m_transcript));
        // The remote control link appears only when the editor session provides a URL, and it goes
        // through openWebPage, so only a web page is opened.
        const std::optional<QUrl> control = m_editor ? m_editor->controlURL() : std::nullopt;
        if (control) {
            auto *link = new QPushButton(L("打开官方遥控"));
            link->setObjectName(QStringLiteral("runInspectorRemote"));
            link->setAccessibleName(L("打开官方遥控"));
            link->setFlat(true);
            runview::setColor(link, &Ink::accent);
            connect(link, &QPushButton::clicked, this, [url = *control] { openWebPage(url); });
            rows->addWidget(link, 0, Qt::AlignLeft);
        } else {
            detail(L("官方遥控"), L("未提供"));
        }
    } else if (id == u"context") {
        detail(L("模型"), runinspector::model(m_transcript));
        // The message count falls back to 0 without a transcript; token metrics are added only
        // when recorded.
        metric(L("已载入消息"), m_transcript ? m_transcript->turns.size() : 0);
        if (m_transcript && m_transcript->inputTokens)
            metric(L("已记录输入 Token"), *m_transcript->inputTokens);
        if (m_transcript && m_transcript->outputTokens)
            metric(L("已记录输出 Token"), *m_transcript->outputTokens);
        quiet(L("累计用量不等于当前上下文占用，未提供占用百分比。"));
    } else if (id == u"progress") {
        const TaskPlan &plan = m_summary.plan;
        if (plan.items.isEmpty()) {
            detail(L("任务清单"), L("尚无记录"));
        } else {
            // The compact checklist: one line per task with its status.
            for (const TaskPlan::Item &item : plan.items) {
                auto *row = new QHBoxLayout;
                row->setSpacing(10);
                // Completed tasks are drawn in success colour, in-progress ones in text colour,
                // and any other status muted.
                row->addWidget(runview::symbol(plan.symbol(item),
                                               item.status == u"completed"     ? &Ink::success
                                               : item.status == u"in_progress" ? &Ink::text
                                                                               : &Ink::muted,
                                               14),
                               0, Qt::AlignTop);
                auto *text = inkLabel(item.title, runview::role(TextRole::Kind::metadata), &Ink::text, host);
                text->setObjectName(QStringLiteral("taskItem-") + item.id);
                text->setAccessibleDescription(plan.statusTitle(item));
                text->setWordWrap(true);
                row->addWidget(text, 1);
                rows->addLayout(row);
            }
            if (plan.truncated)
                quiet(L("仅统计当前载入的记录"));
        }
    } else if (id == u"outputs") {
        const QList<ReplyLink> &links = replyLinks();
        // The pane ends with a note only when there are neither confirmed outputs nor links.
        if (inspection.outputs.isEmpty() && links.isEmpty()) {
            quiet(L("尚无已确认的文档产出"));
            return;
        }
        for (const QString &path : inspection.outputs)
            fileRow(path);
        if (!links.isEmpty()) {
            rows->addWidget(inkLabel(L("回复中的链接"),
                                     runview::role(TextRole::Kind::metadata, FontWeight::semibold),
                                     &Ink::muted));
            // Links become rows too, resolved against the session's working folder and titled with
            // the reply's link text.
            for (const ReplyLink &link : links)
                rows->addWidget(
                    outputRow(id, ReadingResource(link.destination, m_session.cwd), link.title, host));
        }
    } else if (id == u"background") {
        if (inspection.background.isEmpty()) {
            quiet(L("尚无后台任务记录"));
            return;
        }
        // Background tasks are listed in the order backgroundInOrder gives, each with its state
        // coloured by stateColor.
        for (const TranscriptTool &tool : inspection.backgroundInOrder()) {
            auto *title = inkLabel(runinspector::backgroundTitle(tool), runview::sized(12), &Ink::text, host);
            title->setWordWrap(true);
            rows->addWidget(title);
            rows->addWidget(inkLabel(runinspector::state(tool), runview::role(TextRole::Kind::metadata),
                                     Ink::field(runinspector::stateColor(tool))));
        }
        quiet(L("状态来自会话记录；未收到结束通知的任务不代表仍在运行。"));
    } else if (id == u"agents") {
        if (inspection.agents.isEmpty()) {
            quiet(L("尚无派发记录"));
            return;
        }
        for (const TranscriptTool &tool : inspection.agents) {
            auto *title = inkLabel(runinspector::agentTitle(tool), runview::sized(12), &Ink::text, host);
            setPlainToolTip(title, title->text());
            title->setWordWrap(true);
            rows->addWidget(title);
            rows->addWidget(inkLabel(runinspector::agentCaption(tool),
                                     runview::role(TextRole::Kind::metadata), &Ink::muted, host));
        }
    } else if (id == u"files") {
        if (inspection.files.isEmpty()) {
            quiet(L("尚无已确认的文件编辑"));
            return;
        }
        for (const QString &path : inspection.files) {
            // Deleted files get a red line with the full path as tooltip and no action menu.
            if (inspection.deleted.contains(path)) {
                auto *row = new QHBoxLayout;
                row->addWidget(runview::symbol(QStringLiteral("minus.circle"), &Ink::danger, 12));
                auto *name = inkLabel(runinspector::lastComponent(path) + QStringLiteral(" · ") + L("已删除"),
                                      runview::sized(12), &Ink::danger, host);
                name->setObjectName(QStringLiteral("deletedFile"));
                setPlainToolTip(name, path);
                row->addWidget(name, 1);
                rows->addLayout(row);
            } else {
                fileRow(path);
            }
        }
        quiet(L("本会话已确认的编辑记录，非当前 Git 工作区差异。"));
    } else if (id == u"calls") {
        if (inspection.calls.isEmpty()) {
            quiet(L("尚无工具调用"));
            return;
        }
        // Only the calls recentCalls selects are listed, each with its state and, when present,
        // its preview.
        for (const TranscriptTool &tool : runinspector::recentCalls(inspection)) {
            detail(tool.name, runinspector::state(tool));
            if (!tool.preview.isEmpty()) {
                auto *preview =
                    inkLabel(tool.preview, runview::sized(11, FontWeight::regular, FontDesign::monospaced),
                             &Ink::muted);
                setPlainToolTip(preview, tool.preview);
                preview->setObjectName(QStringLiteral("callPreview"));
                rows->addWidget(preview);
            }
        }
    } else if (id == u"integrations") {
        // With no integrations the note is added and the loop adds nothing; the closing note about
        // usage versus online state is always shown.
        if (inspection.integrations.isEmpty())
            quiet(L("尚无调用记录"));
        for (const auto &[label, value] : inspection.integrations)
            detail(label, value);
        quiet(L("显示本会话使用记录，不代表连接器当前在线状态。"));
    }
}
