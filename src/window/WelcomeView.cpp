/*
 * Builds a window's welcome screen: a centred column with a heading, the conversation start under
 * way, a composer card (draft box, attachment picker, model controls, send button), host and
 * folder chips, an error line and cards for recent conversations. The DraftState m_draft is the
 * shared state: each of its changes runs refresh, which recomputes the placeholder, whether
 * sending is possible, the folder chip and the error line, and attachment changes also run
 * placePicker. A submit goes through welcome::submit, which either opens a folder browser or
 * sends; send hands the text and files to ConversationStarts and, when the outbox item has no
 * session yet, gives the window a placeholder conversation. The window's callbacks in m_window
 * supply the directory, the start under way and any returned draft, and refreshStarting mirrors
 * that start in a PendingBubbleView.
 */
#include "window/WelcomeView.h"

#include "window/BrandIcon.h"
#include "window/KeyboardChain.h"
#include "ui-kit/Look.h"
#include "compose/AttachmentPicker.h"
#include "compose/ModelControls.h"
#include "compose/PasteDraft.h"
#include "compose/core/DraftState.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "outbox/OutboxSender.h"
#include "storage/DraftAttachmentFiles.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "timeline/PendingBubbleView.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PickerPanel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "library/core/ConversationLibrary.h"
#include "workspace/ConversationStarts.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The round send button: an arrow on the primary colour when a send can go.
class SendButton final : public QAbstractButton
{
public:
    explicit SendButton(QWidget *parent) : QAbstractButton(parent)
    {
        // The 15-point arrow sits at 8.5 on both axes, centring it in 32: (32 - 15) / 2 = 8.5.
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(L("发送"));
        setObjectName(QStringLiteral("desktopSend"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look &look = Look::shared();
        const bool on = isEnabled();
        painter.setPen(Qt::NoPen);
        // Enabled state chooses the colours, and refresh enables the button from canSend.
        painter.setBrush(look.color(on ? look.ink().send() : look.ink().sendIdle()));
        painter.drawEllipse(QRectF(rect()));
        const QColor arrow = look.color(on ? look.ink().onSend() : look.ink().onSendIdle());
        const QPixmap pixmap = Symbols::pixmap(QStringLiteral("arrow.up"), arrow, 15, devicePixelRatioF());
        painter.drawPixmap(QRectF(8.5, 8.5, 15, 15), pixmap, pixmap.rect());
    }
};

// The composer card's floating surface.
class ComposerCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by 1 on each side with corners of radius 18, leaving room for the floating
        // chrome's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
        floatingchrome::paint(painter, shape, Look::shared());
    }
};

// One recent conversation: title, project and time, lit on hover.
class RecentCard final : public QAbstractButton
{
public:
    RecentCard(const Conversation &conversation, QWidget *parent)
        : QAbstractButton(parent), m_conversation(conversation)
    {
        setPlainToolTip(this, conversation.title);
        setAccessibleName(conversation.title);
        setObjectName(QStringLiteral("welcomeRecent-") + conversation.id);
        // WA_Hover makes the card repaint on entering and leaving, which underMouse() in
        // paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const int title = QFontMetrics(fonts::styledFont(14.5)).height();
        const int detail = QFontMetrics(fonts::styledFont(11.5)).height();
        // 10 padding, the title line, a 4 gap, the detail line and 10 padding; the 300 width is
        // only a hint.
        return {300, 10 + title + 4 + detail + 10};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown())
            paint::fill(painter, QRectF(rect()), 10, ink(&Ink::surface));
        const QString time = shortTime(m_conversation.updatedAt);
        const QFont small = fonts::styledFont(11.5);
        const int timeWidth = QFontMetrics(small).horizontalAdvance(time);
        const QRect content = rect().adjusted(10, 10, -10, -10);
        const QFont titleFont = fonts::styledFont(14.5);
        const int titleHeight = QFontMetrics(titleFont).height();
        // The text column leaves room for the time plus an 11 gap and 10 more: content 280 with a
        // time 40 wide gives 280 - 40 - 21 = 219.
        const int textWidth = content.width() - timeWidth - 11 - 10;
        painter.setFont(titleFont);
        painter.setPen(ink(&Ink::text));
        painter.drawText(QRect(content.left(), content.top(), textWidth, titleHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_conversation.title, Qt::ElideRight, textWidth));
        painter.setFont(small);
        painter.setPen(ink(&Ink::muted));
        painter.drawText(
            QRect(content.left(), content.top() + titleHeight + 4, textWidth,
                  content.height() - titleHeight - 4),
            Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(m_conversation.projectDisplayName(), Qt::ElideRight, textWidth));
        // The time is right-aligned across the whole content area and centred on its height,
        // beside both lines of text.
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, time);
    }

