// The account chooser's menu, the switch to another saved host and the plan
// and usage sheet, against the stand-in host, with renders in both looks.
#include "Await.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "accounts/AccountChoicesMenu.h"
#include "accounts/SavedConnectionSwitch.h"
#include "accounts/UsageSheet.h"
#include "accounts/core/AccountAvatars.h"
#include "accounts/core/UsageLoader.h"
#include "accounts/core/UsageRules.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Toasts.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace testaccountviews {

namespace {
// Two accounts plus API services, so the menu shows both account rows and API model entries.
StandInHost::Options accountViewsHostOptions()
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"), QStringLiteral("demo,demo-b"));
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_API_SERVICES"), QStringLiteral("1"));
    return options;
}

QString accountViewsRenders()
{
    // Renders go beside the build folder under renders/accounts; mkpath creates it when missing
    // and the absolute path is returned for file names.
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/accounts");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Everything one test needs, declared in the order it must be built: environment and look before
// the host, the workspace before the avatars that take it. Members are destroyed in reverse, so
// the workspace goes before its host.
struct AccountViewsWorld
{
    TestEnvironment env{Language::chinese};
    SharedLook look;
    StandInHost host{accountViewsHostOptions()};
    Workspace workspace;
    AccountAvatars avatars{workspace, workspace.backup()};
    // The last usage replies kept, as the application keeps them.
    usagerules::RecentUsage recent;

    AccountViewsWorld()
    {
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
    }
    // A world cannot be copied or moved; each test builds one in place.
    Q_DISABLE_COPY_MOVE(AccountViewsWorld)

    SavedHost saved() { return *workspace.selected(); }

    // The next usage read answers `reply` as it is.
    void answerUsage(const QJsonObject &reply)
    {
        // The usage read goes through the GET bootstrap path, so a fault there with status 200 and
        // the reply as body is what the sheet receives next.
        host.injectFaults(
            QJsonArray{QJsonObject{{"method", "GET"},
                                   {"path", "bootstrap"},
                                   {"status", 200},
                                   {"body", QString::fromUtf8(QJsonDocument(reply).toJson())}}});
    }

    // Renders `widget` in the light look, then the dark one.
    void render(QWidget *widget, const QString &name)
    {
        // Each look is rendered in turn and the light one is set again at the end, so later checks
        // do not run in the dark look.
        for (const bool dark : {false, true}) {
            look.theme.setDark(dark);
            // A few event loop turns let the theme change reach the widgets before the grab.
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::processEvents();
            const QString file =
                accountViewsRenders() + u'/' + name + (dark ? u"-dark.png"_qs : u"-light.png"_qs);
            // A failed QVERIFY here returns only from the helper, yet the test is still marked
            // failed.
            QVERIFY(widget->grab().save(file));
        }
        look.theme.setDark(false);
    }
};

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    // An empty string when no label has that name, so a comparison fails instead of dereferencing
    // null.
    return label ? label->text() : QString();
}

QAction *menuAction(const QMenu &menu, const QString &name)
{
    // Looks only at the menu's own actions by object name; actions inside a submenu are not found.
    for (QAction *action : menu.actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}
} // namespace

class TestAccountViews : public QObject
{
    Q_OBJECT

private slots:
    void usageSheetShowsWhatTheHostRead()
    {
        AccountViewsWorld world;
        // One window has a full reset time, one is over its limit with none, one is at zero with a
        // bare date; balance amounts are sent as strings.
        world.answerUsage(QJsonObject{
            {"planName", "Max"},
            {"windows",
             QJsonArray{
                 QJsonObject{
                     {"id", "five_hour"}, {"usedPercent", 42.25}, {"resetsAt", "2026-12-15T10:30:00.000Z"}},
                 QJsonObject{{"id", "seven_day"}, {"usedPercent", 150}},
                 QJsonObject{{"id", "seven_day_opus"}, {"usedPercent", 0}, {"resetsAt", "2026-12-15"}}}},
            {"balances",
             QJsonArray{QJsonObject{
                 {"currency", "USD"}, {"total", "12.5"}, {"granted", "2"}, {"toppedUp", "10.5"}}}},
            {"message", "余额由主机读取"},
            {"checkedAt", "2026-12-15T02:00:00Z"},
            {"status", "ok"}});
        // The plan hint is "pro", yet the pill must show "Max" from the reply.
        UsageSheet sheet(world.workspace, world.recent, world.saved(), QStringLiteral("pro"));
        sheet.resize(520, 640);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Waits for a window row to appear and then for the loader to finish, so the checks below
        // see the final state.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.findChild<QWidget *>(u"usageWindow-five_hour"_qs), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.loader().loading(), 30000);
        auto *plan = sheet.findChild<StatusPill *>(u"usagePlanName"_qs);
        QCOMPARE(plan->text(), u"Max"_qs);
        QStringList percents;
        for (QLabel *label : sheet.findChildren<QLabel *>(u"usagePercent"_qs))
            percents.append(label->text());
        // 42.25 shows with one decimal as 42.3%, whole numbers with none, and 150 is not capped at
        // a hundred.
        QCOMPARE(percents, (QStringList{u"42.3%"_qs, u"150%"_qs, u"0%"_qs}));
        // Only the window at or beyond its limit carries the pill.
        QCOMPARE(sheet.findChildren<StatusPill *>(u"usageLimit"_qs).size(), 1);
        // The single limit pill sits inside the seven_day row, the one at 150.
        QVERIFY(sheet.findChild<QWidget *>(u"usageWindow-seven_day"_qs)
                    ->findChild<StatusPill *>(u"usageLimit"_qs));
        QCOMPARE(labelText(&sheet, u"usageBalanceTotal"_qs).isEmpty(), false);
        QCOMPARE(labelText(&sheet, u"usageMessage"_qs), u"余额由主机读取"_qs);
        QVERIFY(labelText(&sheet, u"usageChecked"_qs).startsWith(u"最近查询 "_qs));
        // Refresh stays enabled after a successful read.
        QVERIFY(sheet.findChild<QAbstractButton *>(u"usageRefresh"_qs)->isEnabled());
        world.render(&sheet, u"usage-loaded"_qs);
    }

