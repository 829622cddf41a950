// A host that moved, on a real X server under a window manager, as a person
// meets it: a message typed into each of three conversations waits while the
// host is busy, the host stops and starts again at another port, and the
// person types its new address into "主机设置…" (opened from the footer's
// account menu), first a wrong one, whose error shows under the fields, then
// the right one with the token left blank, and confirms the switch. Each
// message arrives once at the new address, nothing is taken back and no
// removal notice shows. Screens are saved under the build folder's
// "renders/on-display".
#include "ApplicationWorld.h"
#include "DisplayInput.h"
#include "StandInHostTools.h"
#include "TemporaryHome.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "pairing/HostPairingView.h"
#include "window/MiddleView.h"
#include "window/SidebarAccountFooter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace testhostmovedondisplay {

using appworld::saveScreen;
using standinhost::jobsWithPrompt;

namespace {
struct DisplayHome
{
    TemporaryHome home;
};

// The application opened as main opens it, on one host paired as "studio";
// the window manager activates it.
struct MovingWorld : DisplayHome, ApplicationWorld
{
    MovingWorld() : ApplicationWorld({StandInHost::Options()}) {}

    // "主机设置…" chosen in the footer's account menu with the pointer; the
    // form once its sheet holds the keyboard.
    HostPairingView *openHostSettings(DisplayInput &input)
    {
        SidebarAccountFooter *footer = nullptr;
        for (auto *candidate : app->chatWindow()->findChildren<SidebarAccountFooter *>())
            if (candidate->isVisible())
                footer = candidate;
        if (!footer)
            return nullptr;
        input.click(footer);
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; },
                10000))
            return nullptr;
        QAction *item = nullptr;
        for (QAction *action : menu->actions())
            if (action->objectName() == u"manageHost")
                item = action;
        if (!item)
            return nullptr;
        input.moveTo(menu->mapToGlobal(menu->actionGeometry(item).center()));
        input.press();
        input.release();
        HostPairingView *form = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                QDialog *dialog = desktop() ? desktop()->sheetDialog() : nullptr;
                form = dialog ? dialog->findChild<HostPairingView *>() : nullptr;
                return form && form->isVisible() && QApplication::activeWindow() == dialog;
            },
            30000);
        return form;
    }
};

// Whatever message box of the application shows with this name.
QMessageBox *shownBox(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *box : top->findChildren<QMessageBox *>(name))
            if (box->isVisible())
                return box;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top);
            box && box->isVisible() && box->objectName() == name)
            return box;
    return nullptr;
}

QRect inForm(const QWidget *widget, const QWidget *form)
{
    return QRect(widget->mapTo(form, QPoint(0, 0)), widget->size());
}

// Every caption stands above its field, apart from it, and every control
// of the form shows whole, at least as tall as it asks to be.
bool laidOutApart(HostPairingView *form, QString *why)
{
    QList<QWidget *> shown;
    for (const char *name : {"hostAlias", "hostAddress", "hostToken"}) {
        auto *field = form->findChild<QLineEdit *>(QString::fromLatin1(name));
        auto *caption = form->findChild<QLabel *>(QString::fromLatin1(name) + QStringLiteral("Caption"));
        if (!field || !caption)
            return false;
        if (inForm(caption, form).intersects(inForm(field, form))) {
            *why = QStringLiteral("the caption of %1 overlaps its field").arg(QString::fromLatin1(name));
            return false;
        }
        shown << caption << field;
    }
    for (const char *name : {"hostError", "removeHost", "cancelHost", "saveHost"})
        shown << form->findChild<QWidget *>(QString::fromLatin1(name));
    for (QWidget *widget : std::as_const(shown)) {
        if (!widget || !widget->isVisible())
            continue;
        if (widget->height() < widget->minimumSizeHint().height() ||
            !form->rect().contains(inForm(widget, form))) {
            *why = QStringLiteral("%1 is cut: %2 high of %3, at %4,%5 in a form of %6x%7")
                       .arg(widget->objectName())
                       .arg(widget->height())
                       .arg(widget->minimumSizeHint().height())
                       .arg(inForm(widget, form).x())
                       .arg(inForm(widget, form).y())
                       .arg(form->width())
                       .arg(form->height());
            return false;
        }
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i] && shown[j] && shown[i]->isVisible() && shown[j]->isVisible() &&
                inForm(shown[i], form).intersects(inForm(shown[j], form))) {
                *why = shown[i]->objectName() + QStringLiteral(" overlaps ") + shown[j]->objectName();
                return false;
            }
    return true;
}
} // namespace

class TestHostMovedOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void theMessagesWaitingForAMovedHostArriveOnce()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        MovingWorld world;
        QVERIFY(world.openOnDisplay());
        OutboxSender &outbox = world.app->outbox();
        const SavedHost before = *world.workspace().selected();
        const QString formerScope = HostClient(before.pairing).localScope();

        // A message typed into each of three conversations waits: the host
        // is busy for every post.
        const QStringList sessions = world.conversationsWhosePromptsWait();
        QVERIFY(!sessions.contains(QString()));
        QStringList texts;
        for (const QString &session : sessions) {
            ConversationView *view = world.showConversation(session);
            QVERIFY(view);
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() &&
                                         QApplication::focusWidget()->objectName() == u"messageDraft",
                                     30000);
            texts.append(QStringLiteral("waiting for the move %1").arg(texts.size() + 1));
            input.type(texts.last());
            input.key(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(outbox.pending(session, formerScope).size(), 1, 30000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(appworld::eachWaitsOnce(outbox, sessions, formerScope), 30000);

        // The host stops and starts again at another port.
        world.host.stop();
        StandInHost moved(standinhost::atAnotherPort(world.host));
        QVERIFY(moved.port() != world.host.port());

        // "主机设置…", the keyboard in the first field; Tab leads to the
        // address, named by its caption.
        HostPairingView *form = world.openHostSettings(input);
        QVERIFY(form);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                                  form->findChild<QWidget *>(QStringLiteral("hostAlias")), 10000);
        input.key(Qt::Key_Tab);
        auto *address = form->findChild<QLineEdit *>(QStringLiteral("hostAddress"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(address));
        QCOMPARE(address->accessibleName(), QStringLiteral("地址"));
        input.key(Qt::Key_Tab);
        auto *token = form->findChild<QLineEdit *>(QStringLiteral("hostToken"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(token));
        QCOMPARE(token->accessibleName(), QStringLiteral("配对口令"));
        QVERIFY(token->text().isEmpty());
        input.key(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(address));

        // A wrong address first: the error line shows under the fields, and
        // nothing of the form is drawn over anything else.
        auto *save = form->findChild<QWidget *>(QStringLiteral("saveHost"));
        input.key(Qt::Key_A, Qt::ControlModifier);
        input.type(QStringLiteral("http://studio.example.test"));
        input.click(save);
        QTRY_VERIFY_WITH_TIMEOUT(form->form().error().has_value(), 30000);
        QWidget *error = form->findChild<QWidget *>(QStringLiteral("hostError"));
        QTRY_VERIFY_WITH_TIMEOUT(error->isVisible(), 10000);
        saveScreen(QStringLiteral("host-settings-error"));
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(laidOutApart(form, &why), qPrintable(why), 10000);

        // The right address, the token left blank, the switch confirmed.
        input.click(address);
        input.key(Qt::Key_A, Qt::ControlModifier);
        input.type(moved.address().toString());
        QCOMPARE(address->text(), moved.address().toString());
        input.click(save);
        QMessageBox *ask = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ask = shownBox(QStringLiteral("switchConnection"))) != nullptr &&
                                     QApplication::activeWindow() == ask,
                                 30000);
        input.click(ask->findChild<QPushButton *>(QStringLiteral("confirmSwitch")));
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().selected() &&
                                     world.workspace().selected()->pairing.address == moved.address(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && !world.desktop()->sheetDialog(), 30000);
        // The same host, with the token it had.
        QCOMPARE(world.workspace().book().hosts.size(), 1);
        QCOMPARE(world.workspace().selected()->pairing.token, before.pairing.token);
        QCOMPARE(world.workspace().selected()->alias, before.alias);

        // Each message arrives once, at the new address; none was taken
        // back, and no removal notice shows.
        for (const QString &text : std::as_const(texts))
            QTRY_COMPARE_WITH_TIMEOUT(jobsWithPrompt(moved, text), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(appworld::nothingInFlight(outbox), 30000);
        for (const QString &text : std::as_const(texts))
            QCOMPARE(jobsWithPrompt(moved, text), 1);
        QVERIFY(!shownBox(QStringLiteral("removedHostWithdrawn")));
        QVERIFY(OutboxStaging::entries(HostClient(before.pairing)).isEmpty());
        QVERIFY(OutboxStaging::entries(HostClient(world.workspace().selected()->pairing)).isEmpty());
        // The first conversation, opened at the new address, holds its
        // message once, as the person's turn.
        ConversationView *view = world.showConversation(sessions.first());
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int held = 0;
                for (const Transcript::Turn &turn : view->state().transcript()->turns)
                    held += turn.role == u"user" && turn.text.contains(texts.first()) ? 1 : 0;
                return held == 1 && view->state().latestJob() && !view->state().latestJob()->running();
            }(),
            60000);
        saveScreen(QStringLiteral("host-moved-messages-arrived"));
    }
};

} // namespace testhostmovedondisplay

QTEST_MAIN(testhostmovedondisplay::TestHostMovedOnDisplay)
#include "TestHostMovedOnDisplay.moc"