private:
    Conversation m_conversation;
};
} // namespace

// ---- decisions --------------------------------------------------------------------

namespace welcome {
// Only locations starting with '/' are kept, in the given order, and the list stops at 40; each
// item uses the location as both id and detail and the group's name as title.
QList<PickerItem> folderItems(const QList<ProjectGroup> &groups)
{
    QList<PickerItem> items;
    for (const ProjectGroup &group : groups) {
        if (!group.location.startsWith(u'/'))
            continue;
        items.append(PickerItem{group.location, group.name(), group.location});
        if (items.size() == 40)
            break;
    }
    return items;
}
} // namespace welcome

// ---- screen ------------------------------------------------------------------------

WelcomeView::WelcomeView(Workspace &workspace, ConversationLibrary &library, OutboxSender &outbox,
                         ModelListMemory &modelLists,
                         SavedHost host,
                         WindowScreens::FolderBrowser folderBrowser, WelcomeViewWindow window)
    : QWidget(nullptr), m_workspace(workspace), m_library(library), m_outbox(outbox), m_modelLists(modelLists),
      m_host(std::move(host)),
      m_folderBrowser(std::move(folderBrowser)), m_window(std::move(window)), m_draft(new DraftState(this))
{
    setObjectName(QStringLiteral("desktopWelcome"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("welcomeScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    m_scroll->setWidget(page);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addStretch(1);
    m_column = new QWidget(page);
    // The 1 : 100 : 1 stretches around a column of at most 760 centre it in wide windows.
    m_column->setMaximumWidth(760);
    // The filter lets a press on the column close the folder panel (see eventFilter).
    m_column->installEventFilter(this);
    pageLayout->addWidget(m_column, 100);
    pageLayout->addStretch(1);

    auto *column = new QVBoxLayout(m_column);
    column->setSpacing(0);
    // Its height is set in resizeEvent from welcome::topSpace.
    m_topSpace = new QWidget(m_column);
    column->addWidget(m_topSpace);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addStretch(1);
    heading->addWidget(new BrandIcon(30, m_column));
    m_heading = new PlainLabel(L("今天想做些什么？"), m_column);
    m_heading->setWordWrap(true);
    heading->addWidget(m_heading);
    heading->addStretch(1);
    column->addLayout(heading);
    column->addSpacing(28);

    // The start under way: its bubble, with retry, withdraw and the send
    // records, until its conversation is there.
    m_startingBox = new QWidget(m_column);
    m_startingBox->setObjectName(QStringLiteral("welcomeStarting"));
    auto *starting = new QVBoxLayout(m_startingBox);
    starting->setContentsMargins(0, 0, 0, 16);
    starting->setSpacing(5);
    // Delivered, the bubble has no line of its own; the screen says what it
    // still waits for.
    m_syncing = new QWidget(m_startingBox);
    m_syncing->setObjectName(QStringLiteral("pendingSyncing"));
    auto *syncing = new QHBoxLayout(m_syncing);
    syncing->setContentsMargins(0, 0, 0, 0);
    syncing->setSpacing(6);
    syncing->addStretch(1);
    syncing->addWidget(new PendingDotsView(m_syncing), 0, Qt::AlignVCenter);
    auto *syncingText =
        inkLabel(FriendlyError::sentAndSyncing(), fonts::textRoleFont(TextRole::Kind::metadata), &Ink::muted,
                 m_syncing, {.namedByText = true});
    syncing->addWidget(syncingText);
    starting->addWidget(m_syncing);
    // Hidden until refreshStarting finds a start under way.
    m_startingBox->hide();
    column->addWidget(m_startingBox);

    // Composer card.
    m_card = new ComposerCard(m_column);
    m_card->setObjectName(QStringLiteral("welcomeComposer"));
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(16, 16, 16, 16);
    card->setSpacing(16);
    // The composer's own draft box: Return submits, Shift+Return breaks the
    // line, pasted or dropped pictures become attachments of the message.
    PasteDraft::Options options;
    options.fewestLines = 2;
    options.mostLines = 8;
    options.pointSize = 15.5;
    options.identifier = QStringLiteral("desktopPrompt");
    options.submit = [this] { submit(); };
    m_draftBox = new PasteDraft(*m_draft, std::move(options), m_card);
    card->addWidget(m_draftBox);
    // Any change of the draft's text, attachments, loading or error runs refresh;
    // attachmentsChanged also runs placePicker, connected after it.
    for (auto signal : {&DraftState::textChanged, &DraftState::attachmentsChanged,
                        &DraftState::loadingChanged, &DraftState::errorChanged})
        connect(m_draft, signal, this, &WelcomeView::refresh);
    connect(m_draft, &DraftState::attachmentsChanged, this, &WelcomeView::placePicker);
    m_pickerRow = new QHBoxLayout;
    m_pickerRow->setContentsMargins(0, 0, 0, 0);
    card->addLayout(m_pickerRow);
    m_controlsRow = new QHBoxLayout;
    m_controlsRow->setSpacing(8);
    m_attachments = new AttachmentPicker(*m_draft, m_card);
    // The conversation screen's own model controls: what they show is what
    // the workspace remembers for this host and account, which is what the
    // first message of the start carries.
    m_modelControls = new ModelControls(m_workspace, modelInputs(), m_modelLists, m_card);
    m_modelControls->setObjectName(QStringLiteral("welcomeModelControls"));
    m_controlsRow->addWidget(m_modelControls, 0, Qt::AlignVCenter);
    m_controlsRow->addStretch(1);
    m_send = new SendButton(m_card);
    // Ctrl+Return clicks the button, which still goes through submit and its canSend check.
    m_send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(m_send, &QAbstractButton::clicked, this, &WelcomeView::submit);
    m_controlsRow->addWidget(m_send);
    card->addLayout(m_controlsRow);
    // A new draft has no attachments yet, so the picker starts in the controls row.
    placePicker();
    column->addWidget(m_card);

    // Folder row.
    auto *folders = new QHBoxLayout;
    folders->setContentsMargins(6, 10, 6, 0);
    folders->setSpacing(4);
    m_hostChip = new Chip(m_host.hostLabel(), QStringLiteral("laptopcomputer"), false, false, m_column);
    m_hostChip->setObjectName(QStringLiteral("hostChip"));
    setPlainToolTip(m_hostChip, L("对话在这台主机上运行"));
    m_hostChip->setAccessibleName(m_host.hostLabel());
    // The chip opens the host menu (connect another host, this computer,
    // the accounts), so that it is a chooser for the keyboard as well.
    connect(m_hostChip, &QAbstractButton::clicked, this, &WelcomeView::openHostMenu);
    folders->addWidget(m_hostChip);
    // The chip shows as active when a directory is already chosen.
    m_folderChip = new Chip(welcome::folderChipTitle(m_window.directory()), QStringLiteral("folder"),
                            !m_window.directory().isEmpty(), true, m_column);
    m_folderChip->setObjectName(QStringLiteral("folderChip"));
    m_folderChip->setMaximumWidth(280);
    // The chip toggles the folder panel open and closed.
    connect(m_folderChip, &QAbstractButton::clicked, this, [this] { setChoosingFolder(!choosingFolder()); });
    folders->addWidget(m_folderChip);
    folders->addStretch(1);
    column->addLayout(folders);

    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), m_column);
    m_errorLine->setObjectName(QStringLiteral("welcomeError"));
    column->addSpacing(9);
    column->addWidget(m_errorLine);

    m_recent = new QWidget(m_column);
    auto *recent = new QVBoxLayout(m_recent);
    recent->setContentsMargins(0, 32, 0, 0);
    recent->setSpacing(8);
    auto *recentTitle = new PlainLabel(L("最近会话"), m_recent);
    recentTitle->setObjectName(QStringLiteral("recentTitle"));
    recentTitle->setContentsMargins(10, 0, 10, 0);
    recent->addWidget(recentTitle);
    m_recentList = new QVBoxLayout;
    m_recentList->setSpacing(2);
    recent->addLayout(m_recentList);
    column->addWidget(m_recent);
    column->addSpacing(40);
    column->addStretch(1);

    // Sessions rebuild the recent list; workspace info, book and model selections, and a change of
    // look redraw the rest.
    connect(&m_workspace, &Workspace::sessionsChanged, this, &WelcomeView::refreshRecent);
    for (auto signal : {&Workspace::infoChanged, &Workspace::bookChanged, &Workspace::modelSelectionsChanged})
        connect(&m_workspace, signal, this, &WelcomeView::refresh);
    connect(&Look::shared(), &Look::changed, this, &WelcomeView::refresh);

    // Order matters: the recent list and controls are filled first, then a returned draft is taken
    // back, then the start under way is shown; the outbox is followed at once if the window
    // already follows it.
    refreshRecent();
    refresh();
    takeReturned();
    refreshStarting();
    if (m_window.outboxAttached())
        attachOutbox();
}

void WelcomeView::attachOutbox()
{
    // Runs only once per screen.
    if (m_followsOutbox)
        return;
    m_followsOutbox = true;
    // The window is asked to adopt its start before refreshStarting reads starting().
    restoreStarting();
    refreshStarting();
}

WelcomeView::~WelcomeView()
{
    // Copies picked for a message that was never sent go with the screen
    // (the window around it may already be going: nothing is redrawn).
    for (const DraftAttachment &file : m_draft->attachments())
        DraftAttachmentFiles::remove(file);
}

ImagePasteTextView *WelcomeView::prompt() const
{
    return m_draftBox->editor();
}

const std::optional<QString> &WelcomeView::error() const
{
    return m_draft->error();
}

std::optional<OutboxSender::Item> WelcomeView::starting() const
{
    // Without a starting callback the screen shows no start under way.
    return m_window.starting ? m_window.starting() : std::nullopt;
}

PendingBubbleView *WelcomeView::pendingBubble() const
{
    return m_bubble.data();
}

bool WelcomeView::holdsDraft() const
{
    // Whitespace-only text with no files and no loading does not count as a draft.
    return !m_draft->text().trimmed().isEmpty() || !m_draft->attachments().isEmpty() || m_draft->loading();
}

bool WelcomeView::canSend() const
{
    // While a start is under way its bubble above says why nothing more can go.
    const bool busy = starting().has_value();
    // A start under way, a loading draft and the text and file count all go to the workspace,
    // which decides.
    return m_workspace.canCompose(busy, m_draft->loading(), m_draft->text(),
                                  int(m_draft->attachments().size()));
}

void WelcomeView::submit()
{
    switch (welcome::submit(canSend(), m_window.directory())) {
    case welcome::Submit::nothing:
        return;
    case welcome::Submit::browse:
        browse();
        return;
    case welcome::Submit::send:
        send();
        return;
    }
}

void WelcomeView::browse()
{
    const auto groups = m_library.projects();
    // Without a folder browser for this host, the folder panel opens instead.
    if (const WindowScreens::FolderBrowser &browser = m_folderBrowser) {
        // The browser's callback may run after the screen is gone, so it checks the QPointer
        // before touching it.
        QPointer<WelcomeView> self(this);
        browser(this, m_host, welcome::browserRecent(groups), m_window.directory(),
                m_window.directory().isEmpty(), [self](QString path) {
                    if (!self)
                        return;
                    self->m_window.setDirectory(path);
                    self->m_draftBox->setFocus();
                });
        return;
    }
    setChoosingFolder(true);
}

void WelcomeView::openHostMenu()
{
    // Without a filler from the window the chip opens nothing.
    if (!m_window.fillHostMenu)
        return;
    auto *menu = new QMenu(this);
    // Each open builds a new menu that deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("welcomeHostMenu"));
    menu->setAccessibleName(m_host.hostLabel());
    m_window.fillHostMenu(menu);
    popupmenus::open(menu, m_hostChip, popupmenus::Side::below, QPoint(0, 4));
    // Opened from the keyboard, the arrows start at the first choice.
    if (m_hostChip->hasFocus())
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && action->isEnabled()) {
                // The first enabled choice that is not a separator becomes active.
                menu->setActiveAction(action);
                break;
            }
}