    void usageSheetStates()
    {
        AccountViewsWorld world;
        // A signedOut status carrying a message: the sheet must show its own empty line, not the
        // host's text.
        world.answerUsage(QJsonObject{{"windows", QJsonArray{}},
                                      {"checkedAt", "2026-12-15T02:00:00Z"},
                                      {"status", "signedOut"},
                                      {"message", "ignored"}});
        // No plan hint, so the plan pill falls back to its unknown label.
        UsageSheet sheet(world.workspace, world.recent, world.saved(), std::nullopt);
        sheet.resize(520, 480);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_COMPARE_WITH_TIMEOUT(labelText(&sheet, u"usageEmpty"_qs), u"请先在主机登录 Claude Code。"_qs,
                                  30000);
        QCOMPARE(sheet.findChild<StatusPill *>(u"usagePlanName"_qs)->text(), u"未知"_qs);
        world.render(&sheet, u"usage-signed-out"_qs);

        // A refused read with nothing shown yet is an error line.
        AccountViewsWorld failing;
        // A second world whose host refuses the next read with 404 and an error body.
        failing.host.injectFaults(QJsonArray{QJsonObject{{"method", "GET"},
                                                         {"path", "bootstrap"},
                                                         {"status", 404},
                                                         {"body", "{\"error\":\"没有这个账号\"}"}}});
        UsageSheet refused(failing.workspace, failing.recent, failing.saved(), QStringLiteral("Pro"));
        refused.resize(520, 480);
        refused.show();
        QVERIFY(QTest::qWaitForWindowExposed(&refused));
        // The error row appears and no reading indicator is left behind.
        QTRY_VERIFY_WITH_TIMEOUT(refused.findChild<QWidget *>(u"usageError"_qs), 30000);
        QVERIFY(!refused.findChild<QLabel *>(u"usageReading"_qs));
        failing.render(&refused, u"usage-failed"_qs);
    }

    void menuChoosesAnAccount()
    {
        AccountViewsWorld world;
        QMenu menu;
        int selected = 0;
        QStringList errors;
        accountchoicesmenu::Options options;
        options.didSelect = [&selected] { ++selected; };
        options.error = [&errors](const QString &text) { errors.append(text); };
        options.chooseHost = [](const SavedHost &) {};
        // didSelect counts picks, error collects texts and chooseHost does nothing, since only one
        // host is saved.
        accountchoicesmenu::add(&menu, world.workspace, world.avatars, world.saved(), options);
        QAction *current = menuAction(menu, u"cliAccount-demo"_qs);
        QAction *other = menuAction(menu, u"cliAccount-demo-b"_qs);
        QVERIFY(current && other);
        // The current account's row has the check mark and the display name, the other row its
        // bare id.
        QCOMPARE(current->text(), u"✓ CLI · Claude Code · Demo"_qs);
        QCOMPARE(other->text(), u"CLI · Claude Code · demo-b"_qs);
        // The current account's row carries an avatar icon.
        QVERIFY(!current->icon().isNull());
        QAction *model = menuAction(menu, u"apiModel-or/qwen3-coder"_qs);
        QVERIFY(model);
        QCOMPARE(model->text(), u"API · OpenRouter · qwen3-coder"_qs);
        // Only the one expected model entry is listed; the other model name must be absent.
        QVERIFY(!menuAction(menu, u"apiModel-kimi/kimi-k2"_qs));
        // One saved host: no host section.
        QVERIFY(!menuAction(menu, u"savedHost-"_qs + world.saved().id()));
        menu.adjustSize();
        world.render(&menu, u"account-menu"_qs);

        // Triggering switches at once: unlike the panel test, the account is compared without
        // waiting.
        other->trigger();
        QCOMPARE(world.workspace.account()->id, u"demo-b"_qs);
        QCOMPARE(selected, 1);
        QVERIFY(errors.isEmpty());
    }

