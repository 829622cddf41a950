// Start-up restore, the offline index and host book activation.

#include "diagnostics/PulseFeedbackCoordinator.h"
#include "diagnostics/RequestMetrics.h"
#include "model/ErrorDescription.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "platform/Keychain.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/Workspace.h"
#include "workspace/Completion.h"
#include "workspace/IndexHeadStart.h"
#include "workspace/detail/IndexDecoding.h"
#include "workspace/detail/OfflineIndex.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qcoro/qcorofuture.h>

namespace {
// No digest of the body: the first pass after start decodes its reply once
// more rather than have the start pay for hashing the whole copy.
struct RestoredIndex
{
    SessionIndex index;
    std::optional<QString> revision;
};

std::optional<RestoredIndex> readOfflineIndex(const QString &recordID, const QDateTime &now)
{
    // A record dated in the future counts as young.
    const auto young = [&now](const QDateTime &date) {
        return date.msecsTo(now) < qint64(Workspace::indexMaxAge * 1000);
    };
    if (auto ahead = indexheadstart::take(offlineindex::file(recordID))) {
        if (!young(ahead->date))
            return std::nullopt;
        return RestoredIndex{std::move(ahead->index), std::move(ahead->revision)};
    }
    const auto record = offlineindex::read(recordID);
    if (!record || !young(record->date))
        return std::nullopt;
    try {
        return RestoredIndex{decodeSessionIndex(record->data), record->revision};
    } catch (...) {
        return std::nullopt;
    }
}

void removeProjectScopeKeys()
{
    Defaults &defaults = Defaults::shared();
    for (const QString &key : defaults.keys())
        if (key.startsWith(QStringLiteral("library.projectScope.")))
            defaults.remove(key);
}
} // namespace

void Workspace::selectFetched(const SavedHost &host, HostInfo info)
{
    HostBook book;
    book.hosts = m_book.hosts;
    book.selected = host.id();
    activate(book, std::move(info), false);
}

void Workspace::activate(const HostBook &book, std::optional<HostInfo> info, bool restoring,
                         const std::optional<std::pair<SavedHost, SavedHost>> &edited)
{
    book.save();
    const HostBook old = m_book;
    if (!restoring && m_backup->isAvailable()) {
        try {
            m_backup->recordBook(old, book, false);
        } catch (...) {
        }
        m_backup->flush();
    }
    bumpGeneration();
    ++m_hostVersion;
    // Before the book says it changed: whoever follows the book then knows
    // the entry under its new address as the host it was.
    if (edited)
        emit hostEdited(edited->first, edited->second);

    const auto oldCurrent = old.current();
    const auto newCurrent = book.current();
    const std::optional<QString> oldID = oldCurrent ? std::optional(oldCurrent->id()) : std::nullopt;
    const std::optional<QString> newID = newCurrent ? std::optional(newCurrent->id()) : std::nullopt;
    if (oldID != newID)
        emit selectedHostChanged();

    assign(m_book, book, &Workspace::bookChanged);
    m_infoDate = info ? Clock::shared().now() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    setInfo(std::move(info));

    setSessions({});
    if (!m_lists->archived().isEmpty())
        m_lists->setArchived({});
    if (!m_lists->recentlyDeleted().isEmpty())
        m_lists->setRecentlyDeleted({});
    setRemovedProjects({});

    LibrarySettings library;
    if (newCurrent)
        if (const auto profile = m_backup->profile(*newCurrent))
            library = LibrarySettings(m_backup->library(*profile));
    setLibrary(std::move(library));

    m_libraryState->setRecentlyAddedProject(std::nullopt);
    m_lists->setRunning({});
    m_lists->setWaiting({});
    m_lists->setAttentionCount(0);
    assign(m_reachableAt, std::optional<QDateTime>(), &Workspace::reachableAtChanged);
    assign(m_syncDate, std::optional<QDateTime>(), &Workspace::syncDateChanged);
    m_syncFeedback->reset();
    PulseFeedbackCoordinator::shared().recordConnectionSuccess();
    m_indexRevision.reset();
    m_lastIndex.reset();
    m_lastDigest.clear();
    m_lists->forgetApplied();
    emit activated();
    restoreIndex();
}