void WelcomeView::send()
{
    // Returns with the draft untouched when nothing can be sent or when welcome::sendsTo rejects
    // the directory.
    if (!canSend())
        return;
    const QString directory = m_window.directory();
    if (!welcome::sendsTo(directory))
        return;
    const QString message = m_draft->text();
    // The files go with the message: the outbox keeps them until the host
    // has them, and a refused start hands them back.
    const QList<DraftAttachment> files = m_draft->attachments();
    // The draft is cleared before the start begins; if it fails, onStartFailed gets the message,
    // the error text and the files as a ReturnedDraft, from copies captured here.
    m_draft->setText(QString());
    m_draft->setAttachments({});
    m_draft->setError(std::nullopt);
    // The window follows the outbox before the conversation begins.
    m_window.attachOutbox();
    QPointer<WelcomeView> self(this);
    const std::optional<QString> startingID =
        ConversationStarts(m_workspace, m_outbox)
            .beginConversation(m_host, directory, message, files,
                               [failed = m_window.onStartFailed, message, files](const QString &text) {
                                   failed(ReturnedDraft{message, text, files});
                               });
    // If the screen was destroyed during beginConversation, nothing more is touched.
    if (!self)
        return;
    const auto item = returneddraft::item(m_outbox, startingID);
    // A start with no session yet gets a placeholder conversation built from the item (its draft
    // text if any, otherwise its text), the staged directory, the account's engine and the chosen
    // directory.
    if (item && !item->session) {
        const auto account = m_workspace.account();
        const std::optional<QString> staged = item->entry ? item->entry->directory() : std::nullopt;
        const Conversation placeholder = Conversation::starting(
            item->id, item->account, item->draftText.isEmpty() ? item->text : item->draftText, staged,
            account ? account->engine : std::nullopt, directory);
        m_window.onWelcomeStart(placeholder);
        return;
    }
    // Otherwise only the controls are refreshed.
    refresh();
}