    void switchAsksThenMoves()
    {
        AccountViewsWorld world;
        StandInHost second;
        await(world.workspace.pair(second.pairing(), QStringLiteral("second"), std::nullopt));
        // Pairing the second host selects it: go back to the first.
        SavedHost first;
        SavedHost other;
        // Tells the two saved hosts apart by pairing address and assigns each to first or other.
        for (const SavedHost &saved : world.workspace.book().hosts)
            (saved.pairing.address == world.host.pairing().address ? first : other) = saved;
        await(world.workspace.select(first));
        QCOMPARE(world.workspace.selected()->id(), first.id());

        QWidget content;
        content.resize(600, 400);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        // Starts as a value so the test can see a successful switch clear it to nullopt.
        std::optional<QString> error = u"earlier"_qs;
        int switched = 0;
        // The first callback receives the error text or nullopt, the second counts finished
        // switches.
        SavedConnectionSwitch connection(world.workspace, &content,
                                         {[&error](std::optional<QString> text) { error = std::move(text); },
                                          [&switched] { ++switched; }});

        // Cancelling changes nothing.
        connection.propose(other);
        // Proposing only opens the alert and waits in asking; nothing changes until an answer.
        QCOMPARE(connection.state(), SavedConnectionSwitch::State::asking);
        QVERIFY(connection.alert());
        QCOMPARE(connection.alert()->objectName(), u"switchConnectionAlert"_qs);
        // The alert's message is the book's title for the proposed host over the current routes.
        QCOMPARE(labelText(connection.alert(), u"alertMessage"_qs),
                 world.workspace.book().connectionTitle(other, world.workspace.routes()));
        connection.alert()->findChild<QAbstractButton *>(u"switchConnectionCancel"_qs)->click();
        // Cancel reaches idle through the event loop, hence QTRY, and the selection stays on
        // first.
        QTRY_COMPARE(connection.state(), SavedConnectionSwitch::State::idle);
        QCOMPARE(world.workspace.selected()->id(), first.id());

        // Confirmed: the content is blocked under the sign while it connects.
        second.injectFaults(
            QJsonArray{QJsonObject{{"method", "GET"}, {"path", "bootstrap"}, {"delayMs", 600}}});
        // The 600 ms delay on the second host's bootstrap keeps the switch in connecting long
        // enough to check the blocked content and render it.
        connection.propose(other);
        connection.alert()->findChild<QAbstractButton *>(u"switchConnectionConfirm"_qs)->click();
        // Connecting holds right after the click, before the event loop runs again.
        QCOMPARE(connection.state(), SavedConnectionSwitch::State::connecting);
        QVERIFY(!content.isEnabled());
        QVERIFY(connection.overlay() && connection.overlay()->isVisible());
        world.render(&content, u"switch-connecting"_qs);
        // Once the delayed bootstrap ends, success counts one switch, clears the error and
        // unblocks the content.
        QTRY_COMPARE_WITH_TIMEOUT(connection.state(), SavedConnectionSwitch::State::idle, 30000);
        QCOMPARE(switched, 1);
        QCOMPARE(error, std::nullopt);
        QVERIFY(content.isEnabled());
        QVERIFY(!connection.overlay()->isVisible());
        QCOMPARE(world.workspace.selected()->id(), other.id());

        // A host removed meanwhile ends in the failure alert.
        world.workspace.remove({first});
        // Proposing the removed host still asks first; the failure shows only after confirming.
        connection.propose(first);
        connection.alert()->findChild<QAbstractButton *>(u"switchConnectionConfirm"_qs)->click();
        QTRY_COMPARE_WITH_TIMEOUT(connection.state(), SavedConnectionSwitch::State::failed, 30000);
        QCOMPARE(connection.alert()->objectName(), u"switchConnectionFailure"_qs);
        QCOMPARE(labelText(connection.alert(), u"alertMessage"_qs), u"账号列表已更新，请重试"_qs);
        // The error callback gets the same text as the alert, and the switch count stays at one.
        QCOMPARE(error, std::optional(u"账号列表已更新，请重试"_qs));
        QCOMPARE(switched, 1);
        // The selection stays on the host that was current before the failed switch.
        QCOMPARE(world.workspace.selected()->id(), other.id());
        world.render(connection.alert(), u"switch-failed"_qs);
        // Done dismisses the failure alert and returns the switch to idle.
        connection.alert()->findChild<QAbstractButton *>(u"switchConnectionDone"_qs)->click();
        QTRY_COMPARE(connection.state(), SavedConnectionSwitch::State::idle);
    }
};

} // namespace testaccountviews

// Generates main, which runs each private slot as a test case.
QTEST_MAIN(testaccountviews::TestAccountViews)
#include "TestAccountViews.moc"
