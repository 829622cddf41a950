/*
 * Checks the usagerules helpers that turn a usage reply into display text: percent text and meter
 * width, reset-time text, plan names, status rows, balance detail, and RecentUsage keyed by host
 * and account. Slots that check localised text create a Chinese TestEnvironment locally.
 * resetTimes also sets TZ to UTC, so the calendar date it expects does not depend on the machine's
 * zone.
 */
#include "TestEnvironment.h"
#include "accounts/core/UsageRules.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testusagerules {

class TestUsageRules : public QObject
{
    Q_OBJECT

private slots:
    // fillWidth scales percent to the track (percent / 100 × 200) and caps it at the full width.
    // Any positive value is raised to at least 6 (0.5 gives 1, shown as 6). Zero and negative give
    // no fill. The text keeps at most one fraction digit (42.25 → "42.3%"), and limitReached is
    // true from 100 up.
    void meter_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fill"); // width of the filled capsule in a 200-wide track, -1 none
        QTest::addColumn<bool>("limit");
        QTest::newRow("none used") << 0.0 << "0%" << -1.0 << false;
        QTest::newRow("a sliver keeps the minimum width") << 0.5 << "0.5%" << 6.0 << false;
        QTest::newRow("whole number, no fraction digit") << 42.0 << "42%" << 84.0 << false;
        QTest::newRow("one fraction digit, never two") << 42.25 << "42.3%" << 84.5 << false;
        QTest::newRow("just below the limit") << 99.9 << "99.9%" << 199.8 << false;
        QTest::newRow("at the limit") << 100.0 << "100%" << 200.0 << true;
        QTest::newRow("beyond the limit: a full bar") << 150.0 << "150%" << 200.0 << true;
        QTest::newRow("negative reads as nothing") << -5.0 << "-5%" << -1.0 << false;
    }
    void meter()
    {
        QFETCH(double, percent);
        QFETCH(QString, text);
        QFETCH(double, fill);
        QFETCH(bool, limit);
        QCOMPARE(usagerules::percentText(percent, QLocale::c()), text);
        // The track width is 200, so 42.0 percent gives 84.
        const auto width = usagerules::fillWidth(percent, 200);
        QCOMPARE(width.has_value(), fill >= 0);
        if (width)
            QCOMPARE(*width, fill);
        QCOMPARE(usagerules::limitReached(percent), limit);
    }

    // resetText accepts only timestamps with fractional seconds and a zone of either Z or ±hhmm
    // without a colon. Every other form gives nullopt.
    void resetTimes_data()
    {
        QTest::addColumn<QString>("resetsAt");
        QTest::addColumn<bool>("shown");
        QTest::newRow("UTC with fractional seconds") << "2026-12-15T10:30:00.000Z" << true;
        QTest::newRow("zone without a colon") << "2026-12-15T10:30:00.5+0800" << true;
        QTest::newRow("without fractional seconds") << "2026-12-15T10:30:00Z" << false;
        QTest::newRow("zone with a colon") << "2026-12-15T10:30:00.000+08:00" << false;
        QTest::newRow("a bare date") << "2026-12-15" << false;
        QTest::newRow("not a date") << "soon" << false;
    }
    void resetTimes()
    {
        QFETCH(QString, resetsAt);
        QFETCH(bool, shown);
        TestEnvironment env(Language::chinese);
        // Under UTC, both accepted cases fall on 15 December: 10:30Z directly, and 10:30+0800 as
        // 02:30Z.
        qputenv("TZ", "UTC");
        const auto text = usagerules::resetText(resetsAt, QLocale(QStringLiteral("zh_CN")));
        QCOMPARE(text.has_value(), shown);
        if (text)
            QVERIFY2(text->startsWith(u"重置于 12月15日"_qs), qPrintable(*text));
        // An absent timestamp gives no reset text.
        QVERIFY(!usagerules::resetText(std::nullopt, QLocale::c()));
    }

    // planText tries planName first, then plan capitalised, then the fallback capitalised word by
    // word ("max plan" → "Max Plan"). With nothing at all it gives the "unknown" text.
    void plan()
    {
        TestEnvironment env(Language::chinese);
        AccountUsage usage;
        QCOMPARE(usagerules::planText(std::nullopt, std::nullopt), u"未知"_qs);
        // With no usage reply, the fallback plan string is used, capitalised word by word.
        QCOMPARE(usagerules::planText(std::nullopt, u"max plan"_qs), u"Max Plan"_qs);
        // A usage with no plan fields falls through to the fallback "Pro".
        QCOMPARE(usagerules::planText(usage, u"Pro"_qs), u"Pro"_qs);
        usage.plan = QStringLiteral("team");
        QCOMPARE(usagerules::planText(usage, u"Pro"_qs), u"Team"_qs);
        usage.planName = QStringLiteral("Team Premium");
        QCOMPARE(usagerules::planText(usage, u"Pro"_qs), u"Team Premium"_qs);
    }

    // signedOut ignores the message. unsupported and error put a fixed sentence first and add the
    // message on a new line when there is one. Any other status shows the message alone, or a
    // default line without one. The CLI name "Codex" is inserted into the sentences.
    void statusRows_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message"); // "-" none
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("signed out hides the message") << "signedOut"
                                                      << "note"
                                                      << "person.crop.circle.badge.exclamationmark"
                                                      << "请先在主机登录 Codex。";
        QTest::newRow("unsupported with a note") << "unsupported"
                                                 << "note"
                                                 << "minus.circle"
                                                 << "Codex 不提供可读取的用量。\nnote";
        QTest::newRow("unsupported alone") << "unsupported"
                                           << "-"
                                           << "minus.circle"
                                           << "Codex 不提供可读取的用量。";
        QTest::newRow("error with a note") << "error"
                                           << "boom"
                                           << "exclamationmark.triangle"
                                           << "读取用量失败。\nboom";
        QTest::newRow("other with a note") << "ok"
                                           << "note"
                                           << "chart.bar"
                                           << "note";
        QTest::newRow("other without a note") << "weird"
                                              << "-"
                                              << "chart.bar"
                                              << "当前 CLI 暂未返回用量窗口。";
    }
    void statusRows()
    {
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        TestEnvironment env(Language::chinese);
        AccountUsage usage;
        usage.status = status;
        if (message != u"-")
            usage.message = message;
        QCOMPARE(usagerules::statusRow(usage, u"Codex"_qs), (usagerules::StatusRow{symbol, text}));
    }

    // balanceDetail needs both toppedUp and granted, passes their text through unparsed ("two"
    // stays "two"), and puts the currency at the end.
    void balanceDetailNeedsBoth()
    {
        TestEnvironment env(Language::chinese);
        AccountUsage::Balance balance;
        balance.currency = QStringLiteral("USD");
        balance.total = QStringLiteral("10");
        QVERIFY(!usagerules::balanceDetail(balance));
        balance.toppedUp = QStringLiteral("8");
        QVERIFY(!usagerules::balanceDetail(balance));
        balance.granted = QStringLiteral("two");
        const auto detail = usagerules::balanceDetail(balance);
        QVERIFY(detail);
        QVERIFY2(detail->startsWith(u"充值 "_qs) && detail->endsWith(u" · 赠送 two USD"_qs),
                 qPrintable(*detail));
    }

    // Entries are keyed by host address plus account, so changing either one misses.
    void recentIsPerHostAndAccount()
    {
        SavedHost one;
        one.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:1"));
        SavedHost two;
        two.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:2"));
        usagerules::RecentUsage recent;
        AccountUsage usage;
        usage.status = QStringLiteral("ok");
        recent.store(one, u"a"_qs, usage);
        QVERIFY(recent.value(one, u"a"_qs));
        QVERIFY(!recent.value(two, u"a"_qs));
        QVERIFY(!recent.value(one, u"b"_qs));
    }
};

} // namespace testusagerules

QTEST_MAIN(testusagerules::TestUsageRules)
#include "TestUsageRules.moc"
