/*
 * Checks the handoff pieces: choosing handoff targets from accounts, the chain label and bar
 * rules, how long the bar stays and which chains it remembers as closed, and the bar and baton
 * banner widgets. Helpers build accounts, segments whose account id equals their segment id, and
 * chains with a fixed logical id. Tests that depend on preferences build an in-memory Defaults and
 * wrap it in a SharedDefaults, and the code under test reads that while the wrapper lives. The
 * last test saves pictures of the widgets in light and dark themes to a renders folder next to the
 * build directory.
 */
#include "SharedDefaults.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "handoff/HandoffChainViews.h"
#include "handoff/core/HandoffChainRules.h"
#include "handoff/core/HandoffTargets.h"
#include "model/EngineStyle.h"
#include "platform/Defaults.h"
#include "ui-kit/Look.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace testhandoffchain {

namespace {
Account account(const QString &id, const QString &engine, const QString &label, bool signedIn = true,
                bool demo = false)
{
    Account a;
    a.id = id;
    a.engine = engine;
    a.label = label;
    a.signedIn = signedIn;
    a.demo = demo;
    return a;
}

// An API service is an account whose engine is api and whose api field is set; handoffTargets tags
// such accounts as API.
Account apiService(const QString &id)
{
    Account a = account(id, QStringLiteral("api"), QStringLiteral("Models"));
    a.api = Account::API{};
    return a;
}

// segmentId and accountId share one id, so a chain can be built from a single name per segment.
Transcript::HandoffSegment segment(const QString &id, const QString &engine, const QString &label,
                                 std::optional<QString> agent = std::nullopt)
{
    Transcript::HandoffSegment s;
    s.segmentId = id;
    s.accountId = id;
    s.accountLabel = label;
    s.engine = engine;
    s.agent = std::move(agent);
    return s;
}

Transcript::HandoffChain chain(QList<Transcript::HandoffSegment> segments, const QString &active,
                             bool chainMode = false)
{
    Transcript::HandoffChain c;
    c.logicalId = QStringLiteral("L");
    c.chainMode = chainMode;
    c.activeSegmentId = active;
    c.segments = std::move(segments);
    return c;
}

// Creates the folder when it is missing; a failure there shows up later as a failed save.
QString rendersFolder()
{
    const QString dir = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/handoff");
    QDir().mkpath(dir);
    return dir;
}
} // namespace

