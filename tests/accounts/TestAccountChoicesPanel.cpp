// The library screen's account panel offers the account chooser's entries
// as rows, and a row chooses like the menu entry.
#include "Await.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "accounts/AccountChoicesPanel.h"
#include "accounts/core/AccountAvatars.h"
#include "ui-kit/Buttons.h"
#include "workspace/Workspace.h"

#include <QTest>

namespace testaccountchoicespanel {

namespace {
StandInHost::Options panelHostOptions()
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"), QStringLiteral("demo,demo-b"));
    return options;
}
} // namespace

class TestAccountChoicesPanel : public QObject
{
    Q_OBJECT

private slots:
    void rowsChooseTheAccount()
    {
        TestEnvironment env{Language::chinese};
        SharedLook look;
        StandInHost host{panelHostOptions()};
        Workspace workspace;
        AccountAvatars avatars{workspace, workspace.backup()};
        // Restore, pair and sync must run in this order, so that the workspace has a selected host
        // and its account list before the panel is built.
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        QCOMPARE(workspace.account()->id, u"demo"_qs);

        QStringList errors;
        int selected = 0;
        // The error callback collects texts and the selection callback counts picks, so the test
        // can check both after the click.
        const LibraryAccountChoices choices = accountchoicespanel::factory(workspace, avatars);
        std::unique_ptr<QWidget> panel(choices(
            *workspace.selected(), [&errors](const QString &text) { errors.append(text); },
            [&selected] { ++selected; }, nullptr));
        QVERIFY(panel);
        auto *current = panel->findChild<MenuRow *>(u"cliAccount-demo"_qs);
        auto *other = panel->findChild<MenuRow *>(u"cliAccount-demo-b"_qs);
        QVERIFY(current && other);
        // The chosen account is marked as in the menu.
        QVERIFY(current->text().startsWith(u"✓"_qs));
        QVERIFY(!other->text().startsWith(u"✓"_qs));
        // No host section without a way to choose hosts.
        for (MenuRow *row : panel->findChildren<MenuRow *>())
            QVERIFY(!row->objectName().startsWith(u"savedHost-"_qs));
        // The click switches the account asynchronously, hence the waiting comparisons with a
        // thirty second limit.
        other->click();
        QTRY_COMPARE_WITH_TIMEOUT(workspace.account()->id, u"demo-b"_qs, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(selected, 1, 30000);
        // A successful switch must report no error text.
        QVERIFY(errors.isEmpty());
    }
};

} // namespace testaccountchoicespanel

// Generates main, which runs each private slot as a test case.
QTEST_MAIN(testaccountchoicespanel::TestAccountChoicesPanel)
#include "TestAccountChoicesPanel.moc"