void WelcomeView::takeReturned()
{
    auto draft = m_window.takeReturnedDraft();
    if (!draft)
        return;
    // The returned text replaces the prompt, its files are added to any attached, and its error is
    // shown.
    m_draft->setText(draft->text);
    if (!draft->files.isEmpty())
        m_draft->setAttachments(m_draft->attachments() + draft->files);
    m_draft->setError(draft->error);
    m_draftBox->setFocus();
    refresh();
}

void WelcomeView::restoreStarting()
{
    if (m_window.adoptStart)
        m_window.adoptStart();
}

void WelcomeView::startChanged()
{
    refreshStarting();
}

void WelcomeView::refreshStarting()
{
    const auto item = starting();
    // The bubble is dropped when no start remains or a different start took its place; the same
    // start is updated in place below.
    if (m_bubble && (!item || m_bubble->item().id != item->id)) {
        delete m_bubble;
        m_bubble = nullptr;
    }
    if (item && m_bubble) {
        m_bubble->setItem(*item);
    } else if (item) {
        PendingBubbleView::Actions actions;
        QPointer<WelcomeView> self(this);
        actions.showRecords = m_window.showRecords;
        OutboxSender *outbox = &m_outbox;
        // Retry and withdraw capture the outbox, not the screen, so they still work after the
        // screen is gone.
        actions.retry = [outbox](const QString &id) { outbox->retry(id); };
        actions.withdraw = [outbox](QString id) { return outbox->withdraw(std::move(id)); };
        // Taken back after the screen went (the person moved on), the
        // message waits for the next welcome screen of the window.
        actions.restore = [self, keep = m_window.keepDraft](const OutboxSender::Withdrawn &withdrawn) {
            if (self)
                self->restoreWithdrawn(withdrawn);
            else if (keep)
                keep(ReturnedDraft{withdrawn.text, std::nullopt, withdrawn.files});
            else
                returneddraft::discard(ReturnedDraft{withdrawn.text, std::nullopt, withdrawn.files});
        };
        m_bubble = new PendingBubbleView(*item, std::move(actions), m_startingBox);
        m_bubble->setObjectName(QStringLiteral("pending-") + item->id);
        // Inserted at index 0, the bubble sits above the syncing line.
        static_cast<QVBoxLayout *>(m_startingBox->layout())->insertWidget(0, m_bubble);
    }
    m_syncing->setVisible(item && item->phase.kind == OutboxSender::Phase::Kind::delivered);
    m_startingBox->setVisible(item.has_value());
    // canSend depends on the start under way, so the controls are refreshed too.
    refresh();
}

