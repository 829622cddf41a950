#include "platform/Keychain.h"

#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString keychainSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder is made 0700 by mkdir itself; only a folder that already
// existed with wider modes is narrowed.
bool makeKeychainFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return false;
        return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// Writes the item beside its final name, created 0600 from the start, and
// moves it in place: a reader sees the old secret or the new, never part.
void writeKeychainItem(const QString &target, const QByteArray &secret)
{
    const QByteArray finalPath = QFile::encodeName(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = finalPath + ".new-" + QByteArray::number(quint64(::getpid())) + '-' +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw KeychainError(KeychainError::Kind::failed, keychainSystemError());
    qsizetype written = 0;
    while (written < secret.size()) {
        const ssize_t n = ::write(fd, secret.constData() + written, size_t(secret.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool complete = written == secret.size() && ::fsync(fd) == 0;
    const QString error = complete ? QString() : keychainSystemError();
    ::close(fd);
    if (!complete || ::rename(temporary.constData(), finalPath.constData()) != 0) {
        const QString reason = complete ? keychainSystemError() : error;
        ::unlink(temporary.constData());
        throw KeychainError(KeychainError::Kind::failed, reason);
    }
}

class MemoryKeychain final : public Keychain
{
public:
    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_items.constFind(key(service, account));
        if (it == m_items.constEnd())
            return std::nullopt;
        return *it;
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        QMutexLocker lock(&m_mutex);
        m_items.insert(key(service, account), secret);
    }
    void remove(const QString &service, const QString &account) override
    {
        QMutexLocker lock(&m_mutex);
        m_items.remove(key(service, account));
    }

private:
    static QString key(const QString &service, const QString &account) { return service + u'\n' + account; }
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
};

// One file per item, named by a digest of service and account so that no
// text of either can reach outside the folder.
class FileKeychain final : public Keychain
{
public:
    explicit FileKeychain(QString folder) : m_folder(std::move(folder)) {}

    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        QMutexLocker lock(&m_mutex);
        QFile file(fileFor(service, account));
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw KeychainError(KeychainError::Kind::denied, file.errorString());
        return file.readAll();
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        QMutexLocker lock(&m_mutex);
        if (!makeKeychainFolder(m_folder))
            throw KeychainError(KeychainError::Kind::unavailable,
                                QStringLiteral("cannot create ") + m_folder);
        writeKeychainItem(fileFor(service, account), secret);
    }
    std::optional<QString> privateFileFolder() const override { return m_folder; }
    void remove(const QString &service, const QString &account) override
    {
        QMutexLocker lock(&m_mutex);
        const QString path = fileFor(service, account);
        if (QFile::exists(path) && !QFile::remove(path))
            throw KeychainError(KeychainError::Kind::failed, QStringLiteral("cannot remove item"));
    }

private:
    QString fileFor(const QString &service, const QString &account) const
    {
        const QByteArray name =
            QCryptographicHash::hash((service + u'\n' + account).toUtf8(), QCryptographicHash::Sha256);
        return m_folder + u'/' + QString::fromLatin1(name.toHex()) + QStringLiteral(".item");
    }
    QString m_folder;
    QMutex m_mutex;
};

QString itemKey(const QString &service, const QString &account)
{
    return service + u'\n' + account;
}

KeychainError jobError(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return KeychainError(KeychainError::Kind::denied, job.errorString());
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return KeychainError(KeychainError::Kind::unavailable, job.errorString());
    default:
        return KeychainError(KeychainError::Kind::failed, job.errorString());
    }
}

// Objects that take part in queued calls and timers live on the thread of
// the application's event loop, whichever thread first asked for the store.
void toApplicationThread(QObject &object)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        object.moveToThread(application->thread());
}

