/*
 * A sheet for starting a conversation: a folder button, a first-message box with model controls
 * and an attachment picker, a footnote, an error line, and cancel and send buttons. Changes to the
 * text, the attachments, the folder or the model selection each make a fresh request id, so
 * sending unchanged content again reuses the same id. submit checks canSubmit and the folder. send
 * then marks the sheet busy, starts the conversation through startOn, and on success clears the
 * attachments, deletes their copies and calls onStart. While busy, the sheet refuses both reject
 * and window close; a sheet dismissed without a start deletes its attachment copies.
 */
#include "compose/ComposeView.h"

#include "compose/AttachmentPicker.h"
#include "compose/FolderPicker.h"
#include "compose/ModelControls.h"
#include "compose/PasteDraft.h"
#include "compose/core/DraftState.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "outbox/OutboxSender.h"
#include "platform/CancellationError.h"
#include "storage/DraftAttachmentFiles.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "workspace/ComposerMemory.h"
#include "workspace/ConversationStarts.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace composeview {
// Keeps the distinct working folders in session order, taking the first occurrence and skipping
// sessions without one. For example, cwds /a, none, /b, /a give [/a, /b].
QStringList recentFolders(const QList<Conversation> &sessions)
{
    QStringList folders;
    QSet<QString> seen;
    for (const Conversation &session : sessions) {
        if (!session.cwd || seen.contains(*session.cwd))
            continue;
        seen.insert(*session.cwd);
        folders.append(*session.cwd);
    }
    return folders;
}

QString agentName(const std::optional<Account> &account, const std::optional<ModelSelection> &selection)
{
    // Without an account the name is "AI"; with one, the account names the agent for the selected
    // model, or for no model when there is no selection.
    if (!account)
        return QStringLiteral("AI");
    return account->agentName(selection ? selection->model : std::nullopt);
}

bool usableFolder(const QString &cwd)
{
    // Only a path beginning with '/' counts, so an empty folder fails and submit opens the chooser
    // instead.
    return cwd.startsWith(u'/');
}
} // namespace composeview

namespace {
QLabel *sectionHeader(QWidget *parent)
{
    auto *label = new PlainLabel(parent);
    label->setFont(fonts::textRoleFont(TextRole::Kind::section));
    return label;
}
// A start on a workspace and an outbox both held weakly: one that is gone
// by the time the start runs cancels it.
QCoro::Task<Conversation> startOn(QPointer<Workspace> workspace, QPointer<OutboxSender> outbox,
                                  SavedHost host, QString directory, QString message,
                                  QList<DraftAttachment> files, QUuid request)
{
    // A missing workspace or outbox throws before any work is done; the exception surfaces at the
    // co_await in send, which shows it as a failure.
    if (!workspace || !outbox)
        throw CancellationError();
    ConversationStarts starts(*workspace, *outbox);
    co_return co_await starts.startConversation(std::move(host), std::move(directory), std::move(message),
                                                std::move(files), request);
}
} // namespace

