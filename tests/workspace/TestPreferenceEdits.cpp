// The look and language preferences are stored on this computer under the
// application's own keys, while their records in the preference backup keep
// the keys the hosts and earlier versions read.

#include "TestEnvironment.h"
#include "platform/Defaults.h"
#include "platform/PreferenceMigration.h"
#include "workspace/PreferenceEdits.h"
#include "workspace/PreferencesBackup.h"

#include <QJsonDocument>
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace testpreferenceedits {

class TestPreferenceEdits : public QObject
{
    Q_OBJECT

private slots:
    void backupKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("backupKey"); // empty: not backed up
        QTest::newRow("appearance") << u"app.appearance"_s << u"app.relay.appearance"_s;
        QTest::newRow("brand") << u"app.brand"_s << u"app.relay.brand"_s;
        QTest::newRow("language") << u"app.language"_s << u"app.relay.language"_s;
        QTest::newRow("typeface") << u"app.typeface"_s << u"app.relay.typeface"_s;
        QTest::newRow("font size") << u"app.fontSize"_s << u"app.relay.fontSize"_s;
        QTest::newRow("running send") << u"app.runningSend"_s << u"app.relay.runningSend"_s;
        QTest::newRow("a former key") << u"relay.appearance"_s << QString();
        QTest::newRow("an application key not followed") << u"app.host.updateRequested"_s << QString();
        QTest::newRow("a layout key") << u"desktop.columns.sidebarShare"_s << QString();
        QTest::newRow("a followed key's prefix") << u"app.language.extra"_s << QString();
    }

    void backupKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, backupKey);
        QCOMPARE(PreferenceEdits::backupKey(key), backupKey);
        QCOMPARE(PreferenceEdits::isFollowed(key), !backupKey.isEmpty());
    }

    // Every followed key is backed up under a key of its own.
    void followedKeysHaveDistinctBackupKeys()
    {
        QSet<QString> seen;
        for (const QString &key : PreferenceEdits::followed()) {
            const QString backup = PreferenceEdits::backupKey(key);
            QVERIFY2(!backup.isEmpty(), qPrintable(key));
            QVERIFY2(!seen.contains(backup), qPrintable(backup));
            seen.insert(backup);
        }
        QCOMPARE(seen.size(), 6);
    }

    // An edit made on this computer reaches the backup under the key the
    // hosts read, and the pending edit is then gone.
    void aPendingEditReachesTheBackup()
    {
        TestEnvironment environment;
        PreferenceEdits::changed(u"app.typeface"_s, u"serif"_s);
        PreferenceEdits::changed(u"desktop.columns.sidebarShare"_s, u"0.3"_s);
        PreferencesBackup backup;
        backup.reconcilePendingEdits();
        QVERIFY(backup.records().contains(u"app.relay.typeface"_s));
        QCOMPARE(backup.records().value(u"app.relay.typeface"_s).value, std::optional<QString>(u"serif"_s));
        QCOMPARE(backup.records().size(), 1);
        QVERIFY(!environment.defaults().contains(PreferenceEdits::pendingKey(u"app.typeface"_s)));
    }

    // An edit an earlier version left pending under its former key is moved at
    // start and then reaches the backup like any other; a pending edit whose
    // record names another key is dropped.
    void aFormerPendingEditReachesTheBackupAfterTheMove()
    {
        TestEnvironment environment;
        const BackupRecord former{u"app.relay.fontSize"_s, BackupRecord::nextVersion(std::nullopt),
                                  u"large"_s};
        environment.defaults().set(u"pending.edit.relay.fontSize"_s,
                                   QJsonDocument(former.toJson()).toJson(QJsonDocument::Compact));
        const BackupRecord stray{u"app.brand"_s, BackupRecord::nextVersion(std::nullopt), u"prism"_s};
        environment.defaults().set(PreferenceEdits::pendingKey(u"app.brand"_s),
                                   QJsonDocument(stray.toJson()).toJson(QJsonDocument::Compact));

        preferencemigration::moveFormerKeys();
        PreferencesBackup backup;
        backup.reconcilePendingEdits();
        QCOMPARE(backup.records().value(u"app.relay.fontSize"_s), former);
        QVERIFY(!backup.records().contains(u"app.brand"_s));
        QVERIFY(!backup.records().contains(u"app.relay.brand"_s));
        QVERIFY(!environment.defaults().contains(u"pending.edit.relay.fontSize"_s));
        QVERIFY(!environment.defaults().contains(PreferenceEdits::pendingKey(u"app.fontSize"_s)));
    }
};

} // namespace testpreferenceedits

QTEST_GUILESS_MAIN(testpreferenceedits::TestPreferenceEdits)
#include "TestPreferenceEdits.moc"