// QtKeychain's jobs answer through the event loop. Each item is asked once
// and kept for the run: a reader waits in a coroutine, and what was read or
// written answers every later call at once. Writes go out in the order they
// were made, the newest of an item last, each tried again with growing
// pauses until the service takes it.
//
// Runs without a Secret Service kept their items in private files. An item
// found in a file answers from there and is written to the service, whether
// or not the service holds the item too; its file goes only once the
// service has taken a write of the item, so a write that fails, gets no
// answer or is cut short by the end of the run leaves it to be read again.
// A file is never older than the service's copy: every change handed to
// the service is first written to a file that still holds the item, and
// the file goes once the service has taken it. So a file beside the
// service's copy was written by a run without the service that came later
// (one whose person paired a host again, the service's copy unseen), or it
// holds what the service holds; the service's time of a change does not
// reach us to tell otherwise. An item in no file is the service's.
class SecretServiceKeychain final : public Keychain
{
public:
    SecretServiceKeychain(std::chrono::milliseconds patience, std::unique_ptr<Keychain> formerFiles)
        : m_patience(patience), m_formerFiles(std::move(formerFiles))
    {
        toApplicationThread(m_events);
        toApplicationThread(m_signals);
    }

    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        {
            QMutexLocker lock(&m_mutex);
            const auto known = m_items.constFind(itemKey(service, account));
            if (known != m_items.constEnd())
                return *known;
        }
        QMetaObject::invokeMethod(
            &m_events, [this, service, account] { startRead(service, account); }, Qt::QueuedConnection);
        throw KeychainError(KeychainError::Kind::unavailable,
                            QStringLiteral("the item has not been read from the Secret Service yet"));
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        change(service, account, secret);
    }
    void remove(const QString &service, const QString &account) override
    {
        change(service, account, std::nullopt);
        // At once, not only once the service has taken the delete: a run
        // that ends before then would otherwise find the file's copy again.
        // One that cannot go now is removed again after the delete.
        retireFormer(service, account);
    }

    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        const QString key = itemKey(service, account);
        if (auto known = knownItem(key))
            co_return *known;
        const std::shared_ptr<PendingRead> pending = startRead(service, account);
        const QDeadlineTimer deadline(m_patience);
        QPointer<KeychainSignals> alive(&m_events);
        while (!pending->done) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                throw KeychainError(KeychainError::Kind::unavailable,
                                    QStringLiteral("the Secret Service did not answer in time"));
            const auto woke =
                co_await qCoro(&m_events, &KeychainSignals::changed, std::chrono::milliseconds(left));
            Q_UNUSED(woke);
            if (!alive)
                throw KeychainError(KeychainError::Kind::unavailable, QStringLiteral("the keychain is gone"));
        }
        if (pending->error)
            throw *pending->error;
        co_return knownItem(key).value_or(std::nullopt);
    }

    std::optional<QString> trouble() const override
    {
        QMutexLocker lock(&m_mutex);
        if (m_troubles.isEmpty())
            return std::nullopt;
        return m_troubles.constBegin().value();
    }
    KeychainSignals *notifier() override { return &m_signals; }
    bool writing() const override
    {
        QMutexLocker lock(&m_mutex);
        return !m_changes.isEmpty() || m_writingCount.loadAcquire() > 0;
    }