void WelcomeView::restoreWithdrawn(const OutboxSender::Withdrawn &withdrawn)
{
    // The text replaces the prompt and the files join those attached; the
    // error line and the keyboard stay where they are.
    m_draft->setText(withdrawn.text);
    if (!withdrawn.files.isEmpty())
        m_draft->setAttachments(m_draft->attachments() + withdrawn.files);
    refreshStarting();
}

void WelcomeView::setChoosingFolder(bool choosing)
{
    // Opening an open panel or closing a closed one does nothing.
    if (choosing == choosingFolder())
        return;
    if (!choosing) {
        // deleteLater rather than delete: this runs from the panel's own callbacks, so the panel
        // must outlive the call.
        m_panel->deleteLater();
        m_panel = nullptr;
        refresh();
        return;
    }
    QList<PickerPanel::Action> actions;
    if (m_folderBrowser) {
        PickerPanel::Action browseAction;
        browseAction.title = L("浏览主机文件夹…");
        browseAction.symbol = QStringLiteral("folder.badge.gearshape");
        QPointer<WelcomeView> self(this);
        // The browse action closes the panel first, then opens the host's folder browser.
        browseAction.run = [self] {
            if (!self)
                return;
            self->setChoosingFolder(false);
            self->browse();
        };
        actions.append(browseAction);
    }
    const QString directory = m_window.directory();
    QPointer<WelcomeView> self(this);
    m_panel = new PickerPanel(
        L("搜索文件夹…"), L("最近"), welcome::folderItems(m_library.projects()),
        directory.isEmpty() ? std::nullopt : std::optional<QString>(directory), actions,
        [self](PickerItem item) {
            if (!self)
                return;
            self->m_window.setDirectory(item.id);
            self->setChoosingFolder(false);
            self->m_draftBox->setFocus();
        },
        [self] {
            if (self)
                self->setChoosingFolder(false);
        },
        this);
    m_panel->setObjectName(QStringLiteral("folderPanel"));
    const QSize hint = m_panel->sizeHint();
    const QPoint chip = m_folderChip->mapTo(this, QPoint(0, 0));
    // At least 340 wide, and no taller than the space above the chip less 16 (but at least 160).
    // With the chip at y 300 and a hint 400 high, the height is 284 and y = max(300 - 8 - 284, 8)
    // = 8.
    const int width = std::max(hint.width(), 340);
    const int height = std::min(hint.height(), std::max(chip.y() - 16, 160));
    m_panel->setGeometry(chip.x(), std::max(chip.y() - 8 - height, 8), width, height);
    m_panel->show();
    m_panel->raise();
    refresh();
}

