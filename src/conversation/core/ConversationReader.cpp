/*
 * Turns the reader's links, selections and export requests into changes of the conversation
 * screen's state, and fetches the bytes of previewed files. openResource sorts a link into system,
 * ignored or preview, and a preview becomes the state's resource. loadResourceData reads from disk
 * on a worker thread when the file is local to the conversation's folder; otherwise, or when that
 * read fails, it asks the host's files endpoint. readerActions builds its callback set on the
 * first call and returns the same set afterwards. Each callback holds only a QPointer and stops
 * early once this object is gone.
 */
#include "conversation/core/ConversationReader.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationCardRules.h"
#include "conversation/core/ConversationHandoffActions.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "diagnostics/FeatureLedger.h"
#include "model/ReadingResource.h"
#include "outbox/HapticOperation.h"
#include "platform/Haptics.h"
#include "rounds/core/ConversationScrollController.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

ConversationReader::ConversationReader(ConversationSync &sync,
                                       std::function<void(const QUrl &)> openWithSystem,
                                       ReaderActions::Opener opener, ConversationHandoffActions &handoff,
                                       QObject *parent)
    : QObject(parent), m_sync(sync), m_openWithSystem(std::move(openWithSystem)), m_opener(std::move(opener)),
      m_handoff(handoff)
{}

void ConversationReader::openResource(const QString &link)
{
    ConversationScreenState &s = m_sync.state();
    switch (readerlinks::opening(link)) {
    case readerlinks::Opening::system:
        m_openWithSystem(QUrl(link));
        return;
    case readerlinks::Opening::ignored:
        return;
    case readerlinks::Opening::preview:
        break;
    }
    // Counted only for links that open a preview, never for system or ignored ones.
    FeatureLedger::shared().increment(QStringLiteral("file_previewed"), 1);
    // The transcript is marked as scrolled away before the sheet appears, as the other reader
    // actions do when they put something over it.
    s.scrollController().userScrolledAway();
    // No folder is given here. loadResourceData pairs the link with the conversation's cwd when
    // the bytes are fetched.
    s.setResource(ReadingResource(link, std::nullopt));
}

QCoro::Task<std::optional<QByteArray>> ConversationReader::loadResourceData(QString path)
{
    // State is read before any suspension. Both the disk read and the host request use the path of
    // a resource built with the conversation's cwd.
    const ConversationScreenState &s = m_sync.state();
    const Conversation session = s.session();
    const HostClient client = s.client();
    const ReadingResource resource(path, session.cwd);
    // Only a file of the conversation's own folder on this computer is read
    // from disk; anything else (another host, a path outside the folder or
    // through a link out of it) goes through the host, which confines it.
    if (const std::optional<QString> local =
            readerlinks::localPath(client.usesLocalFiles(), session.cwd, resource.path)) {
        // Named, not a temporary of the co_await expression: this compiler
        // destroys such temporaries once too often, and the captured path
        // with them.
        auto read = [file = *local]() {
            QFile reader(file);
            if (!reader.open(QIODevice::ReadOnly))
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(reader.readAll());
        };
        // The read runs on the thread pool, so a large file does not block the main thread while
        // it is awaited.
        QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(std::move(read));
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        // Only a successful local read returns here; a failed one falls through to the host.
        if (bytes)
            co_return bytes;
    }
    HostClient::Options options;
    options.query = {{QStringLiteral("account"), session.accountId},
                     {QStringLiteral("session"), session.id},
                     {QStringLiteral("path"), resource.path},
                     {QStringLiteral("download"), QStringLiteral("1")}};
    try {
        const QStringList files{QStringLiteral("files")};
        const HostReply reply = co_await client.request(files, options);
        // Any status other than 200, and any exception from the request, becomes no data. The
        // caller cannot tell these cases apart.
        if (reply.status != 200)
            co_return std::nullopt;
        co_return reply.body;
    } catch (...) {
        co_return std::nullopt;
    }
}