private:
    struct PendingRead
    {
        bool done = false;
        std::optional<KeychainError> error;
    };
    struct Change
    {
        QString service;
        QString account;
        std::optional<QByteArray> secret; // none: remove the item
    };

    std::optional<std::optional<QByteArray>> knownItem(const QString &key) const
    {
        QMutexLocker lock(&m_mutex);
        const auto known = m_items.constFind(key);
        if (known == m_items.constEnd())
            return std::nullopt;
        return *known;
    }

    // On the event loop's thread. One job per item at a time; whoever asks
    // while it runs waits for the same answer.
    std::shared_ptr<PendingRead> startRead(const QString &service, const QString &account)
    {
        const QString key = itemKey(service, account);
        if (const auto running = m_reading.value(key))
            return running;
        auto pending = std::make_shared<PendingRead>();
        if (knownItem(key)) {
            pending->done = true;
            return pending;
        }
        m_reading.insert(key, pending);
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, &m_events,
                         [this, service, account, key, pending](QKeychain::Job *done) {
                             if (m_reading.value(key) == pending)
                                 m_reading.remove(key);
                             const auto *reading = static_cast<QKeychain::ReadPasswordJob *>(done);
                             if (done->error() == QKeychain::NoError ||
                                 done->error() == QKeychain::EntryNotFound) {
                                 std::optional<QByteArray> held;
                                 if (done->error() == QKeychain::NoError)
                                     held = reading->binaryData();
                                 try {
                                     adoptFormer(service, account, held);
                                 } catch (const KeychainError &error) {
                                     pending->error = error;
                                 }
                             } else {
                                 pending->error = jobError(*done);
                             }
                             pending->done = true;
                             emit m_events.changed();
                         });
        job->start();
        return pending;
    }

    // On the event loop's thread, once the service has answered for an item
    // with what it holds (`held`, none when it holds nothing): the copy a
    // run without the service kept in a file, if there is one, answers for
    // the item and is handed to the service. A file that cannot be read
    // throws when the service holds nothing: taking the item for missing
    // would let a later write replace it, and then its file would go. Beside
    // the service's copy, that copy answers, and the file stays until a
    // write of the item is taken.
    void adoptFormer(const QString &service, const QString &account, std::optional<QByteArray> held)
    {
        const QString key = itemKey(service, account);
        std::optional<QByteArray> former;
        if (m_formerFiles) {
            try {
                former = m_formerFiles->get(service, account);
            } catch (const KeychainError &) {
                if (!held)
                    throw;
            }
        }
        const bool same = former && held && *former == *held;
        {
            QMutexLocker lock(&m_mutex);
            // What this run wrote meanwhile is newer than either, and its
            // write removes the file once taken.
            if (m_items.contains(key))
                return;
            m_items.insert(key, former ? former : held);
            if (!former)
                return;
            if (!same)
                m_changes.insert(key, Change{service, account, std::move(former)});
        }
        if (same)
            retireFormer(service, account);
        else
            write(key);
    }

    // Just before a change goes to the service: a file that still holds the
    // item takes the change too, so that a run ending before the file goes
    // leaves the newest copy there, never an older one.
    void keepFormerCurrent(const Change &change)
    {
        if (!m_formerFiles || !change.secret)
            return;
        try {
            if (m_formerFiles->get(change.service, change.account))
                m_formerFiles->set(change.service, change.account, *change.secret);
        } catch (const KeychainError &) {
            // One that cannot be read or written now is removed once the
            // service has taken the change, or the change is tried again.
        }
    }

    // Whether no file of a run without the service holds the item any more.
    bool retireFormer(const QString &service, const QString &account)
    {
        if (!m_formerFiles)
            return true;
        try {
            m_formerFiles->remove(service, account);
            return true;
        } catch (const KeychainError &) {
            return false;
        }
    }

    void change(const QString &service, const QString &account, std::optional<QByteArray> secret)
    {
        const QString key = itemKey(service, account);
        {
            QMutexLocker lock(&m_mutex);
            m_items.insert(key, secret);
            m_changes.insert(key, Change{service, account, std::move(secret)});
        }
        QMetaObject::invokeMethod(
            &m_events, [this, key] { write(key); }, Qt::QueuedConnection);
    }

    // On the event loop's thread: hands the newest change of the item to the
    // service, unless one of its changes is on its way already.
    void write(const QString &key)
    {
        if (m_writing.contains(key))
            return;
        Change next;
        {
            QMutexLocker lock(&m_mutex);
            const auto found = m_changes.find(key);
            if (found == m_changes.end())
                return;
            next = found.value();
            m_changes.erase(found);
        }
        keepFormerCurrent(next);
        const quint64 serial = ++m_serial;
        m_writing.insert(key, serial);
        m_writingCount.storeRelease(int(m_writing.size()));
        QKeychain::Job *job = nullptr;
        if (next.secret) {
            auto *writing = new QKeychain::WritePasswordJob(next.service);
            writing->setBinaryData(*next.secret);
            job = writing;
        } else {
            job = new QKeychain::DeletePasswordJob(next.service);
        }
        job->setKey(next.account);
        job->setInsecureFallback(false);
        QTimer::singleShot(m_patience, &m_events, [this, key, serial] {
            if (m_writing.value(key) == serial)
                setTrouble(key, QStringLiteral("the Secret Service did not answer in time"));
        });
        QObject::connect(job, &QKeychain::Job::finished, &m_events, [this, key, next](QKeychain::Job *done) {
            const bool taken = done->error() == QKeychain::NoError ||
                               (!next.secret && done->error() == QKeychain::EntryNotFound);
            // The service holds this run's change of the item, so a file of
            // a run without it is no longer the item; one that cannot be
            // removed keeps the change going until it can, lest the file's
            // copy come back in a later run. Before the write counts as
            // done: whoever waits for that (a quit) waits for the file too.
            const bool retired = taken && retireFormer(next.service, next.account);
            if (!retired) {
                // Queued again before the write stops counting, so that no
                // thread sees nothing being written meanwhile.
                QMutexLocker lock(&m_mutex);
                // A newer change of the item replaces this one.
                if (!m_changes.contains(key))
                    m_changes.insert(key, next);
            }
            m_writing.remove(key);
            m_writingCount.storeRelease(int(m_writing.size()));
            if (retired) {
                m_attempts.remove(key);
                setTrouble(key, std::nullopt);
                write(key);
                // The last write taken: whoever waits for the store to hold
                // what this run wrote (a quit) hears of it.
                if (!writing())
                    emit m_signals.changed();
                return;
            }
            setTrouble(key, taken ? QStringLiteral("the item's private file could not be removed")
                                  : done->errorString());
            const int attempt = ++m_attempts[key];
            const int pause = std::min(1000 << std::min(attempt - 1, 5), 30000);
            QTimer::singleShot(pause, &m_events, [this, key] { write(key); });
        });
        job->start();
    }

    void setTrouble(const QString &key, const std::optional<QString> &trouble)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (trouble ? m_troubles.value(key) == *trouble : !m_troubles.contains(key))
                return;
            if (trouble)
                m_troubles.insert(key, *trouble);
            else
                m_troubles.remove(key);
        }
        emit m_signals.changed();
    }

    const std::chrono::milliseconds m_patience;
    // The private files of runs without the service; none when there is no
    // such folder to look in.
    const std::unique_ptr<Keychain> m_formerFiles;
    mutable QMutex m_mutex;
    // Under the mutex: what this run read or wrote, the changes not yet
    // handed to the service, and the troubles of the items being retried.
    QHash<QString, std::optional<QByteArray>> m_items;
    QHash<QString, Change> m_changes;
    QMap<QString, QString> m_troubles;
    // On the event loop's thread only.
    QHash<QString, std::shared_ptr<PendingRead>> m_reading;
    QHash<QString, quint64> m_writing;
    QAtomicInt m_writingCount; // m_writing's size, for any thread
    QHash<QString, int> m_attempts;
    quint64 m_serial = 0;
    // The answers of jobs (and the timers) come through this object, so
    // none reaches a store that is gone.
    KeychainSignals m_events;
    KeychainSignals m_signals;
};

