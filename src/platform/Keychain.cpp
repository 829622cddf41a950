#include "platform/Keychain.h"

#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// QtKeychain's jobs are asynchronous; callers of this layer are synchronous
// (they run under the process-wide keychain lock), so each job runs in a
// local loop with a time-out.
class SecretServiceKeychain final : public Keychain
{
public:
    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        QKeychain::ReadPasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(account);
        job.setInsecureFallback(false);
        run(job);
        if (job.error() == QKeychain::EntryNotFound)
            return std::nullopt;
        check(job);
        return job.binaryData();
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        QKeychain::WritePasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(account);
        job.setInsecureFallback(false);
        job.setBinaryData(secret);
        run(job);
        check(job);
    }
    void remove(const QString &service, const QString &account) override
    {
        QKeychain::DeletePasswordJob job(service);
        job.setAutoDelete(false);
        job.setKey(account);
        job.setInsecureFallback(false);
        run(job);
        if (job.error() != QKeychain::EntryNotFound)
            check(job);
    }

private:
    static void run(QKeychain::Job &job)
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(10000);
        job.start();
        loop.exec();
        if (timer.isActive())
            return;
        throw KeychainError(KeychainError::Kind::unavailable, QStringLiteral("keychain did not answer"));
    }
    static void check(const QKeychain::Job &job)
    {
        switch (job.error()) {
        case QKeychain::NoError:
            return;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser:
            throw KeychainError(KeychainError::Kind::denied, job.errorString());
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            throw KeychainError(KeychainError::Kind::unavailable, job.errorString());
        default:
            throw KeychainError(KeychainError::Kind::failed, job.errorString());
        }
    }
};

Keychain &applicationKeychain()
{
    static const std::unique_ptr<Keychain> store = [] {
        if (auto service = Keychain::secretService())
            return service;
        return Keychain::privateFiles(Paths::appFolder() + QStringLiteral("/Keychain"));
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

std::unique_ptr<Keychain> Keychain::secretService()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return nullptr;
    auto keychain = std::make_unique<SecretServiceKeychain>();
    try {
        keychain->get(QStringLiteral("dev.virurevor.probe"), QStringLiteral("probe"));
    } catch (const KeychainError &) {
        return nullptr;
    }
    return keychain;
}
