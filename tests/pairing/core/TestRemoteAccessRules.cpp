/*
 * Checks the remoteaccess rules behind the remote-access screen: which section, title and buttons
 * a connection step shows, the step list, and when a pairing link is visible. It also checks the
 * text lines for expiry, relative time, paired devices, permission ceilings and settings defaults.
 * Each slot calls these free functions directly with fixed inputs, pinning "now" to a constant
 * instant so that no result depends on the clock. The TestEnvironment member is built with the
 * test object and sets Chinese as the interface language, so the expected texts are the source
 * strings.
 */
#include "pairing/core/RemoteAccessRules.h"

#include "TestEnvironment.h"

#include <QTest>

namespace testremoteaccessrules {

using remoteaccess::Section;
using Step = RemoteConnection::Step;

class TestRemoteAccessRules : public QObject
{
    Q_OBJECT
    // Texts as written: the interface in the source language.
    TestEnvironment m_environment{Language::chinese};

private slots:
    // Step 0 is host and 1 is connect, cast at the stepSection call; at host the section stays
    // host whatever the flags.
    void stepSection_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("readyForPhone");
        QTest::addColumn<bool>("relayReady");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("hasInvite");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("back");

        QTest::newRow("host") << 0 << false << false << false << false << int(Section::host) << "连接这台电脑"
                              << "下一步" << false;
        QTest::newRow("host, ready") << 0 << true << true << false << true << int(Section::host)
                                     << "连接这台电脑"
                                     << "下一步" << false;
        // The ready section needs both readyForPhone and relayReady; hasInvite only switches the
        // primary button between making a first code and a new one.
        QTest::newRow("ready, no link")
            << 1 << true << true << false << false << int(Section::ready) << "用 iPhone 连进来"
            << "生成手机配对码" << false;
        QTest::newRow("ready, a link")
            << 1 << true << true << false << true << int(Section::ready) << "用 iPhone 连进来"
            << "生成新配对码" << false;
        // Any other mix at connect is waiting with a retry button; the title stays the iPhone one
        // while readyForPhone holds, and Back is offered only when neither busy nor readyForPhone
        // is set.
        QTest::newRow("waiting") << 1 << false << false << false << false << int(Section::waiting)
                                 << "开启远程连接"
                                 << "重试" << true;
        QTest::newRow("waiting, busy")
            << 1 << false << false << true << false << int(Section::waiting) << "开启远程连接"
            << "重试" << false;
        QTest::newRow("ready for phone, relay gone")
            << 1 << true << false << false << true << int(Section::waiting) << "用 iPhone 连进来"
            << "重试" << false;
        QTest::newRow("relay ready, not for phone")
            << 1 << false << true << false << false << int(Section::waiting) << "开启远程连接"
            << "重试" << true;
    }

    void stepSection()
    {
        QFETCH(int, step);
        QFETCH(bool, readyForPhone);
        QFETCH(bool, relayReady);
        QFETCH(bool, busy);
        QFETCH(bool, hasInvite);
        QFETCH(int, section);
        QFETCH(QString, title);
        QFETCH(QString, primary);
        QFETCH(bool, back);
        // Cast from int because the data column holds ints.
        const auto s = remoteaccess::stepSection(Step(step), readyForPhone, relayReady, busy, hasInvite);
        QCOMPARE(int(s.section), section);
        QCOMPARE(s.title, title);
        QCOMPARE(s.primary, primary);
        QCOMPARE(s.backOffered, back);
    }