void WelcomeView::refresh()
{
    Workspace &workspace = m_workspace;
    const auto account = workspace.account();
    const auto model = workspace.modelSelection() ? workspace.modelSelection()->model : std::nullopt;
    // The placeholder is also the message field's accessible name.
    m_draftBox->setPlaceholder(
        welcome::placeholder(account ? std::optional<QString>(account->agentName(model)) : std::nullopt));
    // The controls follow the account the workspace talks to on this host.
    if (const ModelControlsInputs inputs = modelInputs(); inputs != m_modelControls->model().inputs())
        m_modelControls->model().setInputs(inputs);
    // Fonts and colours are set here rather than once because refresh also runs on Look::changed.
    m_heading->setFont(fonts::styledFont(32, FontWeight::regular, FontDesign::serif));
    paint::setTextColor(m_heading, ink(&Ink::text));
    m_send->setEnabled(canSend());
    setPlainToolTip(m_send, welcome::sendTooltip(m_window.directory()));
    m_send->update();
    const QString directory = m_window.directory();
    m_folderChip->setText(welcome::folderChipTitle(directory));
    setPlainToolTip(m_folderChip, directory.isEmpty() ? L("选择工作目录") : directory);
    // Active while the panel is open or a directory is chosen.
    m_folderChip->setActive(choosingFolder() || !directory.isEmpty());
    m_folderChip->updateGeometry();
    const std::optional<QString> &error = m_draft->error();
    m_errorLine->setVisible(error.has_value());
    if (error)
        m_errorLine->setMessage(*error);
    // The recent title is found by its object name so it follows the look as well.
    if (auto *title = m_recent->findChild<QLabel *>(QStringLiteral("recentTitle"))) {
        title->setFont(fonts::styledFont(12, FontWeight::medium));
        paint::setTextColor(title, ink(&Ink::muted));
    }
    update();
}

