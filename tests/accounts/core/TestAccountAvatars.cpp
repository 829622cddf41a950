/*
 * Tests AccountAvatars against a Workspace paired with a StandInHost. A locally chosen avatar is
 * shown at once, kept in the preferences as a versioned BackupRecord under "avatar." plus the
 * profile ID, and sent to the host with a PUT. Each refreshInfo then reconciles the device's
 * record with the host's record by version. AvatarWorld restores, pairs and syncs in its
 * constructor, and each test builds AccountAvatars after that, so whatever was seeded on the
 * device or the host is what the first refresh finds. The last test checks that a destroyed
 * AccountAvatars no longer takes part in refreshes.
 */
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "accounts/core/AccountAvatars.h"
#include "model/AvatarPreset.h"
#include "workspace/PreferencesBackup.h"
#include "workspace/Workspace.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace testaccountavatars {

namespace {
const QString kAccount = QStringLiteral("demo");
// The two versions share a zero-padded prefix and differ in the digit before the suffix, so kOlder
// sorts before kNewer whether they are compared as text or by the leading number.
const QString kOlder = QStringLiteral("0000000000000001-older");
const QString kNewer = QStringLiteral("0000000000000009-newer");

// The workspace paired with the stand-in host; the avatars are made by each
// test, once what this computer keeps is in place.
struct AvatarWorld
{
    // Declared first so that it is built before the host and workspace and destroyed after them.
    TestEnvironment env{Language::chinese};
    StandInHost host;
    Workspace workspace;

    AvatarWorld()
    {
        // The order matters: restore, then pair under the name "studio", then a forced sync, so
        // that account() and selected() hold values before any test reads them.
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
    }
    Q_DISABLE_COPY_MOVE(AvatarWorld)

    Account account() const { return *workspace.account(); }
    // Dereferences selected(), which is valid only after the constructor has paired the workspace.
    Pairing pairing() const { return workspace.selected()->pairing; }
    QString key() const
    {
        // The preferences key for this account and pairing; keepOnDevice and keptPreset both go
        // through it.
        return QStringLiteral("avatar.") + PreferencesBackup::profileID(account(), pairing());
    }
    // What this computer keeps of the account's avatar.
    void keepOnDevice(const QString &version, const QString &preset)
    {
        const BackupRecord record{key(), version, preset};
        // Stored as the compact JSON bytes of a BackupRecord, the same shape that keptPreset reads
        // back.
        env.defaults().set(key(), QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
    }
    std::optional<QString> keptPreset()
    {
        const auto data = env.defaults().data(key());
        // Missing or unreadable data yields nullopt instead of failing the test.
        const auto record = data ? BackupRecord::fromJson(*data) : std::nullopt;
        return record ? record->value : std::nullopt;
    }
    // The host's own avatar of the account, set as another device would.
    void keepOnHost(const QString &version, const QString &preset)
    {
        // Seeds the host with its own PUT, which hostWrites also counts; tests therefore take
        // their baseline only after seeding.
        host.call("PUT", QStringLiteral("accounts/") + kAccount,
                  QJsonObject{{"version", version}, {"preset", preset}});
    }
    // Counts every PUT to this account, including any seeding PUT from keepOnHost.
    int hostWrites() { return host.requestCount(QStringLiteral("PUT accounts/") + kAccount); }
};
} // namespace

class TestAccountAvatars : public QObject
{
    Q_OBJECT

private slots:
    // A chosen avatar shows at once, stays on this computer and reaches the
    // host, which then lists it with the account.
    void aChosenAvatarIsKeptAndReachesTheHost()
    {
        AvatarWorld world;
        AccountAvatars avatars(world.workspace, world.workspace.backup());
        QSignalSpy changed(&avatars, &AccountAvatars::changed);
        // A fresh world has no avatar for the account.
        QCOMPARE(avatars.avatar(world.account(), world.pairing()), std::nullopt);

        avatars.saveAvatar(AvatarPreset::panda, world.account(), world.pairing());
        QCOMPARE(avatars.avatar(world.account(), world.pairing()), std::optional(AvatarPreset::panda));
        QCOMPARE(avatars.currentAvatar(*world.workspace.selected()), std::optional(AvatarPreset::panda));
        // At least once, because a single save may emit changed more than once.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(world.keptPreset(), std::optional(u"panda"_qs));
        // The host write is asynchronous, so it is polled for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(world.hostWrites(), 1, 10000);
        QCOMPARE(world.host.lastBody(QStringLiteral("PUT accounts/demo")).value("preset").toString(),
                 u"panda"_qs);

        // After a refresh, the host lists the saved preset with the account.
        await(world.workspace.refreshInfo());
        QVERIFY(world.account().avatar);
        QCOMPARE(world.account().avatar->preset, std::optional(u"panda"_qs));
        // Choosing it again writes nothing new to the host.
        avatars.saveAvatar(AvatarPreset::panda, world.account(), world.pairing());
        await(world.workspace.refreshInfo());
        QCOMPARE(world.hostWrites(), 1);
    }

