// Whether a widget's window is in front of the user: shown and not
// minimised counts, keyboard focus does not. Windows here are real ones of
// the offscreen platform, which activates a window when it is shown.
#include "ui-kit/WindowPresence.h"

#include <QCoreApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace testwindowpresence {

namespace {
// A window with one child, the widget being watched.
struct Window
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *child = new QWidget(window.get());
    WindowPresence *presence = new WindowPresence(child);

    Window()
    {
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(child);
        window->resize(320, 200);
    }
};
} // namespace

class TestWindowPresence : public QObject
{
    Q_OBJECT

private slots:
    void aWindowBeingDestroyedTellsNoOne()
    {
        // A watcher that redraws when its window is hidden must not be
        // called from inside the window's destructor, which hides the
        // window while tearing its widgets down.
        auto window = std::make_unique<QWidget>();
        window->resize(200, 100);
        auto *child = new QWidget(window.get());
        auto *presence = new WindowPresence(child);
        int told = 0;
        QObject::connect(presence, &WindowPresence::inFrontChanged, child, [&told] { ++told; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(told, 1);
        window.reset();
        QCoreApplication::processEvents();
        QCOMPARE(told, 1);
    }

    void anotherWindowWithTheFocusLeavesItInFront()
    {
        Window watched;
        QSignalSpy changes(watched.presence, &WindowPresence::inFrontChanged);
        QVERIFY(!watched.presence->inFront());
        watched.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(watched.window.get()));
        QVERIFY(watched.presence->inFront());
        QTRY_COMPARE(changes.size(), 1);

        // The user types into another window: the first one is still seen.
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!watched.window->isActiveWindow());
        QVERIFY(watched.presence->inFront());
        QVERIFY(WindowPresence::isInFront(watched.child));
        QCOMPARE(changes.size(), 1);
    }

    void minimisedOrHiddenIsNotInFront()
    {
        Window watched;
        watched.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(watched.window.get()));
        QSignalSpy changes(watched.presence, &WindowPresence::inFrontChanged);

        watched.window->showMinimized();
        QTRY_VERIFY(!watched.presence->inFront());
        QVERIFY(!WindowPresence::isInFront(watched.child));
        watched.window->showNormal();
        QTRY_VERIFY(watched.presence->inFront());
        watched.window->hide();
        QVERIFY(!watched.presence->inFront());
        watched.window->show();
        QVERIFY(watched.presence->inFront());
        // The widget itself hidden in a shown window is not seen either.
        watched.child->hide();
        QVERIFY(!watched.presence->inFront());
        watched.child->show();
        QVERIFY(watched.presence->inFront());

        // Each change told once, in order, after the event that made it: the
        // news alternates and ends where the window stands. (The window
        // system's own late hide and show of the hidden window may add a
        // pair of its own.)
        QTRY_VERIFY(changes.size() >= 6 && changes.last().at(0).toBool());
        QList<bool> told;
        for (const QList<QVariant> &change : std::as_const(changes))
            told.append(change.at(0).toBool());
        QCOMPARE(told.first(), false);
        for (qsizetype i = 1; i < told.size(); ++i)
            QVERIFY2(told.at(i) != told.at(i - 1), qPrintable(QString::number(i)));
    }

    void followsTheWidgetIntoAnotherWindow()
    {
        // Made before it has a window, as a screen is before the window
        // that shows it.
        auto *screen = new QWidget;
        auto *presence = new WindowPresence(screen);
        QVERIFY(!presence->inFront());

        Window first;
        first.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.window.get()));
        screen->setParent(first.window.get());
        screen->show();
        QVERIFY(presence->inFront());

        // Moved into a window that is minimised: no longer in front, and
        // the first window's changes no longer count.
        Window second;
        second.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.window.get()));
        second.window->showMinimized();
        QTRY_VERIFY(second.window->isMinimized());
        screen->setParent(second.window.get());
        screen->show();
        QVERIFY(!presence->inFront());
        first.window->hide();
        first.window->show();
        QVERIFY(!presence->inFront());
        second.window->showNormal();
        QTRY_VERIFY(presence->inFront());
    }

    void aDialogOverAMinimisedWindowIsNotInFront()
    {
        Window main;
        main.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.window.get()));
        auto *dialog = new QDialog(main.child);
        auto *presence = new WindowPresence(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(presence->inFront());

        // The window it was opened over goes down; the dialog with it.
        main.window->showMinimized();
        QTRY_VERIFY(!presence->inFront());
        QVERIFY(!WindowPresence::isInFront(dialog));
        main.window->showNormal();
        QTRY_VERIFY(presence->inFront());
    }
};

} // namespace testwindowpresence

QTEST_MAIN(testwindowpresence::TestWindowPresence)
#include "TestWindowPresence.moc"