ModelControlsInputs WelcomeView::modelInputs() const
{
    ModelControlsInputs inputs;
    inputs.host = m_host;
    const auto account = m_workspace.account();
    inputs.account = account ? account->id : QString();
    return inputs;
}

void WelcomeView::placePicker()
{
    // Without attachments the picker is the first of the controls; with
    // them its chips take a row of their own above the controls.
    const bool attached = !m_draft->attachments().isEmpty();
    // The picker is taken out of both rows before it goes into one, so it is never in two layouts
    // at once.
    m_pickerRow->removeWidget(m_attachments);
    m_controlsRow->removeWidget(m_attachments);
    if (attached)
        m_pickerRow->addWidget(m_attachments);
    else
        m_controlsRow->insertWidget(0, m_attachments, 0, Qt::AlignVCenter);
    // In its own row it takes the full width; among the controls it keeps its preferred size.
    m_attachments->setSizePolicy(attached ? QSizePolicy::Expanding : QSizePolicy::Preferred,
                                 QSizePolicy::Fixed);
}

void WelcomeView::refreshRecent()
{
    // Every old card is deleted along with its layout item before the list is rebuilt.
    while (QLayoutItem *item = m_recentList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto recent = welcome::recent(m_workspace.sessions());
    // The section is hidden when welcome::recent returns nothing.
    m_recent->setVisible(!recent.isEmpty());
    for (const Conversation &conversation : recent) {
        auto *card = new RecentCard(conversation, m_recent);
        connect(card, &QAbstractButton::clicked, this,
                [select = m_window.select, conversation] { select(conversation, true); });
        m_recentList->addWidget(card);
    }
}

void WelcomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The side padding follows the width, and the space above the heading follows the height.
    const double padding = welcome::horizontalPadding(width());
    m_column->setContentsMargins(int(padding), 0, int(padding), 0);
    m_topSpace->setFixedHeight(int(welcome::topSpace(height())));
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::page));
}

void WelcomeView::keyPressEvent(QKeyEvent *event)
{
    // The open folder panel is a menu: the arrows move between its search
    // field, its folders and its actions.
    QWidget *focus = QApplication::focusWidget();
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    // The arrows move focus only while it is inside the panel; at either end focus stays put, and
    // the key is accepted either way so it goes no further.
    if (arrow && m_panel && focus && m_panel->isAncestorOf(focus)) {
        const QList<QWidget *> stops = keyboardchain::stops(m_panel);
        const qsizetype at = stops.indexOf(focus);
        // With 3 stops and focus on index 2, Down gives 3, which is out of range, so focus stays.
        const qsizetype to = at + (event->key() == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && to >= 0 && to < stops.size())
            stops[to]->setFocus(Qt::TabFocusReason);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool WelcomeView::eventFilter(QObject *watched, QEvent *event)
{
    // A click outside the open folder panel closes it.
    if (watched == m_column && event->type() == QEvent::MouseButtonPress && choosingFolder())
        setChoosingFolder(false);
    // The press still goes on to the column after the panel closes.
    return QWidget::eventFilter(watched, event);
}
