// The chips under the composer as the user meets them: the permission menu
// with its disabled rows and the question before full access, the one-time
// mode notice, the model and thinking menus storing a choice, and pictures of
// the chips, each menu open and the alerts in both appearances.
#include "../workspace/HostFixture.h"
#include "Await.h"
#include "SharedLook.h"
#include "compose/ModelControls.h"
#include "compose/ModelControlsModel.h"
#include "compose/core/ModelListMemory.h"
#include "compose/ModelMenus.h"
#include "ui-kit/Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace testpermissionmenu {

using namespace hostfixture;

namespace {
// The same renders folder the new-project pictures use; it is created if missing before any save.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/compose");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Flushes posted events first so pending layout and repaint requests are applied, then grabs the
// widget into renders/<name>.png. A failed save marks the test failed, but QVERIFY returns only
// from this helper, not from the calling test.
void save(QWidget *widget, const QString &name)
{
    QCoreApplication::sendPostedEvents();
    QVERIFY(widget->grab().save(renders() + u'/' + name + QStringLiteral(".png")));
}

// Host information whose engine reports these capability flags.
QJsonObject infoWith(const QJsonObject &flags)
{
    // Two accounts with a1 current. The flags sit under the same engine key that inputsOn sets, so
    // the controls read them.
    QJsonObject info = fixtures::infoJson({fixtures::accountJson("a1"), fixtures::accountJson("a2")}, "a1");
    info.insert("capabilities", QJsonObject{{"claude", flags}});
    return info;
}

// Offers every permission mode except auto. Menus built on it therefore have one disabled row,
// which fullAccessAsksFirst inspects.
const QJsonObject everyMode{{"permissionFull", true},
                            {"permissionDefault", true},
                            {"permissionAcceptEdits", true},
                            {"planMode", true},
                            {"permissionAuto", false}};

// Controls input for the given host, with account a1 and the engine key whose capabilities
// infoWith fills.
ModelControlsInputs inputsOn(const SavedHost &host)
{
    ModelControlsInputs inputs;
    inputs.host = host;
    inputs.account = QStringLiteral("a1");
    inputs.engine = QStringLiteral("claude");
    return inputs;
}

// Returns the first action in the menu whose object name equals id, or nullptr when none matches.
QAction *action(QMenu *menu, const QString &id)
{
    for (QAction *each : menu->actions())
        if (each->objectName() == id)
            return each;
    return nullptr;
}

} // namespace