QCoro::Task<> Workspace::restore()
{
    if (m_restoring) {
        co_await waitFor(m_restoring);
        co_return;
    }
    const auto done = std::make_shared<Completion>();
    m_restoring = done;
    QPointer<Workspace> self(this);
    co_await runRestore();
    if (self && m_restoring == done)
        m_restoring.reset();
    done->finish();
}

QCoro::Task<> Workspace::runRestore()
{
    QPointer<Workspace> self(this);
    int attempts = 0;
    while (true) {
        std::exception_ptr failure;
        try {
            co_await restoreBook();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure)
            break;
        // A keychain that is locked, slow or failing may still hold the
        // saved hosts: the window keeps saying it is reading them, with why
        // it has not yet, and asks again, never showing an empty book as if
        // no host were saved.
        if (HostBook::isUnreadable(failure)) {
            setLoadError(errorDescription(failure));
            co_await Clock::shared().sleep(std::min((attempts + 1) * 0.3, 5.0));
            if (!self)
                co_return;
            ++attempts;
            continue;
        }
        setLoadError(errorDescription(failure));
        break;
    }
    if (sessions().isEmpty())
        co_await restoreIndex();
    if (self)
        assign(m_ready, true, &Workspace::readyChanged);
}

QCoro::Task<> Workspace::restoreBook()
{
    removeProjectScopeKeys();
    QPointer<Workspace> self(this);
    HostBook book = co_await HostBook::read();
    if (!self)
        co_return;
    assign(m_book, std::move(book), &Workspace::bookChanged);
    // The preferences' backup is kept in the keychain too; read the same
    // way, so that loading it finds it at once. Without it the book still
    // stands.
    try {
        co_await Keychain::shared().read(PreferencesBackup::keychainService,
                                         PreferencesBackup::keychainAccount);
    } catch (const KeychainError &) {
    }
    if (!self)
        co_return;
    try {
        m_backup->loadLocal();
        m_backup->recordBook(HostBook(), m_book, true);
        applyPreferences();
    } catch (...) {
        if (m_book.hosts.isEmpty())
            throw;
    }
    setLoadError(std::nullopt);
}

void Workspace::applyPreferences()
{
    m_backup->reconcilePendingEdits();
    const HostBook restored = m_backup->restoredBook(m_book);
    if (restored != m_book) {
        if (restored.current() == m_book.current()) {
            restored.save();
            assign(m_book, restored, &Workspace::bookChanged);
        } else {
            activate(restored, std::nullopt, true);
        }
    }
    if (!m_backup->isAvailable())
        return;
    if (const auto host = selected())
        if (const auto profile = m_backup->profile(*host)) {
            LibrarySettings library(m_backup->library(*profile));
            if (library != m_libraryState->settings())
                setLibrary(std::move(library));
        }
}

QCoro::Task<> Workspace::compareBackup()
{
    QPointer<Workspace> self(this);
    m_backup->reconcilePendingEdits();
    const bool changed = co_await m_backup->compareCloud();
    if (!self || !changed)
        co_return;
    try {
        applyPreferences();
    } catch (...) {
    }
}

QCoro::Task<> Workspace::restoreIndex()
{
    const double started = Clock::shared().uptime();
    const auto host = selected();
    if (!host)
        co_return;
    // The whole context, not only the host: a late copy of the account that
    // was selected before an account switch must not fill the new account's
    // list.
    const QString context = host->contextID();
    const QString recordID = HostClient(host->pairing).localScope() + QLatin1Char(':') + context;
    const QDateTime now = Clock::shared().now();
    QPointer<Workspace> self(this);
    const std::optional<RestoredIndex> restored =
        co_await QtConcurrent::run(m_indexFiles.get(), readOfflineIndex, recordID, now);
    if (!self || !restored)
        co_return;
    const auto current = selected();
    if (!current || current->contextID() != context || !sessions().isEmpty())
        co_return;
    setSessions(restored->index.sessions);
    if (restored->index.library && *restored->index.library != m_libraryState->settings())
        setLibrary(*restored->index.library);
    m_indexRevision = restored->revision;
    m_lastIndex = restored->index;
    m_lastDigest.clear();
    RequestMetrics::record(QStringLiteral("cachedIndex"), Clock::shared().uptime() - started);
}
