#pragma once

// A Secret Service of the test's own, on a session bus of the test's own: the
// calls of org.freedesktop.secrets that the keychain library makes to look an
// item up, store it and clear it, with plain (unencrypted) sessions. A test
// makes it answer late or with an error, and reads what was stored.
//
// SessionBusOfItsOwn starts a dbus-daemon with no services to start on
// demand, before the application is made (in the test's initMain), and
// points this process's session bus at it: the keychain library and the
// application's look at the bus find only what the test put there.
#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// One secret on the wire: (oayays).
struct StandInSecret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const StandInSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, StandInSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using StandInSecrets = QMap<QDBusObjectPath, StandInSecret>;

class SessionBusOfItsOwn final
{
public:
    // Starts the bus and sets DBUS_SESSION_BUS_ADDRESS; call before anything
    // in the process connects to a session bus. False when it did not start.
    // The bus ends with the process, however the process ends.
    static bool start()
    {
        static QByteArray folder;
        char pattern[] = "/tmp/vr-bus-XXXXXX";
        if (!::mkdtemp(pattern))
            return false;
        folder = pattern;
        const QByteArray config = folder + "/bus.conf";
        FILE *file = std::fopen(config.constData(), "w");
        if (!file)
            return false;
        std::fprintf(file,
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n",
                     folder.constData());
        std::fclose(file);
        int channel[2];
        if (::pipe(channel) != 0)
            return false;
        const QByteArray configArgument = "--config-file=" + config;
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            // The daemon dies with the test, even one that aborted.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(channel[0]);
            ::dup2(channel[1], 3);
            ::execlp("dbus-daemon", "dbus-daemon", configArgument.constData(), "--nofork", "--nopidfile",
                     "--print-address=3", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(channel[1]);
        QByteArray address;
        char byte = 0;
        while (::read(channel[0], &byte, 1) == 1 && byte != '\n')
            address.append(byte);
        ::close(channel[0]);
        if (address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        daemon() = child;
        std::atexit([] {
            ::kill(daemon(), SIGTERM);
            ::waitpid(daemon(), nullptr, 0);
            QDir(QString::fromLocal8Bit(folder)).removeRecursively();
        });
        return true;
    }

private:
    static pid_t &daemon()
    {
        static pid_t pid = 0;
        return pid;
    }
};

class StandInSecretService final : public QDBusVirtualObject
{
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.secrets");
    static inline const QString root = QStringLiteral("/org/freedesktop/secrets");

    // Every lookup call (SearchItems: the library makes two for one read)
    // and every store (CreateItem) is answered this many milliseconds late.
    int lateBy = 0;
    // While set, lookups and stores get no answer until releaseAnswers():
    // a question that stays open for as long as the test needs, whatever the
    // load of the machine.
    bool holdAnswers = false;
    // The next lookups, and the next stores, answer with an error.
    int failingLookups = 0;
    int failingStores = 0;
    // How many lookup calls and stores were asked, answered or not.
    int lookups = 0;
    int stores = 0;

    // Takes the service's name on its own connection to the session bus.
    StandInSecretService()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {
        qDBusRegisterMetaType<StandInSecret>();
        qDBusRegisterMetaType<StandInSecrets>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        m_connection.registerVirtualObject(root, this, QDBusConnection::SubPath);
        m_registered = m_connection.registerService(serviceName);
    }
    ~StandInSecretService() override
    {
        m_connection.unregisterService(serviceName);
        m_connection.unregisterObject(root, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(connectionName());
    }
    Q_DISABLE_COPY_MOVE(StandInSecretService)

    bool registered() const { return m_registered; }

    // Back to an empty keyring that answers at once, as a test starts it,
    // while the name stays taken: a keyring runs for the whole session, and
    // the keychain library keeps what it learnt of the service's owner.
    void reset()
    {
        // A held answer is given rather than dropped: the keychain library
        // asks one question at a time, and would wait for it.
        releaseAnswers();
        lateBy = 0;
        failingLookups = 0;
        failingStores = 0;
        lookups = 0;
        stores = 0;
        m_items.clear();
    }

    // Gives the answers held so far, as they stand now, and holds no more.
    void releaseAnswers()
    {
        holdAnswers = false;
        const QList<std::function<QDBusMessage()>> held = std::exchange(m_held, {});
        for (const auto &reply : held)
            m_connection.send(reply());
    }

    // The item the keychain library keeps for `service` and `account`.
    std::optional<QByteArray> secret(const QString &service, const QString &account) const
    {
        for (const Item &item : m_items)
            if (item.attributes.value(QStringLiteral("server")) == service &&
                item.attributes.value(QStringLiteral("user")) == account)
                return decode(item);
        return std::nullopt;
    }
    // Stores an item as the keychain library would have.
    void put(const QString &service, const QString &account, const QByteArray &secret)
    {
        Item item;
        item.attributes = {{QStringLiteral("server"), service},
                           {QStringLiteral("user"), account},
                           {QStringLiteral("type"), QStringLiteral("base64")},
                           {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
        item.value = secret.toBase64();
        m_items.insert(root + QStringLiteral("/collection/login/") + QString::number(++m_next), item);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        Q_UNUSED(connection);
        const QString member = message.member();
        const QString interface = message.interface();
        if (interface == u"org.freedesktop.DBus.Properties") {
            if (member == u"GetAll")
                return answer(message, {QVariant::fromValue(QVariantMap())});
            return refuse(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
        }
        if (member == u"OpenSession") {
            // Plain sessions only: the library falls back to one.
            if (message.arguments().value(0).toString() != u"plain")
                return refuse(message, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
            return answer(message,
                          {QVariant::fromValue(QDBusVariant(QString())),
                           QVariant::fromValue(QDBusObjectPath(root + QStringLiteral("/session/1")))});
        }
        if (member == u"SearchItems") {
            ++lookups;
            const bool fails = failingLookups > 0;
            failingLookups -= fails ? 1 : 0;
            return later([this, message, fails] {
                if (fails)
                    return failure(message);
                const auto wanted = attributes(message.arguments().value(0));
                QList<QDBusObjectPath> found;
                for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
                    if (matches(it->attributes, wanted))
                        found.append(QDBusObjectPath(it.key()));
                return message.createReply(
                    {QVariant::fromValue(found), QVariant::fromValue(QList<QDBusObjectPath>())});
            });
        }
        if (member == u"GetSecrets") {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(message.arguments().value(0));
            const auto session = qdbus_cast<QDBusObjectPath>(message.arguments().value(1));
            StandInSecrets secrets;
            for (const QDBusObjectPath &path : paths)
                if (const auto found = m_items.constFind(path.path()); found != m_items.constEnd())
                    secrets.insert(path, {session, {}, found->value, found->contentType});
            return answer(message, {QVariant::fromValue(secrets)});
        }
        if (member == u"ReadAlias")
            return answer(message,
                          {QVariant::fromValue(QDBusObjectPath(root + QStringLiteral("/collection/login")))});
        if (member == u"CreateItem") {
            ++stores;
            const bool fails = failingStores > 0;
            failingStores -= fails ? 1 : 0;
            return later([this, message, fails] {
                if (fails)
                    return failure(message);
                const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().value(0));
                const auto secret = qdbus_cast<StandInSecret>(message.arguments().value(1));
                Item item;
                item.attributes =
                    attributes(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
                item.value = secret.value;
                item.contentType = secret.contentType;
                QString path;
                for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
                    if (it->attributes == item.attributes)
                        path = it.key();
                if (path.isEmpty())
                    path = root + QStringLiteral("/collection/login/") + QString::number(++m_next);
                m_items.insert(path, item);
                return message.createReply(
                    {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(QDBusObjectPath("/"))});
            });
        }
        if (member == u"Delete") {
            m_items.remove(message.path());
            return answer(message, {QVariant::fromValue(QDBusObjectPath("/"))});
        }
        if (member == u"Unlock") {
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(message.arguments().value(0));
            return answer(message, {QVariant::fromValue(paths), QVariant::fromValue(QDBusObjectPath("/"))});
        }
        if (member == u"Close")
            return answer(message, {});
        qWarning("stand-in secret service: %s.%s on %s is not served", qPrintable(interface),
                 qPrintable(member), qPrintable(message.path()));
        return refuse(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }
    QString introspect(const QString &) const override { return QString(); }

private:
    struct Item
    {
        QMap<QString, QString> attributes;
        QByteArray value;
        QString contentType = QStringLiteral("text/plain");
    };

    static QString connectionName() { return QStringLiteral("stand-in-secret-service"); }

    static QMap<QString, QString> attributes(const QVariant &argument)
    {
        QMap<QString, QString> out;
        if (argument.canConvert<QDBusArgument>())
            argument.value<QDBusArgument>() >> out;
        return out;
    }
    static bool matches(const QMap<QString, QString> &attributes, const QMap<QString, QString> &wanted)
    {
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            if (attributes.value(it.key()) != it.value())
                return false;
        return true;
    }
    static QByteArray decode(const Item &item)
    {
        if (item.attributes.value(QStringLiteral("type")) == u"base64")
            return QByteArray::fromBase64(item.value);
        return item.value;
    }
    static QDBusMessage failure(const QDBusMessage &message)
    {
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                        QStringLiteral("the stand-in keyring failed"));
    }
    bool answer(const QDBusMessage &message, const QVariantList &arguments)
    {
        m_connection.send(message.createReply(arguments));
        return true;
    }
    bool refuse(const QDBusMessage &message, const QString &error)
    {
        m_connection.send(message.createErrorReply(error, QStringLiteral("not served by the stand-in")));
        return true;
    }
    // Answers `lateBy` milliseconds later with what `reply` makes then, or
    // once released while answers are held.
    template <class Reply> bool later(Reply reply)
    {
        if (holdAnswers) {
            m_held.append(reply);
            return true;
        }
        QTimer::singleShot(lateBy, &m_context, [this, reply] { m_connection.send(reply()); });
        return true;
    }

    QDBusConnection m_connection;
    QObject m_context;
    QMap<QString, Item> m_items;
    QList<std::function<QDBusMessage()>> m_held;
    int m_next = 0;
    bool m_registered = false;
};