ComposeView::ComposeView(Workspace &workspace, OutboxSender &outbox, ModelListMemory &modelLists,
                         SavedHost host, std::optional<QString> directory,
                         std::function<void(const Conversation &)> onStart, QWidget *parent)
    : KitSheet(L("新对话"), std::nullopt, QStringLiteral("square.and.pencil"), 540, false, parent),
      m_workspace(&workspace), m_outbox(&outbox), m_relay(workspace.relay()), m_host(std::move(host)),
      m_onStart(std::move(onStart)), m_cwd(directory.value_or(QString())), m_draft(new DraftState(this))
{
    setObjectName(QStringLiteral("composeView"));
    hapticScope(this, QStringLiteral("compose"));

    m_folderHeader = sectionHeader(this);
    fields()->addWidget(m_folderHeader);
    m_folder = new QPushButton(this);
    m_folder->setObjectName(QStringLiteral("workspacePicker"));
    m_folder->setCursor(Qt::PointingHandCursor);
    connect(m_folder, &QPushButton::clicked, this, &ComposeView::chooseDirectory);
    fields()->addWidget(m_folder);

    m_messageHeader = sectionHeader(this);
    fields()->addWidget(m_messageHeader);
    auto *message = new GroupBox(this);
    message->setObjectName(QStringLiteral("firstMessageGroup"));
    message->contentLayout()->setContentsMargins(12, 10, 12, 10);
    message->contentLayout()->setSpacing(10);
    PasteDraft::Options options;
    options.fewestLines = 3;
    options.mostLines = 9;
    options.identifier = QStringLiteral("firstMessage");
    options.submit = [this] { submit(); };
    m_box = new PasteDraft(*m_draft, options, message);
    message->contentLayout()->addWidget(m_box);
    const auto account = workspace.account();
    ModelControlsInputs controls;
    controls.host = m_host;
    // Without an account the controls get an empty account id.
    controls.account = account ? account->id : QString();
    auto *modelControls = new ModelControls(workspace, controls, modelLists, message);
    modelControls->setObjectName(QStringLiteral("composeModelControls"));
    m_controls = modelControls;
    message->contentLayout()->addWidget(m_controls);
    m_picker = new AttachmentPicker(*m_draft, message);
    message->contentLayout()->addWidget(m_picker);
    fields()->addWidget(message);

    m_footnote = new PlainLabel(this);
    m_footnote->setObjectName(QStringLiteral("composeFootnote"));
    m_footnote->setWordWrap(true);
    fields()->addWidget(m_footnote);
    m_error = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_error->setObjectName(QStringLiteral("composeError"));
    fields()->addWidget(m_error);

    m_cancel = new KitButton(QString(), ButtonRole::secondary, false, false, this);
    m_cancel->setObjectName(QStringLiteral("cancelConversation"));
    connect(m_cancel, &QAbstractButton::clicked, this, &ComposeView::reject);
    addAction(m_cancel);
    m_send = new KitButton(QString(), ButtonRole::primary, false, false, this);
    m_send->setObjectName(QStringLiteral("startConversation"));
    connect(m_send, &QAbstractButton::clicked, this, &ComposeView::submit);
    addAction(m_send);

    // Any change of what would be sent makes it a new request.
    connect(m_draft, &DraftState::textChanged, this, [this] {
        renewRequest();
        apply();
    });
    QObject::connect(m_draft, &DraftState::attachmentsChanged, this, [this] {
        renewRequest();
        apply();
    });
    connect(m_draft, &DraftState::loadingChanged, this, &ComposeView::apply);
    connect(m_draft, &DraftState::errorChanged, this, &ComposeView::apply);
    // A new model selection changes what would be sent, so it renews the request as well as
    // refreshing.
    connect(&workspace.composerMemory(), &ComposerMemory::modelSelectionsChanged, this, [this] {
        renewRequest();
        refresh();
    });
    // Book and info changes only redraw; they keep the request id.
    for (auto signal : {&Workspace::bookChanged, &Workspace::infoChanged})
        connect(&workspace, signal, this, [this] { refresh(); });
    refresh();
}

ComposeView::~ComposeView()
{
    *m_alive = false;
}

FolderPicker *ComposeView::folderBrowser() const
{
    return m_browser;
}

void ComposeView::setCwd(const QString &cwd)
{
    // Setting the same folder again keeps the current request id.
    if (cwd == m_cwd)
        return;
    m_cwd = cwd;
    renewRequest();
    apply();
}

void ComposeView::renewRequest()
{
    m_requestID = QUuid::createUuid();
}

bool ComposeView::canSubmit() const
{
    // The workspace decides from busy, loading, text and attachment count; with the workspace
    // gone, nothing can be sent.
    return m_workspace && m_workspace->canCompose(m_busy, m_draft->loading(), m_draft->text(),
                                                  int(m_draft->attachments().size()));
}

void ComposeView::refresh()
{
    KitSheet::refresh();
    // The base refresh may run when there is no draft, and apply would read it.
    if (!m_draft)
        return;
    apply();
}

// Rebuilds every text, colour and enabled state on each call. Send follows canSubmit, and every
// editable part locks while busy.
void ComposeView::apply()
{
    const Look &look = Look::shared();
    setWindowTitle(L("新对话"));
    const QString agent = m_workspace
                              ? composeview::agentName(m_workspace->account(), m_workspace->modelSelection())
                              : composeview::agentName(std::nullopt, std::nullopt);
    m_folderHeader->setText(L("工作目录"));
    paint::setTextColor(m_folderHeader, look.color(&Ink::muted));
    m_messageHeader->setText(L("第一条消息"));
    paint::setTextColor(m_messageHeader, look.color(&Ink::muted));
    m_folder->setText(m_cwd.isEmpty() ? L("选择工作目录") : m_cwd);
    m_folder->setAccessibleName(m_folder->text());
    m_folder->setIcon(Symbols::icon(QStringLiteral("folder"), look.color(&Ink::muted), 16));
    m_folder->setFont(fonts::styledFont(TextStyle::body));
    m_folder->setStyleSheet(
        QStringLiteral(
            "QPushButton { text-align: left; padding: 8px 11px; border: 1px solid %1; border-radius: 9px; "
            "background: %2; color: %3; }"
            "QPushButton:focus { border-color: %4; }")
            .arg(look.color(&Ink::line).name(QColor::HexArgb),
                 look.color(&Ink::composer).name(QColor::HexArgb),
                 look.color(m_cwd.isEmpty() ? &Ink::muted : &Ink::text).name(QColor::HexArgb),
                 look.color(&Ink::muted).name(QColor::HexArgb)));
    m_box->setPlaceholder(L("让 {0} 做些什么…", agent));
    m_footnote->setText(L("{0} 可以编辑项目文件，需要确认的操作会在对话中请求审批。", agent));
    m_footnote->setFont(fonts::styledFont(TextStyle::footnote));
    paint::setTextColor(m_footnote, look.color(&Ink::muted));
    const auto error = m_draft->error();
    m_error->setVisible(error.has_value());
    if (error)
        m_error->setMessage(*error);
    m_cancel->setText(L("取消"));
    m_send->setText(m_busy ? L("发送中") : L("发送"));
    m_send->setAccessibleName(m_send->text());
    m_cancel->setEnabled(!m_busy);
    m_send->setEnabled(canSubmit());
    m_folder->setEnabled(!m_busy);
    m_box->setEnabled(!m_busy);
    if (m_controls)
        m_controls->setEnabled(!m_busy);
    m_picker->setEnabled(!m_busy);
}