class TestHandoffChain final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void targets()
    {
        // The short engine name is computed from an account, so the expected titles follow
        // whatever the code produces.
        const QString claude = account("x", "claude", "x").shortEngineName();
        const QList<Account> accounts{
            account("a", "claude", "Work"),
            account("b", "claude", "Home"),
            account("c", "codex", "Lab"),
            account("off", "codex", "Off", false),
            account("demo", "claude", "Demo", true, true),
        };
        // The excluded account still counts for the label rule.
        const QList<HandoffTarget> targets = handoffTargets(accounts, QStringLiteral("a"));
        // The excluded account, the signed-out one and the demo are left out, which leaves b and
        // c.
        QCOMPARE(targets.size(), 2);
        // b's engine is also a's, so its title adds its label after a middle dot, while c's title
        // is just its short engine name.
        QCOMPARE(targets.at(0), (HandoffTarget{"b", claude + QStringLiteral(" · Home")}));
        QCOMPARE(targets.at(1), (HandoffTarget{"c", account("c", "codex", "Lab").shortEngineName()}));
        // Nothing excluded: every eligible account, in order.
        QCOMPARE(handoffTargets(accounts, std::nullopt).size(), 3);
        // One API service among them: every title carries its source tag.
        QList<Account> mixed = accounts;
        mixed.append(apiService("api"));
        const QList<HandoffTarget> tagged = handoffTargets(mixed, QStringLiteral("a"));
        QCOMPARE(tagged.size(), 3);
        for (const HandoffTarget &target : tagged)
            QVERIFY2(target.title.startsWith(QStringLiteral("CLI · ")) ||
                         target.title.startsWith(QStringLiteral("API · ")),
                     qPrintable(target.title));
        // The API service comes last, after the accounts in their input order.
        QVERIFY(tagged.last().title.startsWith(QStringLiteral("API · ")));
        // An empty account list gives no targets at all.
        QVERIFY(handoffTargets(QList<Account>{}, std::nullopt).isEmpty());
    }

    // Chain mode always reads as the union mode label, even with no segments. Otherwise the label
    // names the segment before the active one: its agent if it has one, else its account label
    // when the engines match, else its engine name. An active id that matches nothing counts as
    // the last segment, and an agent on the active segment also leads to the engine name.
    void chainLabels_data()
    {
        QTest::addColumn<Transcript::HandoffChain>("chain");
        QTest::addColumn<QString>("label");
        const QString codexName = EngineStyle(QStringLiteral("codex")).name;
        QTest::newRow("first segment active")
            << chain({segment("1", "claude", "A"), segment("2", "codex", "B")}, "1", true)
            << QStringLiteral("联合模式");
        QTest::newRow("no matching segment uses the last")
            << chain({segment("1", "codex", "A"), segment("2", "claude", "B")}, "zz")
            << (QStringLiteral("来自 ") + codexName);
        QTest::newRow("same engine names the account")
            << chain({segment("1", "claude", "Work"), segment("2", "claude", "Home")}, "2")
            << QStringLiteral("来自 Work");
        QTest::newRow("the previous agent wins")
            << chain({segment("1", "claude", "Work", "Opus"), segment("2", "claude", "Home")}, "2")
            << QStringLiteral("来自 Opus");
        QTest::newRow("current agent means engine name")
            << chain({segment("1", "claude", "Work"), segment("2", "claude", "Home", "Sonnet")}, "2")
            << (QStringLiteral("来自 ") + EngineStyle(QStringLiteral("claude")).name);
        QTest::newRow("no segments") << chain({}, "x", true) << QStringLiteral("联合模式");
    }
    void chainLabels()
    {
        QFETCH(Transcript::HandoffChain, chain);
        QFETCH(QString, label);
        QCOMPARE(handoffchain::label(chain), label);
    }

    // A single segment shows the bar only in chain mode, while a chain that has been handed on
    // shows it either way.
    void theBarShowsForChainModeOrAHandedOnChain()
    {
        QVERIFY(!handoffchain::wantsBar(chain({segment("1", "claude", "A")}, "1")));
        QVERIFY(handoffchain::wantsBar(chain({segment("1", "claude", "A")}, "1", true)));
        QVERIFY(handoffchain::wantsBar(chain({segment("1", "claude", "A"), segment("2", "claude", "B")}, "2")));
    }

    // Stored seconds become milliseconds, truncated: 1.0019 gives 1001.9, cut to 1001. Absent,
    // zero, negative, infinite or overflowing values fall back to 5000 ms, where 1e17 s would be
    // 1e20 ms, past qint64. A positive value under a millisecond becomes 0.
    void shownFor_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("absent") << QVariant() << qint64(5000);
        QTest::newRow("2.5 s") << QVariant(2.5) << qint64(2500);
        QTest::newRow("zero") << QVariant(0) << qint64(5000);
        QTest::newRow("negative") << QVariant(-3) << qint64(5000);
        QTest::newRow("fraction of a millisecond cut") << QVariant(1.0019) << qint64(1001);
        QTest::newRow("a fraction of a millisecond is none") << QVariant(0.0004) << qint64(0);
        QTest::newRow("a long stay is kept") << QVariant(1e6) << qint64(1'000'000'000);
        QTest::newRow("overflow is the default") << QVariant(1e17) << qint64(5000);
        QTest::newRow("infinity is the default")
            << QVariant(std::numeric_limits<double>::infinity()) << qint64(5000);
    }
    void shownFor()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, ms);
        auto defaults = Defaults::inMemory();
        if (stored.isValid())
            defaults->set(QStringLiteral("app.handoffChainBarSeconds"), stored);
        const SharedDefaults shared(*defaults);
        QCOMPARE(handoffchain::shownForMs(), ms);
    }

    // Closing an already closed chain emits no second change. Keys are the logical id and active
    // segment id joined by a slash. After 300 further closes the first chain's key is pushed out,
    // and the stored list holds the 300 newest keys, oldest first, so it starts with 0/1.
    void theMemoryKeepsThreeHundredKeysAndSavesOnce()
    {
        auto defaults = Defaults::inMemory();
        const SharedDefaults shared(*defaults);
        HandoffChainBarMemory memory;
        QSignalSpy changes(&memory, &HandoffChainBarMemory::closedChanged);
        const auto first = chain({segment("1", "claude", "A")}, "1");
        memory.close(first);
        memory.close(first);
        QCOMPARE(changes.size(), 1);
        QVERIFY(memory.isClosed(first));
        for (int i = 0; i < 300; ++i) {
            auto c = first;
            c.logicalId = QString::number(i);
            memory.close(c);
        }
        QCOMPARE(memory.closed().size(), 300);
        QVERIFY(!memory.isClosed(first));
        const QStringList stored = defaults->value(HandoffChainBarMemory::storageKey).toStringList();
        QCOMPARE(stored.size(), 300);
        QCOMPARE(stored.first(), QStringLiteral("0/1"));
        // A new memory over the same preferences remembers; a new segment
        // of a closed chain shows again.
        HandoffChainBarMemory again;
        auto c = first;
        c.logicalId = QStringLiteral("299");
        // 299/1 was among the last 300 closed, so a fresh memory reading the same preferences
        // still sees it.
        QVERIFY(again.isClosed(c));
        c.activeSegmentId = QStringLiteral("2");
        QVERIFY(!again.isClosed(c));
    }

    // A stored value that is not a list, here the number 5, reads as an empty closed set.
    void aStoredValueOfAnotherShapeReadsAsNothing()
    {
        auto defaults = Defaults::inMemory();
        defaults->set(HandoffChainBarMemory::storageKey, 5);
        const SharedDefaults shared(*defaults);
        QVERIFY(HandoffChainBarMemory().closed().isEmpty());
    }

    // fromName gives the account label with the engine's display name in parentheses; toName
    // prefers the agent over the account label.
    void batonNames()
    {
        Transcript::Turn::HandoffBanner banner;
        banner.fromAccountLabel = QStringLiteral("Work");
        banner.fromEngine = QStringLiteral("claude");
        banner.toAccountLabel = QStringLiteral("Lab");
        banner.toEngine = QStringLiteral("codex");
        banner.toAgent = QStringLiteral("GPT-5");
        QCOMPARE(handoffchain::fromName(banner),
                 QStringLiteral("Work (") + EngineStyle(QStringLiteral("claude")).name + u')');
        QCOMPARE(handoffchain::toName(banner), QStringLiteral("GPT-5"));
    }

    // The menu lists each target, then a separator, then the options entry. Triggering an entry
    // runs its action, and the close button runs the close action. The trail label names the
    // engine of the segment before the active one.
    void theBarsMenuAndButtons()
    {
        QStringList calls;
        HandoffChainBar::Actions actions{[&](const QString &id) { calls << "handoff:" + id; },
                                       [&] { calls << "options"; }, [&] { calls << "close"; }};
        HandoffChainBar bar(chain({segment("1", "claude", "A"), segment("2", "codex", "B")}, "2"),
                          {HandoffTarget{"b", "Codex"}}, actions);
        QList<QAction *> entries = bar.menu()->actions();
        QCOMPARE(entries.size(), 3); // target, divider, "接力到…"
        QVERIFY(entries.at(1)->isSeparator());
        entries.at(0)->trigger();
        entries.at(2)->trigger();
        bar.findChild<QToolButton *>("handoffChainClose")->click();
        QCOMPARE(calls, (QStringList{"handoff:b", "options", "close"}));
        QCOMPARE(bar.findChild<QLabel *>("handoffChainTrail")->text(),
                 QStringLiteral("来自 ") + EngineStyle(QStringLiteral("claude")).name);

        HandoffChainBar lonely(chain({segment("1", "claude", "A")}, "1", true), {}, actions);
        // With no targets, only the options entry remains and no separator is added.
        QCOMPARE(lonely.menu()->actions().size(), 1);
    }

    // A 0.05 s stay lets the bar's own timer call close soon, and QTRY_COMPARE waits for it. The
    // key is removed afterwards so that later tests see the default.
    void theBarClosesItselfAfterItsTime()
    {
        m_env.defaults().set(QStringLiteral("app.handoffChainBarSeconds"), 0.05);
        int closes = 0;
        HandoffChainBar bar(chain({segment("1", "claude", "A")}, "1", true), {}, {{}, {}, [&] { ++closes; }});
        QTRY_COMPARE(closes, 1);
        m_env.defaults().remove(QStringLiteral("app.handoffChainBarSeconds"));
    }

    // The brief starts hidden and the toggle shows the view label. One click expands it, shows the
    // brief and switches to the collapse label.
    void theBatonToggles()
    {
        Transcript::Turn::HandoffBanner banner;
        banner.fromAccountLabel = QStringLiteral("Work");
        banner.fromEngine = QStringLiteral("claude");
        banner.toAccountLabel = QStringLiteral("Lab");
        banner.toEngine = QStringLiteral("codex");
        banner.handoffMarkdown = QStringLiteral("# 接力简报\n\n继续修复登录页。");
        HandoffBanner view(banner);
        view.resize(520, view.sizeHint().height());
        auto *toggle = view.findChild<QToolButton *>("batonBannerToggle");
        QCOMPARE(toggle->text(), QStringLiteral("查看接力上下文"));
        QVERIFY(view.findChild<QWidget *>("batonBannerBrief")->isHidden());
        toggle->click();
        QVERIFY(view.expanded());
        QCOMPARE(toggle->text(), QStringLiteral("收起接力上下文"));
        QVERIFY(!view.findChild<QWidget *>("batonBannerBrief")->isHidden());
    }

    // For each theme this builds a page filled with the paper colour, holding a collapsed banner,
    // an expanded banner and a bar, then grabs the page into a PNG named for the theme.
    void pictures()
    {
        Transcript::Turn::HandoffBanner banner;
        banner.fromAccountLabel = QStringLiteral("Work");
        banner.fromEngine = QStringLiteral("claude");
        banner.toAccountLabel = QStringLiteral("Lab");
        banner.toEngine = QStringLiteral("codex");
        banner.handoffMarkdown =
            QStringLiteral("# 接力简报\n\n继续修复登录页的表单校验，测试在 tests/login 下。");
        SharedLook look;
        for (const bool dark : {false, true}) {
            look.theme.setDark(dark);
            const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
            QWidget page;
            page.setAutoFillBackground(true);
            QPalette palette = page.palette();
            palette.setColor(QPalette::Window, Look::shared().color(&Ink::paper));
            page.setPalette(palette);
            auto *layout = new QVBoxLayout(&page);
            auto *collapsed = new HandoffBanner(banner, &page);
            auto *open = new HandoffBanner(banner, &page);
            open->setExpanded(true);
            auto *bar =
                new HandoffChainBar(chain({segment("1", "claude", "Work"), segment("2", "codex", "Lab")}, "2"),
                                  {HandoffTarget{"a", "Claude"}}, {}, &page);
            layout->addWidget(collapsed);
            layout->addWidget(open);
            layout->addWidget(bar);
            page.resize(560, page.sizeHint().height());
            page.show();
            QVERIFY(page.grab().save(rendersFolder() + QStringLiteral("/union-chain-") + suffix +
                                     QStringLiteral(".png")));
        }
    }
};

} // namespace testhandoffchain

// A full GUI main is needed, because these tests create and show widgets.
QTEST_MAIN(testhandoffchain::TestHandoffChain)
#include "TestHandoffChain.moc"