class TestPermissionMenu : public QObject
{
    Q_OBJECT

private slots:
    // acceptEdits is current, and only acceptEdits and plan are supported. Five rows are still
    // built. The first row, default, is disabled and carries the unsupported detail; the second,
    // acceptEdits, is both checked and enabled. asksBeforeChoosing takes the chosen mode, then the
    // current one. It asks when moving to full from auto, but not when choosing full again or
    // moving from full to plan.
    void permissionRows()
    {
        TestEnvironment env(Language::chinese);
        using P = PermissionMode;
        const auto rows = modelcontrols::permissionRows(P::acceptEdits, {P::acceptEdits, P::plan});
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0).id, QStringLiteral("permissionMode.default"));
        QVERIFY(!rows.at(0).enabled);
        QCOMPARE(rows.at(0).detail, QStringLiteral("这个 CLI 不支持"));
        QVERIFY(rows.at(1).checked && rows.at(1).enabled);
        QCOMPARE(rows.at(1).detail, QStringLiteral("改文件直接执行，其他操作发到手机确认"));
        QVERIFY(modelcontrols::asksBeforeChoosing(P::full, P::auto_));
        QVERIFY(!modelcontrols::asksBeforeChoosing(P::full, P::full));
        QVERIFY(!modelcontrols::asksBeforeChoosing(P::plan, P::full));
    }

    // Each row gives the engine's default mode, its supported modes, the expected title, the start
    // of the message, and whether the message ends with the hint to switch to plan. In these rows,
    // the hint appears only when plan is supported alongside a looser default and acceptEdits is
    // not supported. Plan-only already defaults to plan, and full alone has no plan to switch to.
    void noticeTexts_data()
    {
        QTest::addColumn<PermissionMode>("notice");
        QTest::addColumn<QList<PermissionMode>>("supported");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("hint");
        using P = PermissionMode;
        QTest::newRow("plan only") << P::plan << QList<P>{P::plan} << "这个 CLI 默认仅规划"
                                   << "它不能在每一步之前把确认发到手机，所以默认只读" << false;
        QTest::newRow("auto and plan") << P::auto_ << QList<P>{P::auto_, P::plan} << "这个 CLI 默认自动判定"
                                       << "它不能在每一步之前把确认发到手机，所以默认交给" << true;
        QTest::newRow("auto and accept edits")
            << P::auto_ << QList<P>{P::acceptEdits, P::auto_, P::plan} << "这个 CLI 默认自动判定"
            << "现在默认交给 CLI 自带的安全判定" << false;
        QTest::newRow("full and plan") << P::full << QList<P>{P::full, P::plan} << "这个 CLI 默认完全放行"
                                       << "它不能在每一步之前把确认发到手机，也没有自动判定" << true;
        QTest::newRow("full alone") << P::full << QList<P>{P::full} << "这个 CLI 默认完全放行"
                                    << "它不能在每一步之前把确认发到手机，也没有自动判定" << false;
    }
    // Only the opening of the message is pinned, and the whole message is printed if that check
    // fails.
    void noticeTexts()
    {
        QFETCH(PermissionMode, notice);
        QFETCH(QList<PermissionMode>, supported);
        QFETCH(QString, title);
        QFETCH(QString, start);
        QFETCH(bool, hint);
        TestEnvironment env(Language::chinese);
        QCOMPARE(modelcontrols::noticeTitle(notice), title);
        const QString message = modelcontrols::noticeMessage(notice, supported);
        QVERIFY2(message.startsWith(start), qPrintable(message));
        QCOMPARE(message.endsWith(QStringLiteral("\n\n只想让它阅读和规划，可在权限菜单里换成「仅规划」。")),
                 hint);
    }

    // The engine offers every mode except auto. Its notice is marked as seen, so no notice alert
    // opens, and acceptEdits is remembered as the starting mode.
    void fullAccessAsksFirst()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        WorkspaceTestAccess::setInfo(f.workspace, fixtures::info(infoWith(everyMode)));
        f.workspace.markModeNoticed(QStringLiteral("claude"));
        f.workspace.rememberPermissionMode(PermissionMode::acceptEdits);
        ModelListMemory lists;
        QWidget window;
        auto *controls =
            new ModelControls(f.workspace, inputsOn(f.saved), lists, &window);
        window.show();
        // The auto row is disabled. Its unsupported detail is carried as the accessible
        // description of the row's widget, so the action is cast to QWidgetAction to reach it.
        QMenu *menu = controls->permissionChip()->itemsMenu();
        QAction *auto_ = action(menu, "permissionMode.auto");
        QVERIFY(auto_ && !auto_->isEnabled());
        QCOMPARE(static_cast<QWidgetAction *>(auto_)->defaultWidget()->accessibleDescription(),
                 QStringLiteral("这个 CLI 不支持"));

        // Cancel leaves the mode as it was.
        action(menu, "permissionMode.full")->trigger();
        // Choosing full opens the alert instead of storing the mode. Cancelling clears
        // confirmingFull and leaves acceptEdits stored.
        QTRY_VERIFY(controls->fullAccessAlert());
        QVERIFY(controls->fullAccessAlert()->windowTitle() == QStringLiteral("完全放行？"));
        controls->fullAccessAlert()->findChild<QPushButton *>("cancelFullAccess")->click();
        QTRY_VERIFY(!controls->model().state().confirmingFull);
        QCOMPARE(f.workspace.permissionMode(std::nullopt, std::nullopt), PermissionMode::acceptEdits);

        // Confirming stores full access and the chip turns to the danger look.
        action(controls->permissionChip()->itemsMenu(), "permissionMode.full")->trigger();
        // itemsMenu() is asked again rather than reusing menu, since the chip builds new menus as
        // its state changes.
        QTRY_VERIFY(controls->fullAccessAlert());
        controls->fullAccessAlert()->findChild<QPushButton *>("confirmFullAccess")->click();
        // After confirming, full is stored and the chip shows the danger look, with the shield
        // symbol and the mode name as its accessible description.
        QTRY_COMPARE(f.workspace.permissionMode(std::nullopt, std::nullopt), PermissionMode::full);
        QVERIFY(controls->permissionChip()->look().danger);
        QCOMPARE(controls->permissionChip()->look().symbol, QStringLiteral("exclamationmark.shield"));
        QCOMPARE(controls->permissionChip()->accessibleDescription(), QStringLiteral("完全放行"));

        // Choosing full while it holds asks nothing.
        QTRY_VERIFY(!controls->fullAccessAlert());
        // With full already current, choosing it again opens no alert. Moving on to plan stores
        // plan, also without an alert.
        action(controls->permissionChip()->itemsMenu(), "permissionMode.full")->trigger();
        action(controls->permissionChip()->itemsMenu(), "permissionMode.plan")->trigger();
        QTRY_COMPARE(f.workspace.permissionMode(std::nullopt, std::nullopt), PermissionMode::plan);
        QVERIFY(!controls->fullAccessAlert());
    }

    // The engine lacks full access but has plan mode, so the plan-only notice appears when the
    // window is shown. As in the plan-only row of noticeTexts, its informative text carries no
    // hint to switch to plan.
    void theModeNoticeShowsOncePerEngine()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        WorkspaceTestAccess::setInfo(
            f.workspace, fixtures::info(infoWith({{"permissionFull", false}, {"planMode", true}})));
        ModelListMemory lists;
        QWidget window;
        auto *controls =
            new ModelControls(f.workspace, inputsOn(f.saved), lists, &window);
        window.show();
        QTRY_VERIFY(controls->noticeAlert());
        QCOMPARE(controls->noticeAlert()->text(), QStringLiteral("这个 CLI 默认仅规划"));
        QVERIFY(!controls->noticeAlert()->informativeText().contains(QStringLiteral("「仅规划」")));
        // Pressing OK clears the model's notice flag and records the engine as noticed in the
        // workspace. A second set of controls for the same engine then starts with no notice.
        controls->noticeAlert()->findChild<QPushButton *>("modeNoticeOK")->click();
        QTRY_VERIFY(!controls->model().state().modeNotice);
        QVERIFY(!f.workspace.modeNotice(QStringLiteral("claude")));
        // Other controls for the same engine stay quiet.
        ModelControls again(f.workspace, inputsOn(f.saved), lists);
        QVERIFY(!again.model().state().modeNotice);
    }

    // Activating the model loads the model list from the fixture host. Until a model is picked,
    // the chip shows the default-model label and the thinking chip stays hidden.
    void choicesFromTheMenus()
    {
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        ModelListMemory lists;
        QWidget window;
        auto *controls =
            new ModelControls(f.workspace, inputsOn(f.saved), lists, &window);
        QSignalSpy finished(&controls->model(), &ModelControlsModel::loadFinished);
        controls->model().setActive(true);
        QVERIFY(finished.wait());
        QCOMPARE(controls->modelChip()->look().label, QStringLiteral("默认模型"));
        QVERIFY(controls->thinkingChip()->isHidden());
        // builds counts menu constructions. A changed() call with identical state must leave that
        // count as it was.
        const int builds = controls->modelChip()->builds();
        // A redraw with nothing changed builds no menu.
        controls->model().changed();
        QCOMPARE(controls->modelChip()->builds(), builds);

        // Picking a model stores a selection with only the model id. The chip shows the model's
        // display name, and the thinking chip appears with the model-default label.
        action(controls->modelChip()->itemsMenu(), "modelOption.atlas-2")->trigger();
        QTRY_COMPARE(f.workspace.modelSelection(), std::optional(ModelSelection{QStringLiteral("atlas-2")}));
        QCOMPARE(controls->modelChip()->look().label, QStringLiteral("Atlas 2"));
        QVERIFY(!controls->thinkingChip()->isHidden());
        QCOMPARE(controls->thinkingChip()->look().label, QStringLiteral("模型默认"));
        // Choosing the extra-high effort relabels the thinking chip.
        action(controls->thinkingChip()->itemsMenu(), "thinkingOption.xhigh")->trigger();
        QTRY_COMPARE(controls->thinkingChip()->look().label, QStringLiteral("超高"));
        // Moving to a model without that effort drops it.
        action(controls->modelChip()->itemsMenu(), "modelOption.atlas-2-mini")->trigger();
        // The stored selection becomes a bare one for the mini model, so the chosen effort is not
        // carried over.
        QTRY_COMPARE(f.workspace.modelSelection(),
                     std::optional(ModelSelection{QStringLiteral("atlas-2-mini")}));
        // The service model carries its tag.
        QVERIFY(action(controls->modelChip()->itemsMenu(), "modelOption.api-3fa2/cedar-chat")
                    ->text()
                    .startsWith("API · "));
        // A composer disables its controls while it sends: the rebuilt menus,
        // and the ones they replaced, take that and come back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deferred deletes are flushed before the enabled state is toggled.
        controls->setEnabled(false);
        QVERIFY(!controls->modelChip()->itemsMenu()->isEnabled());
        controls->setEnabled(true);
        // Checking an action, not just the menu, shows that re-enabling reaches the rows inside
        // the rebuilt menu.
        QVERIFY(action(controls->modelChip()->itemsMenu(), "modelOption.atlas-2")->isEnabled());
    }

    // Light and dark rows; the flag also selects the suffix added to every saved picture.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Starts from every mode except auto, the notice already seen, a model with high effort, and
    // acceptEdits. It then saves the chip row, each open menu, the full-access alert, and the
    // chips after confirming. A second ModelControls in editor mode, with a fixed editor model,
    // sits below the first so both kinds of chip row appear in one picture.
    void pictures()
    {
        QFETCH(bool, dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        HostFixture f;
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        WorkspaceTestAccess::setInfo(f.workspace, fixtures::info(infoWith(everyMode)));
        f.workspace.markModeNoticed(QStringLiteral("claude"));
        f.workspace.rememberModel(
            ModelSelection{QStringLiteral("atlas-2"), QStringLiteral("high"), std::nullopt});
        f.workspace.rememberPermissionMode(PermissionMode::acceptEdits);

        ModelListMemory lists;
        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(16, 16, 16, 16);
        auto *controls =
            new ModelControls(f.workspace, inputsOn(f.saved), lists, &window);
        layout->addWidget(controls);
        ModelControlsInputs editor = inputsOn(f.saved);
        editor.editor = true;
        editor.editorModel = QStringLiteral("claude-sonnet-4-5-20250929");
        layout->addWidget(new ModelControls(f.workspace, editor, lists,
                                            &window));
        // The window is sized to 460 by 90 to hold both rows. The first picture waits for
        // loadFinished, so the chips show the loaded model list.
        window.resize(460, 90);
        window.show();
        QSignalSpy finished(&controls->model(), &ModelControlsModel::loadFinished);
        controls->model().setActive(true);
        QVERIFY(finished.wait());
        save(&window, QStringLiteral("chips") + suffix);

        // Each chip's menu pops up at 16, 60 in window coordinates, below the first row. The test
        // waits until the menu is visible, saves it under the chip's object name, and hides it
        // before the next chip.
        for (ModelChip *chip :
             {controls->modelChip(), controls->thinkingChip(), controls->permissionChip()}) {
            QMenu *menu = chip->itemsMenu();
            menu->popup(window.mapToGlobal(QPoint(16, 60)));
            QTRY_VERIFY(menu->isVisible());
            save(menu, chip->objectName() + QStringLiteral("-menu") + suffix);
            menu->hide();
        }

        // Choosing full opens the alert, which is saved while visible and then confirmed. The last
        // picture therefore shows the chip in its danger look.
        action(controls->permissionChip()->itemsMenu(), "permissionMode.full")->trigger();
        QTRY_VERIFY(controls->fullAccessAlert() && controls->fullAccessAlert()->isVisible());
        save(controls->fullAccessAlert(), QStringLiteral("full-access") + suffix);
        controls->fullAccessAlert()->findChild<QPushButton *>("confirmFullAccess")->click();
        QTRY_VERIFY(controls->permissionChip()->look().danger);
        save(&window, QStringLiteral("chips-full") + suffix);
    }

private:
};

} // namespace testpermissionmenu

// Supplies main() for this test class. Its Q_OBJECT declaration in the .cpp file is why the moc
// include follows.
QTEST_MAIN(testpermissionmenu::TestPermissionMenu)
#include "TestPermissionMenu.moc"
