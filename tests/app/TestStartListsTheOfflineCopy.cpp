// The application as main starts it, on a home with a saved host and offline
// copies of session lists on disk: the sidebar's first frame lists the
// selected host's own copy, whichever copy on disk is the newest.
#include "ChildProcesses.h"
#include "FileTimes.h"
#include "TemporaryHome.h"
#include "host-client/HostClient.h"
#include "model/HostBook.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "workspace/detail/OfflineIndex.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace teststartliststheofflinecopy {

namespace {
// Builds a compact session list with `count` sessions whose ids and titles are `stem` plus their
// index, each updated a minute before the one ahead of it. For example, list(3, "own") gives own0,
// own1 and own2, updated now, 60 and 120 seconds ago. A count of 0 gives an empty sessions array.
QByteArray list(int count, const QString &stem)
{
    QJsonArray sessions;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i)
        sessions.append(QJsonObject{{"id", stem + QString::number(i)},
                                    {"accountId", "demo"},
                                    {"title", QStringLiteral("%1 %2").arg(stem).arg(i)},
                                    {"preview", "…"},
                                    {"projectKey", "/home/me/code/web"},
                                    {"cwd", "/home/me/code/web"},
                                    {"updatedAt", now.addSecs(-60 * i).toString(Qt::ISODate)},
                                    {"userTurns", 1}});
    // The empty activity and warnings arrays sit beside the sessions, so the saved copy carries
    // all three members.
    return QJsonDocument(QJsonObject{{"sessions", sessions}, {"activity", QJsonArray()}, {"warnings", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Runs the built executable, named by VR_APP_EXECUTABLE, on a prepared home and reads what it
// prints.
class TestStartListsTheOfflineCopy : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the size of the selected host's own copy, whether the other account's copy of
    // 120 sessions is the newer file, and the exact output expected. The printed count always
    // follows the own copy and never the other's 120, and it is 0 when there is no own copy.
    void theFirstFrameListsTheSelectedHostsCopy_data()
    {
        QTest::addColumn<int>("own");
        QTest::addColumn<bool>("otherIsNewer");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("its copy the newest") << 300 << false << QByteArray("first-frame 300\n");
        QTest::newRow("another account's copy the newest") << 300 << true << QByteArray("first-frame 300\n");
        QTest::newRow("no copy of its own") << 0 << true << QByteArray("first-frame 0\n");
    }
    void theFirstFrameListsTheSelectedHostsCopy()
    {
        QFETCH(int, own);
        QFETCH(bool, otherIsNewer);
        QFETCH(QByteArray, output);
        // Declared first so that it outlives both the setup block and the child process that reads
        // from it.
        TemporaryHome home;
        {
            // Without a session bus the application keeps its secrets in
            // private files in its data folder: the host book goes there.
            const std::unique_ptr<Keychain> secrets =
                Keychain::privateFiles(Paths::appFolder() + QStringLiteral("/Keychain"));
            // The previous shared keychain is put back further down, before `secrets` goes out of
            // scope at the block's end.
            Keychain *previous = Keychain::setShared(secrets.get());
            SavedHost host;
            host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:1"));
            host.pairing.token = QStringLiteral("start-token");
            host.alias = QStringLiteral("studio");
            HostBook book;
            book.hosts = {host};
            book.selected = host.id();
            book.save();
            Keychain::setShared(previous);
            // The selected host's copy is saved under its client's local scope joined to the
            // host's context id by a colon.
            const QString ownRecord = HostClient(host.pairing).localScope() + u':' + host.contextID();
            const QDateTime now = QDateTime::currentDateTimeUtc();
            offlineindex::save(u"other-account"_qs, list(120, u"other"_qs), now, std::nullopt);
            // Modification times are set after saving, 30 seconds apart, so the row decides which
            // copy is newer rather than the order of the writes.
            filetimes::setModified(offlineindex::file(u"other-account"_qs), otherIsNewer ? now : now.addSecs(-30));
            // With own at 0, only the other account's copy exists on disk.
            if (own > 0) {
                offlineindex::save(ownRecord, list(own, u"own"_qs), now, std::nullopt);
                filetimes::setModified(offlineindex::file(ownRecord), otherIsNewer ? now.addSecs(-30) : now);
            }
        }
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without the bus address, the child reads the host book from the same private files it
        // was saved to.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("VIRUREVOR_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("sidebar"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // This is the same port as the saved host's address.
        env.insert(QStringLiteral("VIRUREVOR_HOST_PORT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        childprocess::dieWithTest(process);
        process.start(qEnvironmentVariable("VR_APP_EXECUTABLE"), QStringList());
        // If the child does not exit within 60 seconds, the wait returns false and the test fails
        // here.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // The output is compared byte for byte, trailing newline included.
        QCOMPARE(process.readAllStandardOutput(), output);
    }
};

} // namespace teststartliststheofflinecopy

QTEST_MAIN(teststartliststheofflinecopy::TestStartListsTheOfflineCopy)
#include "TestStartListsTheOfflineCopy.moc"