const ReaderActions &ConversationReader::readerActions()
{
    // Built once. Later calls return a reference to the same stored set, so views may keep its
    // callbacks.
    if (m_readerActions)
        return *m_readerActions;
    QPointer<ConversationReader> self(this);
    // Starts from the opener given at construction, and the callbacks below are filled in on top
    // of it.
    ReaderActions actions(m_opener);
    actions.open = [self](const QString &link) {
        if (self)
            self->openResource(link);
    };
    actions.quote = [self](const QString &text) {
        if (!self)
            return;
        ConversationScreenState &s = self->m_sync.state();
        // The quote is stored in the draft, and the composer's request id is invalidated
        // afterwards.
        s.composerStore().setQuotedText(text);
        s.composerStore().invalidateRequestID();
        s.scrollController().userScrolledAway();
        Haptics::play(HapticKind::action);
    };
    actions.expand = [self](const QString &text) {
        if (!self)
            return;
        FeatureLedger::shared().increment(QStringLiteral("reader_expanded"), 1);
        ConversationScreenState &s = self->m_sync.state();
        // setPassage gives the sheet a fresh identity on every call, so expanding the same text
        // twice shows it again.
        s.setPassage(text);
        s.scrollController().userScrolledAway();
        Haptics::play(HapticKind::action);
    };
    actions.exportText = [self](const QString &text) {
        if (!self)
            return;
        ConversationScreenState &s = self->m_sync.state();
        // The feedback is created before the export sheet opens and is held in the state until the
        // export uses it.
        s.exportFeedback = conversationactions::feedback(false);
        s.setExportText(text);
        s.setExporting(true);
        s.scrollController().userScrolledAway();
    };
    actions.exportConversation = [self](const std::optional<QString> &turn) {
        if (!self)
            return;
        // The turn limit is stored before the sheet flag, so the sheet sees it as it opens.
        self->m_sync.state().setHandoffUpToTurnId(turn);
        self->m_sync.state().setShowsHandoffExport(true);
    };
    actions.handoffConversation = [self](const std::optional<QString> &turn) {
        if (!self)
            return;
        self->m_sync.state().setHandoffUpToTurnId(turn);
        self->m_sync.state().setShowsHandoff(true);
    };
    actions.seamlessHandoff = [self](const QString &account, const std::optional<QString> &turn) {
        if (self)
            self->m_handoff.runSeamlessHandoff(account, turn);
    };
    actions.selection = [self](bool active) {
        if (!self)
            return;
        ConversationScrollController &scroll = self->m_sync.state().scrollController();
        // Starting a selection stops following the bottom. Ending one only clears the flag and
        // does not resume following.
        scroll.selectedText = active;
        if (active)
            scroll.userScrolledAway();
    };
    actions.layout = [self] {
        if (!self)
            return;
        ConversationScrollController &scroll = self->m_sync.state().scrollController();
        // A layout change scrolls to the bottom only while following and with no text selected, so
        // a selection stays where it is.
        if (scroll.follow() && !scroll.selectedText)
            scroll.requestFollowBottom();
    };
    actions.reading = [self] {
        if (self)
            self->m_sync.state().scrollController().userScrolledAway();
    };
    actions.loadResourceData = [self](const QString &path,
                                      std::function<void(std::optional<QByteArray>)> done) {
        // With this object gone the caller still gets an answer: no data.
        if (!self) {
            done(std::nullopt);
            return;
        }
        // An immediately invoked coroutine: the callback returns at once, and done is called when
        // the bytes arrive. The task it returns is not kept.
        [](QPointer<ConversationReader> self, QString path,
           std::function<void(std::optional<QByteArray>)> done) -> QCoro::Task<> {
            std::optional<QByteArray> bytes = co_await self->loadResourceData(path);
            done(std::move(bytes));
        }(self, path, std::move(done));
    };
    actions.handoffTargets = [self] {
        // Empty without this object. Otherwise these are the workspace's targets for the current
        // account, or for none when there is no account.
        if (!self)
            return QList<HandoffTarget>{};
        const std::optional<Account> account = self->m_sync.workspace().account();
        return self->m_sync.workspace().handoffTargets(account ? std::optional(account->id) : std::nullopt);
    };
    m_readerActions = std::move(actions);
    return *m_readerActions;
}