    // For each step the list has two rows numbered from 1, and only the row for the given step is
    // marked current.
    void exactlyOneStepIsCurrent()
    {
        for (Step step : {Step::host, Step::connect}) {
            const auto rows = remoteaccess::stepRows(step);
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows[0].current, step == Step::host);
            QCOMPARE(rows[1].current, step == Step::connect);
            QCOMPARE(rows[0].number, 1);
            QCOMPARE(rows[1].title, QStringLiteral("连接 iPhone"));
        }
    }

    // The test is strict: an expiry equal to now already hides the link, and so does a missing
    // link or a missing expiry.
    void theLinkShowsOnlyBeforeItsExpiry()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        const QUrl link(QStringLiteral("virurevor://pair?x"));
        QVERIFY(remoteaccess::linkShown(link, now.addSecs(60), now));
        QVERIFY(!remoteaccess::linkShown(link, now, now));
        QVERIFY(!remoteaccess::linkShown(link, now.addSecs(-1), now));
        QVERIFY(!remoteaccess::linkShown(link, std::nullopt, now));
        QVERIFY(!remoteaccess::linkShown(std::nullopt, now.addSecs(60), now));
    }

    // At 15:07 local time en_US writes 3:07 PM on a twelve-hour clock and de_DE writes 15:07.
    void theExpiryLineUsesTheLocalesClock()
    {
        const QDateTime at = QDateTime(QDate(2026, 3, 1), QTime(15, 7), Qt::LocalTime);
        const QString english = remoteaccess::expiryLine(at, QLocale(QStringLiteral("en_US")));
        QVERIFY2(english.contains(QStringLiteral("3:07")), qPrintable(english));
        QVERIFY2(english.contains(QStringLiteral("PM")), qPrintable(english));
        QVERIFY2(
            remoteaccess::expiryLine(at, QLocale(QStringLiteral("de_DE"))).contains(QStringLiteral("15:07")),
            qPrintable(remoteaccess::expiryLine(at, QLocale(QStringLiteral("de_DE")))));
    }

    void deviceRows()
    {
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        PairedDevice device;
        // lastSeenAt holds milliseconds since the epoch as a double; five minutes before now reads
        // as 5 minutes ago.
        device.lastSeenAt = double(now.addSecs(-5 * 60).toMSecsSinceEpoch());
        // With no name the title falls back to a placeholder, and with no source there is no
        // source line.
        QCOMPARE(remoteaccess::deviceTitle(device), QStringLiteral("未命名设备"));
        QVERIFY(!remoteaccess::deviceSourceLine(device));
        QCOMPARE(remoteaccess::lastUsedLine(device, now), QStringLiteral("上次使用：5 分钟前"));
        device.name = QStringLiteral("Ann's phone");
        device.source = QStringLiteral("demo-invite");
        QCOMPARE(remoteaccess::deviceTitle(device), QStringLiteral("Ann's phone"));
        // demo-invite gets its own source line, while plain invite, checked next, gives none.
        QCOMPARE(remoteaccess::deviceSourceLine(device),
                 std::optional<QString>(QStringLiteral("通过演示邀请配对")));
        device.source = QStringLiteral("invite");
        QVERIFY(!remoteaccess::deviceSourceLine(device));
    }

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // Ten seconds ago and a time 300 seconds ahead both read as just now.
        QTest::newRow("now") << qint64(10) << "刚刚";
        QTest::newRow("a future time") << qint64(-300) << "刚刚";
        // Three hours and five seconds shows as 3 hours and thirty hours as yesterday; 15 days
        // gives 2 weeks (15/7 ≈ 2.1) and 800 days gives 2 years (800/365 ≈ 2.2).
        QTest::newRow("hours") << qint64(3 * 3600 + 5) << "3 小时前";
        QTest::newRow("yesterday") << qint64(30 * 3600) << "昨天";
        QTest::newRow("days") << qint64(3 * 86400) << "3 天前";
        QTest::newRow("weeks") << qint64(15 * 86400) << "2 周前";
        QTest::newRow("years") << qint64(800 * 86400) << "2 年前";
    }

    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        // The offset is subtracted, so positive values lie in the past.
        QCOMPARE(remoteaccess::relativeTime(now.addSecs(-secondsAgo), now), expected);
    }

    void ceilingsAreSortedByScalarsAndUnknownModesShowRaw()
    {
        HostSettings settings;
        // Unset ceilings and an empty map both give no rows.
        QVERIFY(remoteaccess::ceilingRows(settings).isEmpty());
        settings.phoneCeilings = QMap<QString, QString>{};
        QVERIFY(remoteaccess::ceilingRows(settings).isEmpty());
        settings.phoneCeilings =
            QMap<QString, QString>{{QStringLiteral("/work/b/app"), QStringLiteral("plan")},
                                   {QStringLiteral("/work/B/app"), QStringLiteral("wide-open")},
                                   {QStringLiteral("/work/\U0001F600"), QStringLiteral("auto")},
                                   {QStringLiteral("/work/\uFFFD"), QStringLiteral("full")}};
        const auto rows = remoteaccess::ceilingRows(settings);
        QStringList paths;
        for (const auto &row : rows)
            paths << row.path;
        // Upper case before lower case; U+FFFD before U+1F600, which UTF-16
        // order would reverse.
        QCOMPARE(paths, (QStringList{QStringLiteral("/work/B/app"), QStringLiteral("/work/b/app"),
                                     QStringLiteral("/work/\uFFFD"), QStringLiteral("/work/\U0001F600")}));
        // The name is the last path part, so two rows can share it.
        QCOMPARE(rows[0].name, QStringLiteral("app"));
        QCOMPARE(rows[1].name, QStringLiteral("app"));
        // An unknown mode keeps its raw text as title, while plan gets its translated title.
        QCOMPARE(rows[0].title, QStringLiteral("wide-open"));
        QCOMPARE(rows[1].title, QStringLiteral("仅规划"));
    }

    void switchDefaultsAndTheSection()
    {
        HostSettings settings;
        // With nothing set the ceiling is full, low-risk-only notification is off,
        // phone-to-desktop sessions are on and the permissions section is hidden; a missing
        // settings value also hides it.
        QCOMPARE(remoteaccess::defaultCeiling(settings), QStringLiteral("full"));
        QVERIFY(!remoteaccess::notifyLowRiskOnly(settings));
        QVERIFY(remoteaccess::phoneToDesktopSessions(settings));
        QVERIFY(!remoteaccess::phonePermissionsShown(settings));
        QVERIFY(!remoteaccess::phonePermissionsShown(std::nullopt));
        // The ceiling and the sessions switch both change before the section is checked, so this
        // row does not tell which one shows it.
        settings.phoneCeilingDefault = QStringLiteral("plan");
        settings.phoneToDesktopSessions = false;
        QVERIFY(remoteaccess::phonePermissionsShown(settings));
        QCOMPARE(remoteaccess::modeTitle(remoteaccess::defaultCeiling(settings)), QStringLiteral("仅规划"));
        QVERIFY(!remoteaccess::phoneToDesktopSessions(settings));
        QStringList identifiers;
        // modes() lists the five modes from plan to full in this order.
        for (const auto &mode : remoteaccess::modes())
            identifiers << mode.identifier;
        QCOMPARE(identifiers, (QStringList{QStringLiteral("plan"), QStringLiteral("default"),
                                           QStringLiteral("acceptEdits"), QStringLiteral("auto"),
                                           QStringLiteral("full")}));
    }
};

} // namespace testremoteaccessrules

// Runs the slots under a QCoreApplication without GUI.
QTEST_GUILESS_MAIN(testremoteaccessrules::TestRemoteAccessRules)
#include "TestRemoteAccessRules.moc"