constexpr auto secretServiceName = "org.freedesktop.secrets";

// Asked on a thread of its own: the bus answers in no time, but no answer
// of it may hold up the window. The Secret Service itself is not asked.
bool secretServiceOnBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto ask = [&bus](const char *method, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
    };
    const QString name = QString::fromLatin1(secretServiceName);
    if (ask("NameHasOwner", {name}).toBool())
        return true;
    return ask("ListActivatableNames", {}).toStringList().contains(name);
}

// The store of a run: which one is decided once, by whether a Secret Service
// is on the session bus, never by how it answers.
class SessionKeychain final : public Keychain
{
public:
    SessionKeychain(QString folder, std::chrono::milliseconds patience)
        : m_folder(std::move(folder)), m_patience(patience)
    {
        toApplicationThread(m_signals);
        choose();
    }

    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        return chosen().get(service, account);
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        chosen().set(service, account, secret);
    }
    void remove(const QString &service, const QString &account) override
    {
        chosen().remove(service, account);
    }
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        QPointer<KeychainSignals> alive(&m_signals);
        co_await opened();
        if (!alive)
            throw KeychainError(KeychainError::Kind::unavailable, QStringLiteral("the keychain is gone"));
        co_return co_await chosen().read(std::move(service), std::move(account));
    }
    QCoro::Task<> opened() override
    {
        QPointer<KeychainSignals> alive(&m_signals);
        while (alive && !m_current.load(std::memory_order_acquire))
            co_await qCoro(&m_signals, &KeychainSignals::changed);
    }
    std::optional<QString> trouble() const override
    {
        const Keychain *current = m_current.load(std::memory_order_acquire);
        return current ? current->trouble() : std::nullopt;
    }
    bool writing() const override
    {
        const Keychain *current = m_current.load(std::memory_order_acquire);
        return current && current->writing();
    }
    KeychainSignals *notifier() override { return &m_signals; }
    std::optional<QString> privateFileFolder() const override
    {
        const Keychain *current = m_current.load(std::memory_order_acquire);
        return current ? current->privateFileFolder() : std::nullopt;
    }

