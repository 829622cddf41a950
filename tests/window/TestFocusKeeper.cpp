// Where the keyboard goes when what held it goes: back to the control that
// had it before (the one that opened a panel) rather than to whatever
// control follows a hidden one; to the window's own place for it, not to
// nothing, when what held it is deleted; a Tab the user pressed is left
// alone, and so is another window's keyboard.
#include "window/FocusKeeper.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace testfocuskeeper {

namespace {
struct Window
{
    QWidget window;
    QPushButton *opener = new QPushButton(QStringLiteral("open"), &window);
    QLineEdit *field = new QLineEdit(&window);
    QPointer<QWidget> panel = new QWidget(&window);
    QLineEdit *search = new QLineEdit(panel);
    int fallbacks = 0;
    // The window's own place for the keyboard is its field.
    FocusKeeper keeper{&window, [this] {
                           ++fallbacks;
                           field->setFocus(Qt::OtherFocusReason);
                       }};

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
        QTest::addColumn<QString>("lands");
        // Hidden, the toolkit hands the keyboard to the control after it; it
        // goes back to the opener.
        QTest::newRow("panel hidden") << QStringLiteral("hide") << QStringLiteral("opener");
        // Deleted or disabled, the toolkit leaves it nowhere: the window's
        // place takes it.
        QTest::newRow("panel disabled") << QStringLiteral("disable") << QStringLiteral("field");
        QTest::newRow("panel deleted") << QStringLiteral("delete") << QStringLiteral("field");
    }

    void whatHeldTheKeyboardGoing()
    {
        QFETCH(QString, how);
        QFETCH(QString, lands);
        Window w;
        w.field->setObjectName(QStringLiteral("field"));
        w.opener->setObjectName(QStringLiteral("opener"));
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
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->objectName() == lands);
        QCOMPARE(w.fallbacks, lands == u"field" ? 1 : 0);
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

    void aDeletedFocusGoesToTheWindowsPlace()
    {
        Window w;
        QVERIFY(w.show());
        w.search->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.search->hasFocus());
        // Everything that ever had the keyboard goes at once.
        delete w.panel;
        QTRY_COMPARE(w.fallbacks, 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.field));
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

} // namespace testfocuskeeper

QTEST_MAIN(testfocuskeeper::TestFocusKeeper)
#include "TestFocusKeeper.moc"