void ComposeView::setBusy(bool busy)
{
    // An unchanged value neither reapplies nor emits busyChanged; a change emits only after apply
    // has updated the controls.
    if (busy == m_busy)
        return;
    m_busy = busy;
    apply();
    emit busyChanged();
}

void ComposeView::chooseDirectory()
{
    // Only one browser opens at a time, and none while a start runs.
    if (m_busy || m_browser)
        return;
    QPointer<ComposeView> self(this);
    m_browser = new FolderPicker(
        m_host, m_relay,
        composeview::recentFolders(m_workspace ? m_workspace->sessionLists().sessions()
                                               : QList<Conversation>()),
        m_cwd, false,
        [self](QString path) {
            if (self)
                self->setCwd(path);
        },
        this);
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    m_browser->open();
}

void ComposeView::submit()
{
    if (!canSubmit())
        return;
    // Without a usable folder, sending opens the chooser instead; the user must press send again
    // after choosing.
    if (!composeview::usableFolder(m_cwd)) {
        chooseDirectory();
        return;
    }
    send();
}

QCoro::Task<> ComposeView::send()
{
    // The checks are repeated because send can be reached by itself. Text, folder, files and
    // request id are copied before the first suspension, so edits made during the start do not
    // change what is sent.
    if (!canSubmit() || !composeview::usableFolder(m_cwd))
        co_return;
    const QString message = m_draft->text();
    const QString cwd = m_cwd;
    const QList<DraftAttachment> files = m_draft->attachments();
    const QUuid request = m_requestID;
    const HapticOperation operation(QString(), true);
    setBusy(true);
    m_draft->setError(std::nullopt);
    QPointer<ComposeView> self(this);
    std::exception_ptr failure;
    std::optional<Conversation> started;
    try {
        QCoro::Task<Conversation> starting =
            startOn(m_workspace, m_outbox, m_host, cwd, message, files, request);
        started = co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // The sheet went away meanwhile; the host has the files already
        // when it started, and the copies go with the sheet otherwise.
        if (started)
            for (const DraftAttachment &file : files)
                DraftAttachmentFiles::remove(file);
        co_return;
    }
    // On failure the error is shown and busy ends. The request id is kept, so a retry with the
    // same content carries the same id.
    if (failure) {
        m_draft->setError(failureDescription(failure));
        operation.fail(failure);
        setBusy(false);
        co_return;
    }
    // Marks the sheet as started so reject keeps the copies. The attachments are cleared before
    // their files are removed.
    m_started = true;
    m_draft->setAttachments({});
    for (const DraftAttachment &file : files)
        DraftAttachmentFiles::remove(file);
    if (m_onStart)
        m_onStart(*started);
    // onStart may close or delete the sheet, so busy is cleared only if the sheet still exists.
    if (self)
        setBusy(false);
}

void ComposeView::reject()
{
    // While the start runs the sheet stays: nothing may close it.
    if (m_busy)
        return;
    // Copies picked for a message that is not sent go with the sheet.
    if (!m_started) {
        // The list is taken and cleared in the draft before the files are removed, so the draft
        // never lists deleted copies.
        const QList<DraftAttachment> files = m_draft->attachments();
        m_draft->setAttachments({});
        for (const DraftAttachment &file : files)
            DraftAttachmentFiles::remove(file);
    }
    KitSheet::reject();
}

// Applies the same busy rule as reject to window close requests, ignoring them while a start runs.
void ComposeView::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    KitSheet::closeEvent(event);
}
