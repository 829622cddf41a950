// Where the keyboard goes when what held it goes: back to the control that
// had it before (the one that opened a panel), not to nothing and not to
// whatever control follows a hidden one; a Tab the user pressed is left
// alone; with nothing left to go back to, the window's own place for it.
#include "app/FocusKeeper.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace {
struct Window
{
    QWidget window;
    QPushButton *opener = new QPushButton(QStringLiteral("open"), &window);
    QLineEdit *field = new QLineEdit(&window);
    QPointer<QWidget> panel = new QWidget(&window);
    QLineEdit *search = new QLineEdit(panel);
    int fallbacks = 0;
    FocusKeeper keeper{&window, [this] { ++fallbacks; }};

    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(opener);
        layout->addWidget(panel);
        layout->addWidget(field);
        new QVBoxLayout(panel);
        panel->layout()->addWidget(search);
        opener->setFocusPolicy(Qt::StrongFocus);
        window.resize(300, 200);
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};
} // namespace

class TestFocusKeeper : public QObject
{
    Q_OBJECT

private slots:
    void whatHeldTheKeyboardGoing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("panel deleted") << QStringLiteral("delete");
        QTest::newRow("panel hidden") << QStringLiteral("hide");
        QTest::newRow("panel disabled") << QStringLiteral("disable");
    }

    void whatHeldTheKeyboardGoing()
    {
        QFETCH(QString, how);
        Window w;
        QVERIFY(w.show());
        w.opener->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.opener->hasFocus());
        // The panel takes the keyboard, then goes as a panel closed by
        // Escape goes.
        w.search->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.search->hasFocus());
        if (how == u"delete")
            w.panel->deleteLater();
        else if (how == u"hide")
            w.panel->hide();
        else
            w.panel->setEnabled(false);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.opener));
        QCOMPARE(w.fallbacks, 0);
    }

    void aTabPressedIsLeftAlone()
    {
        Window w;
        QVERIFY(w.show());
        w.search->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.search->hasFocus());
        QTest::keyClick(w.search, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != w.search);
        QWidget *tabbed = QApplication::focusWidget();
        QVERIFY(tabbed);
        // Nothing moves it on afterwards.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), tabbed);
    }

    void nothingLeftGoesToTheWindowsPlace()
    {
        Window w;
        QVERIFY(w.show());
        w.search->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.search->hasFocus());
        // Everything that ever had the keyboard goes at once.
        w.opener->hide();
        w.field->hide();
        delete w.panel;
        QTRY_COMPARE(w.fallbacks, 1);
    }

    void anotherWindowsFocusIsNotTaken()
    {
        Window w;
        QVERIFY(w.show());
        w.field->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.field->hasFocus());
        QWidget other;
        auto *otherField = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        otherField->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(otherField->hasFocus());
        w.field->hide();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(otherField));
        QCOMPARE(w.fallbacks, 0);
    }
};

QTEST_MAIN(TestFocusKeeper)
#include "TestFocusKeeper.moc"
