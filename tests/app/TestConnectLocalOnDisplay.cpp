// "连接这台电脑" from the account menu on a real X server under a window
// manager, as a person meets it: the window asks first ("切换连接？"). While
// it asks, the window's host may change from outside the window (the
// monitor pairs this computer's host, the remote-access window or the tray
// picks another, a sync binds another account): the window's columns are
// built again for that host and the ones that asked are gone. The question
// stays; answered then, it switches nothing, since what it was asked for is
// no longer on screen, and the window goes on with the host it now shows.
#include "ApplicationWorld.h"
#include "DisplayInput.h"
#include "StepsOnAnyLoop.h"
#include "TemporaryHome.h"
#include "window/MiddleView.h"
#include "host-service/RemoteConnection.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace testconnectlocalondisplay {

namespace {
// The application opened as main opens it, on the first of two hosts
// paired as "studio"; the window manager activates it.
struct TwoHostsWorld : ApplicationWorld
{
    TwoHostsWorld() : ApplicationWorld({StandInHost::Options(), StandInHost::Options()}) {}

    StandInHost &other() { return hosts.back(); }

    bool open()
    {
        return openOnDisplay();
    }

    // Chooses "连接这台电脑" in the account menu, as a person does.
    bool chooseConnectLocal(DisplayInput &input)
    {
        QMenu *menu = appworld::openAccountMenu(app->chatWindow());
        if (!menu)
            return false;
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (action->objectName() == u"connectLocal")
                item = action;
        if (!item)
            return false;
        input.moveTo(menu->mapToGlobal(menu->actionGeometry(item).center()));
        input.press();
        input.release();
        return true;
    }
};

// The question, while it is on screen.
QMessageBox *question()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top);
            box && box->isVisible() && box->objectName() == u"confirmLocalConnection")
            return box;
    return nullptr;
}

// The question, once the window manager has given it the keyboard: a
// person answers it then.
QMessageBox *answerable()
{
    QMessageBox *box = question();
    return box && QApplication::activeWindow() == box ? box : nullptr;
}

QAbstractButton *answer(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

void dismissQuestion()
{
    if (QMessageBox *box = question())
        box->reject();
}
} // namespace

class TestConnectLocalOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // The window knows it is asking for as long as the question is up;
    // dismissed, the question switches nothing.
    void theWindowAsksUntilAnswered()
    {
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        TwoHostsWorld world;
        QVERIFY(world.open());
        QPointer<MiddleView> asking = world.desktop();
        QSignalSpy switching(&world.app->remote(), &RemoteConnection::busyChanged);
        QVERIFY(!asking->confirmLocalConnection());

        bool askingWhileUp = false;
        StepsOnAnyLoop steps({{QStringLiteral("the question"), [] { return answerable() != nullptr; },
                               [&] {
                                   askingWhileUp = asking && asking->confirmLocalConnection();
                                   input.click(answer(answerable(), L("取消")));
                               }}},
                             dismissQuestion);
        QVERIFY(world.chooseConnectLocal(input));
        QTRY_VERIFY_WITH_TIMEOUT(steps.over(), 60000);
        QVERIFY2(!steps.failed(), qPrintable(steps.why()));

        QVERIFY(askingWhileUp);
        QTRY_VERIFY(!question());
        QVERIFY(asking);
        QVERIFY(!asking->confirmLocalConnection());
        QCOMPARE(switching.count(), 0);
    }

    // Another host is paired while the question is up; the window's columns
    // are built again for it. The question is answered "切换" after that:
    // nothing switches, and the window shows the new host.
    void anAnswerAfterTheHostChangedSwitchesNothing()
    {
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        TwoHostsWorld world;
        QVERIFY(world.open());
        QPointer<MiddleView> asking = world.desktop();
        QSignalSpy switching(&world.app->remote(), &RemoteConnection::busyChanged);
        const Pairing other = world.other().pairing();
        bool answered = false;

        StepsOnAnyLoop steps(
            {{QStringLiteral("the question"), [] { return question() != nullptr; },
              [&] { world.workspace().pair(other, QStringLiteral("second"), std::nullopt); }},
             {QStringLiteral("the window shows the other host"),
              [&] { return !asking && world.desktop() && world.desktop()->host().pairing == other; },
              {}},
             {QStringLiteral("the answer"), [] { return !question() || answerable(); },
              [&] {
                  answered = question() != nullptr;
                  if (answered)
                      input.click(answer(question(), L("切换")));
              }}},
            dismissQuestion);
        QVERIFY(world.chooseConnectLocal(input));
        QTRY_VERIFY_WITH_TIMEOUT(steps.over(), 60000);
        QVERIFY2(!steps.failed(), qPrintable(steps.why()));

        // The question outlived the view that asked, and was answered.
        QVERIFY(answered);
        QTRY_VERIFY(!question());
        QCOMPARE(switching.count(), 0);
        QVERIFY(!world.app->remote().busy());
        QVERIFY(world.workspace().selected()->pairing == other);
        QVERIFY(world.desktop()->host().pairing == other);
        QVERIFY(!world.desktop()->confirmLocalConnection());
        // The window goes on: it can be asked again.
        QVERIFY(world.chooseConnectLocal(input));
        QTRY_VERIFY(answerable());
        QVERIFY(world.desktop()->confirmLocalConnection());
        input.click(answer(answerable(), L("取消")));
        QTRY_VERIFY(!question());
        QCOMPARE(switching.count(), 0);
    }
};

} // namespace testconnectlocalondisplay

QTEST_MAIN(testconnectlocalondisplay::TestConnectLocalOnDisplay)
#include "TestConnectLocalOnDisplay.moc"
