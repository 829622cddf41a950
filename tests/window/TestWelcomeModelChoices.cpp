// The model, thinking and permission chips of the welcome screen, in the
// window as main builds it against the stand-in host: chosen with the
// keyboard alone, they are what the first message of the new conversation
// runs with on the host; with nothing chosen the job runs with what the
// chips show by default. Pictures of the screen with its chips, light and
// dark, are saved under the build folder's "renders/welcome".
#include "../app/ConversationWindowProbes.h"
#include "../app/ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "compose/AttachmentPicker.h"
#include "compose/ModelControls.h"
#include "compose/ModelMenus.h"
#include "conversation/ConversationView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace testwelcomemodelchoices {

namespace {
QWidget *welcomeFocus()
{
    return QApplication::focusWidget();
}

void welcomeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = welcomeFocus() ? welcomeFocus() : QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Tabs forward until the focus is on `target`.
bool welcomeTabTo(const QWidget *target)
{
    for (int i = 0; i < 120; ++i) {
        if (welcomeFocus() == target)
            return true;
        // The offscreen platform has no window manager to give the
        // activation back to the window once a menu over it has gone.
        if (!QApplication::activeWindow()) {
            target->window()->activateWindow();
            if (!QTest::qWaitForWindowActive(target->window()))
                return false;
            continue;
        }
        welcomeKey(Qt::Key_Tab);
    }
    return false;
}

// Opens the menu of `chip` with Space, as a person at the keyboard does, and
// walks it with the arrows until the choice named `wanted` is lit, then
// takes it with Return. A chip's menu runs its own loop from the key that
// opens it, so the walk is set going before the key. True when the choice
// was lit and taken.
bool chooseByKeys(ModelChip *chip, const QString &wanted)
{
    bool taken = false;
    bool walked = false;
    QTimer walker;
    walker.setInterval(5);
    QObject::connect(&walker, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || menu != chip->itemsMenu() || !menu->isVisible())
            return;
        walker.stop();
        walked = true;
        for (int step = 0; step < 40; ++step) {
            if (menu->activeAction() && menu->activeAction()->objectName() == wanted) {
                QTest::keyClick(menu, Qt::Key_Return);
                taken = true;
                return;
            }
            QTest::keyClick(menu, Qt::Key_Down);
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    walker.start();
    QTest::keyClick(chip, Qt::Key_Space);
    // The choice is stored on the next turn of the loop.
    const bool closed = QTest::qWaitFor([&] { return walked && !QApplication::activePopupWidget(); }, 30000);
    QCoreApplication::processEvents();
    return closed && taken;
}

// The prompt job `job` as the host keeps it: the body it runs with.
QJsonObject jobBodyOnHost(const StandInHost &host, const QString &job)
{
    const QDir jobs(host.dataDir() + QStringLiteral("/jobs"));
    for (const QFileInfo &entry : jobs.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        if (stored.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString() == job)
            return stored.value(QStringLiteral("body")).toObject();
    }
    return {};
}

QString rendersFolder()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/welcome");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

struct WelcomeWorld : ApplicationWorld
{
    WelcomeWorld() : ApplicationWorld({StandInHost::Options()}) {}
};

// The welcome screen of a started world, once its chips have the host's
// model list and the keyboard is in its message field.
WelcomeView *readyWelcome(WelcomeWorld &world)
{
    if (!world.start())
        return nullptr;
    auto *welcome = qobject_cast<WelcomeView *>(world.desktop()->chatColumn());
    if (!welcome)
        return nullptr;
    ModelControls *controls = welcome->modelControls();
    const bool ready = QTest::qWaitFor(
        [&] {
            return controls->model().view().catalog.has_value() && controls->permissionChip()->isVisible() &&
                   welcomeFocus() == static_cast<QWidget *>(welcome->prompt());
        },
        30000);
    return ready ? welcome : nullptr;
}

// Types `message` into the welcome screen's field, sends it with Return and
// gives the job the conversation that opens runs, once it has ended; empty
// when none comes.
QString sendFirstMessage(WelcomeWorld &world, WelcomeView *welcome, const QString &message)
{
    if (!welcomeTabTo(welcome->prompt()))
        return {};
    QTest::keyClicks(welcomeFocus(), message);
    welcomeKey(Qt::Key_Return);
    ConversationView *view = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            view = conversationwindow::conversationView(world.desktop());
            return view && view->state().latestJob() && !view->state().latestJob()->running();
        },
        30000);
    return opened ? view->state().latestJob()->id : QString();
}
} // namespace

