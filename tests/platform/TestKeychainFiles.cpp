// The private-file keychain: its folder and items are private from the
// moment they exist (made with their modes, never widened then narrowed),
// and it says where it keeps them.
#include "FileModes.h"
#include "platform/Keychain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkeychainfiles {

namespace {
// Names of entries of a folder whose modes or owner changed after they were
// made, as the kernel reports them; a chmod after creation shows here.
class ModeChanges final
{
public:
    // Non-blocking so changed() can drain events without waiting; IN_ATTRIB reports chmod and
    // chown on the folder and its entries. If either call fails, watching() is false.
    explicit ModeChanges(const QString &folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_ATTRIB);
    }
    ~ModeChanges()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(ModeChanges)

    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Reads until read returns 0 or −1; with no events pending the non-blocking read returns −1.
    // Each event is followed by len bytes of name, and len 0 means the watched folder itself,
    // reported as ".".
    QStringList changed()
    {
        QStringList names;
        // Aligned so that each event pointer cast from the buffer is properly aligned.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return names;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                names.append(event->len ? QString::fromLocal8Bit(event->name) : QStringLiteral("."));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// The process's umask for one scope.
class Umask final
{
public:
    // umask returns the mask it replaced; the destructor puts it back so later tests run
    // unchanged.
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }
    Q_DISABLE_COPY_MOVE(Umask)

private:
    mode_t m_previous;
};
} // namespace

class TestKeychainFiles : public QObject
{
    Q_OBJECT

private slots:
    void folderAndItemsAreMadePrivate()
    {
        // With no mask at all, whatever is made wider than asked would stay so.
        const Umask open(0);
        QTemporaryDir dir;
        const QString parent = dir.path() + QStringLiteral("/support");
        QVERIFY(QDir().mkpath(parent));
        const QString folder = parent + QStringLiteral("/Keychain");
        // Watching the parent before the folder exists: a chmod of the new folder after it is made
        // would show here under the folder's name.
        ModeChanges parentChanges(parent);
        QVERIFY(parentChanges.watching());

        auto files = Keychain::privateFiles(folder);
        QCOMPARE(files->privateFileFolder(), folder);
        files->set(QStringLiteral("dev.virurevor.pairing"), QStringLiteral("host-a"), "token-a");
        // 0700 even with a umask of 0 means the folder was made with that mode, and the empty
        // change list shows it was not narrowed afterwards.
        QCOMPARE(filemodes::modeOf(folder), filemodes::k0700);
        QCOMPARE(parentChanges.changed(), QStringList());

        // Started after the first item exists, so the next two sets cover both a new item and
        // replacing an existing one.
        ModeChanges itemChanges(folder);
        QVERIFY(itemChanges.watching());
        files->set(QStringLiteral("dev.virurevor.channel"), QStringLiteral("host-a"), "keys");
        files->set(QStringLiteral("dev.virurevor.pairing"), QStringLiteral("host-a"), "token-b");
        QCOMPARE(itemChanges.changed(), QStringList());
        // Hidden is included so that items kept as dot files are counted.
        const QStringList items = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(items.size(), 2);
        for (const QString &item : items)
            QCOMPARE(filemodes::modeOf(folder + u'/' + item), filemodes::k0600);
        QCOMPARE(files->get(QStringLiteral("dev.virurevor.pairing"), QStringLiteral("host-a")),
                 std::optional<QByteArray>("token-b"));
    }

    void aFolderLeftOpenByOthersIsNarrowed()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Keychain");
        QVERIFY(QDir().mkpath(folder));
        // Sets the folder to 0755, readable and searchable by group and others.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));
        Keychain::privateFiles(folder)->set(QStringLiteral("svc"), QStringLiteral("acct"), "secret");
        // The keychain must narrow a folder it finds to 0700 before keeping a secret in it.
        QCOMPARE(filemodes::modeOf(folder), filemodes::k0700);
    }

    void aFileInThePlaceOfTheFolderIsAnError()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Keychain");
        // A regular file takes the folder's path, so the folder cannot be made.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto files = Keychain::privateFiles(folder);
        try {
            files->set(QStringLiteral("svc"), QStringLiteral("acct"), "secret");
            QFAIL("a secret was kept without its folder");
        } catch (const KeychainError &error) {
            // The failure must be reported as unavailable, not as another kind.
            QCOMPARE(error.kind(), KeychainError::Kind::unavailable);
        }
    }

    void onlyTheFileStoreKeepsSecretsInFiles()
    {
        // A store kept in memory reports no folder.
        QVERIFY(!Keychain::inMemory()->privateFileFolder());
    }

    // The run's store without a Secret Service: with no session bus at all
    // there is nothing to ask, and the files answer from the start, before
    // any event is handled; an address with no bus behind it is asked, on
    // its thread, like any other, and the files answer only once it has.
    void withoutABusTheFilesAnswerAtOnce_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("no session bus") << QByteArray() << true;
        QTest::newRow("an address where no bus answers")
            << QByteArray("unix:path=/nonexistent/virurevor-test-bus") << false;
    }
    void withoutABusTheFilesAnswerAtOnce()
    {
        QFETCH(QByteArray, address);
        QFETCH(bool, atOnce);
        // Both the value and whether it is set are saved, since an empty value and an unset
        // variable differ.
        const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        const auto restore = qScopeGuard([&] {
            if (wasSet)
                qputenv("DBUS_SESSION_BUS_ADDRESS", before);
            else
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        });
        if (address.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/Keychain");
        // The secret is stored through a plain file store first, so the session keychain can only
        // find it in the same folder.
        Keychain::privateFiles(folder)->set(QStringLiteral("svc"), QStringLiteral("acct"), "kept");

        const auto keychain = Keychain::forSession(folder);
        QCOMPARE(keychain->privateFileFolder().has_value(), atOnce);
        auto reading = keychain->read(QStringLiteral("svc"), QStringLiteral("acct"));
        // With no bus the read must be ready at once; with an address, it must still be waiting.
        QCOMPARE(reading.isReady(), atOnce);
        if (!atOnce) {
            // Before the bus has answered, a blocking get throws rather than returning the files'
            // value.
            QVERIFY_THROWS_EXCEPTION(KeychainError,
                                     keychain->get(QStringLiteral("svc"), QStringLiteral("acct")));
            // Waits up to 10 seconds while processing events for the bus attempt to fail and the
            // files to take over.
            QTRY_VERIFY_WITH_TIMEOUT(keychain->privateFileFolder().has_value(), 10000);
            QTRY_VERIFY(reading.isReady());
        }
        QCOMPARE(keychain->privateFileFolder(), std::optional<QString>(folder));
        QCOMPARE(keychain->get(QStringLiteral("svc"), QStringLiteral("acct")),
                 std::optional<QByteArray>("kept"));
        keychain->set(QStringLiteral("svc"), QStringLiteral("other"), "written");
        // A fresh file store on the same folder must see what the session keychain wrote.
        QCOMPARE(Keychain::privateFiles(folder)->get(QStringLiteral("svc"), QStringLiteral("other")),
                 std::optional<QByteArray>("written"));
    }
};

} // namespace testkeychainfiles

QTEST_GUILESS_MAIN(testkeychainfiles::TestKeychainFiles)
#include "TestKeychainFiles.moc"