private:
    Keychain &chosen() const
    {
        Keychain *current = m_current.load(std::memory_order_acquire);
        if (!current)
            throw KeychainError(KeychainError::Kind::unavailable,
                                QStringLiteral("the keychain is not open yet"));
        return *current;
    }

    // The answer comes back through m_signals, so none reaches a store that
    // is gone.
    void choose()
    {
        // Without a session bus there is no one to ask: the private files are
        // the store from the start. A thread's answer would reach this one
        // only once the window is built and shown, and the saved hosts, with
        // all that the window shows of them, would wait that long for it.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            use(privateFiles(m_folder));
            return;
        }
        auto present = std::make_shared<std::atomic_bool>(false);
        QThread *probe = QThread::create([present] { *present = secretServiceOnBus(); });
        QObject::connect(probe, &QThread::finished, probe, &QObject::deleteLater);
        QObject::connect(probe, &QThread::finished, &m_signals, [this, present] {
            use(*present ? secretService(m_patience, m_folder) : privateFiles(m_folder));
        });
        probe->start();
    }

    void use(std::unique_ptr<Keychain> store)
    {
        m_store = std::move(store);
        if (KeychainSignals *inner = m_store->notifier())
            QObject::connect(inner, &KeychainSignals::changed, &m_signals, &KeychainSignals::changed);
        m_current.store(m_store.get(), std::memory_order_release);
        emit m_signals.changed();
    }

    const QString m_folder;
    const std::chrono::milliseconds m_patience;
    std::unique_ptr<Keychain> m_store;
    std::atomic<Keychain *> m_current = nullptr;
    KeychainSignals m_signals;
};

Keychain &applicationKeychain()
{
    static const std::unique_ptr<Keychain> store = [] {
        return Keychain::forSession(Paths::appFolder() + QStringLiteral("/Keychain"));
    }();
    return *store;
}

constinit SharedInstance<Keychain> g_sharedKeychain(&applicationKeychain);
} // namespace

Keychain &Keychain::shared()
{
    return g_sharedKeychain.get();
}

Keychain *Keychain::setShared(Keychain *keychain)
{
    return g_sharedKeychain.replace(keychain);
}

std::unique_ptr<Keychain> Keychain::inMemory()
{
    return std::make_unique<MemoryKeychain>();
}

std::unique_ptr<Keychain> Keychain::privateFiles(const QString &folder)
{
    return std::make_unique<FileKeychain>(folder);
}

QCoro::Task<std::optional<QByteArray>> Keychain::read(QString service, QString account)
{
    co_return get(service, account);
}

QCoro::Task<> Keychain::opened()
{
    co_return;
}

std::unique_ptr<Keychain> Keychain::secretService(std::chrono::milliseconds patience,
                                                  const QString &formerFolder)
{
    return std::make_unique<SecretServiceKeychain>(
        patience, formerFolder.isEmpty() ? nullptr : privateFiles(formerFolder));
}

std::unique_ptr<Keychain> Keychain::forSession(const QString &folder, std::chrono::milliseconds patience)
{
    return std::make_unique<SessionKeychain>(folder, patience);
}