class TestWelcomeModelChoices : public QObject
{
    Q_OBJECT

private slots:
    // A model, its thinking level and a permission mode chosen by keys on
    // the welcome screen go with the first message to the host's job.
    void theFirstMessageRunsWithTheChosenModelAndMode()
    {
        TemporaryHome home;
        WelcomeWorld world;
        WelcomeView *welcome = readyWelcome(world);
        QVERIFY(welcome);
        ModelControls *controls = welcome->modelControls();
        // The chips stand between the attachment button and send.
        const int attach = welcome->attachments()->mapTo(welcome, QPoint()).x();
        const int chips = controls->mapTo(welcome, QPoint()).x();
        const int send =
            welcome->findChild<QWidget *>(QStringLiteral("desktopSend"))->mapTo(welcome, QPoint()).x();
        QVERIFY2(attach < chips && chips < send,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(attach).arg(chips).arg(send)));
        // The choices below are changes.
        QVERIFY(controls->model().permissionMode() != PermissionMode::plan);
        QVERIFY(!controls->model().view().selection.model);

        QVERIFY(welcomeTabTo(controls->modelChip()));
        QVERIFY(chooseByKeys(controls->modelChip(), QStringLiteral("modelOption.atlas-2")));
        QTRY_COMPARE(controls->model().view().selection.model, std::optional<QString>(u"atlas-2"_qs));
        // The model thinks: its chip comes, next on the way.
        QTRY_VERIFY(controls->thinkingChip()->isVisible());
        QVERIFY(welcomeTabTo(controls->thinkingChip()));
        QVERIFY(chooseByKeys(controls->thinkingChip(), QStringLiteral("thinkingOption.xhigh")));
        QTRY_COMPARE(controls->model().view().selection.effort, std::optional<QString>(u"xhigh"_qs));
        QVERIFY(welcomeTabTo(controls->permissionChip()));
        QVERIFY(chooseByKeys(controls->permissionChip(), QStringLiteral("permissionMode.plan")));
        QTRY_COMPARE(controls->model().permissionMode(), PermissionMode::plan);

        for (const bool dark : {false, true}) {
            world.theme.setDark(dark);
            for (int turn = 0; turn < 6; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(world.app->chatWindow()->grab().save(rendersFolder() +
                                                         QStringLiteral("/welcome-model-chips-") +
                                                         (dark ? u"dark"_qs : u"light"_qs) + u".png"_qs));
        }
        world.theme.setDark(false);

        world.desktop()->setDirectory(QFileInfo(home.path()).canonicalFilePath());
        const QString job = sendFirstMessage(world, welcome, QStringLiteral("sort the photos"));
        QVERIFY(!job.isEmpty());
        const QJsonObject body = jobBodyOnHost(world.host, job);
        QCOMPARE(body.value(u"prompt"_qs).toString(), QStringLiteral("sort the photos"));
        QCOMPARE(body.value(u"permissionMode"_qs).toString(), QStringLiteral("plan"));
        const QJsonObject selection = body.value(u"selection"_qs).toObject();
        QCOMPARE(selection.value(u"model"_qs).toString(), QStringLiteral("atlas-2"));
        QCOMPARE(selection.value(u"effort"_qs).toString(), QStringLiteral("xhigh"));
    }

    // Nothing chosen: the job runs in the mode the chip shows, with the
    // host's own model.
    void withoutAChoiceTheJobRunsWithWhatTheChipsShow()
    {
        TemporaryHome home;
        WelcomeWorld world;
        WelcomeView *welcome = readyWelcome(world);
        QVERIFY(welcome);
        const PermissionMode shown = welcome->modelControls()->model().permissionMode();
        world.desktop()->setDirectory(QFileInfo(home.path()).canonicalFilePath());
        const QString job = sendFirstMessage(world, welcome, QStringLiteral("list the folder"));
        QVERIFY(!job.isEmpty());
        const QJsonObject body = jobBodyOnHost(world.host, job);
        QCOMPARE(body.value(u"permissionMode"_qs).toString(), permissionmode::rawValue(shown));
        QVERIFY(!body.value(u"selection"_qs).toObject().contains(u"model"_qs));
    }
};

} // namespace testwelcomemodelchoices

QTEST_MAIN(testwelcomemodelchoices::TestWelcomeModelChoices)
#include "TestWelcomeModelChoices.moc"