    // Each reading of the host's information brings the two sides in step:
    // the newer version wins on this computer, and the host is told only of
    // a newer one it does not have.
    void readingTheHostBringsBothInStep_data()
    {
        QTest::addColumn<QString>("deviceVersion"); // empty: nothing kept here
        QTest::addColumn<QString>("devicePreset");
        QTest::addColumn<QString>("hostVersion"); // empty: the host has none
        QTest::addColumn<QString>("hostPreset");
        QTest::addColumn<QString>("shown"); // empty: no avatar
        // Whether the refresh should send exactly one PUT to the host.
        QTest::addColumn<bool>("hostTold");

        QTest::newRow("this computer's is newer") << kNewer << "dino" << kOlder << "mint"
                                                  << "dino" << true;
        QTest::newRow("the host's is newer") << kOlder << "dino" << kNewer << "mint"
                                             << "mint" << false;
        QTest::newRow("the same version") << kNewer << "dino" << kNewer << "dino"
                                          << "dino" << false;
        QTest::newRow("only this computer's") << kOlder << "dino"
                                              << ""
                                              << ""
                                              << "dino" << true;
        QTest::newRow("only the host's") << ""
                                         << "" << kOlder << "mint"
                                         << "mint" << false;
        // The host's version is newer but its preset maps to no AvatarPreset, so the device keeps
        // dino and nothing is sent.
        QTest::newRow("the host's is a picture unknown here") << kOlder << "dino" << kNewer << "unicorn"
                                                              << "dino" << false;
        QTest::newRow("none anywhere") << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "" << false;
    }
    void readingTheHostBringsBothInStep()
    {
        QFETCH(QString, deviceVersion);
        QFETCH(QString, devicePreset);
        QFETCH(QString, hostVersion);
        QFETCH(QString, hostPreset);
        QFETCH(QString, shown);
        QFETCH(bool, hostTold);

        AvatarWorld world;
        if (!deviceVersion.isEmpty())
            world.keepOnDevice(deviceVersion, devicePreset);
        if (!hostVersion.isEmpty())
            world.keepOnHost(hostVersion, hostPreset);
        // Taken after seeding so that keepOnHost's own PUT is not counted.
        const int writesBefore = world.hostWrites();
        // Built only after both records are in place, so the refresh below sees them.
        AccountAvatars avatars(world.workspace, world.workspace.backup());

        await(world.workspace.refreshInfo());
        // shown is a raw preset name, which fromRawValue turns into the expected AvatarPreset.
        const auto expected = shown.isEmpty() ? std::nullopt : avatarpreset::fromRawValue(shown);
        QCOMPARE(avatars.avatar(world.account(), world.pairing()), expected);
        QCOMPARE(world.keptPreset(), shown.isEmpty() ? std::nullopt : std::optional(shown));
        QCOMPARE(world.hostWrites() - writesBefore, hostTold ? 1 : 0);
        if (hostTold) {
            QCOMPARE(world.host.lastBody(QStringLiteral("PUT accounts/demo")).value("preset").toString(),
                     shown);
            // A second refresh confirms that the host now lists the winning preset with the
            // account.
            await(world.workspace.refreshInfo());
            QCOMPARE(world.account().avatar->preset, std::optional(shown));
        }
    }

    // Once the avatars are gone, reading the host no longer touches them.
    void readingTheHostAfterTheAvatarsWentTellsTheHostNothing()
    {
        AvatarWorld world;
        world.keepOnDevice(kNewer, QStringLiteral("dino"));
        auto avatars = std::make_unique<AccountAvatars>(world.workspace, world.workspace.backup());
        // Destroyed before any refresh can reach it.
        avatars.reset();
        const int writesBefore = world.hostWrites();
        await(world.workspace.refreshInfo());
        QCOMPARE(world.hostWrites(), writesBefore);
        // The account lists either no avatar or one without a version, so the device's newer dino
        // never reached the host.
        QVERIFY(!world.account().avatar || world.account().avatar->version.isEmpty());
    }
};

} // namespace testaccountavatars

QTEST_MAIN(testaccountavatars::TestAccountAvatars)
#include "TestAccountAvatars.moc"
