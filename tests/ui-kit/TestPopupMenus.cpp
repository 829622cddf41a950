// A button's menu opened by the kit: whatever presses the button (the pointer,
// Space, a click from Return or from a screen reader) gets back at once with
// the menu shown, the button reads and looks as one with a menu of its own,
// and the menu or the button may go while the menu is open.
#include "ui-kit/PopupMenus.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <memory>

namespace testpopupmenus {

using popupmenus::MenuButton;

namespace {
// A window with one button and the menu attached to it, shown and active.
struct Window
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    MenuButton *button = new MenuButton(window.get());
    QMenu *menu = new QMenu(button);

    Window()
    {
        button->setObjectName(QStringLiteral("more"));
        button->setText(QStringLiteral("More"));
        menu->addAction(QStringLiteral("One"));
        menu->addAction(QStringLiteral("Two"));
        popupmenus::attach(button, menu);
        auto *layout = new QHBoxLayout(window.get());
        layout->addWidget(button);
        layout->addStretch(1);
        window->resize(240, 80);
    }

    bool show()
    {
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }
};

// A click where the window system puts it: on the open menu when there is
// one, as a person's click outside a menu goes to the menu first.
void clickOnScreen(QWidget *widget)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(widget->window(), widget->rect().center()));
}

QImage picture(QWidget *widget)
{
    return widget->grab().toImage();
}

enum class Press
{
    pointer,
    space,
    click,
    readerPress,
    readerShowMenu
};

void press(QAbstractButton *button, Press how)
{
    switch (how) {
    case Press::pointer:
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Press::space:
        QTest::keyClick(button, Qt::Key_Space);
        break;
    case Press::click:
        button->click();
        break;
    case Press::readerPress:
    case Press::readerShowMenu: {
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(button);
        reader->actionInterface()->doAction(how == Press::readerPress
                                                ? QAccessibleActionInterface::pressAction()
                                                : QAccessibleActionInterface::showMenuAction());
        break;
    }
    }
}
} // namespace

class TestPopupMenus : public QObject
{
    Q_OBJECT

private slots:
    // Each way of pressing the button returns with the menu shown beside it,
    // the button down until the menu closes. A menu run in a loop of its own
    // would still be open inside the press, and closed by the time it returns.
    void everyPressReturnsWithTheMenuShown_data()
    {
        QTest::addColumn<Press>("how");
        QTest::newRow("pointer") << Press::pointer;
        QTest::newRow("Space") << Press::space;
        QTest::newRow("click, as Return in the window") << Press::click;
        QTest::newRow("screen reader's press") << Press::readerPress;
        QTest::newRow("screen reader's show menu") << Press::readerShowMenu;
    }

    void everyPressReturnsWithTheMenuShown()
    {
        QFETCH(Press, how);
        Window w;
        QVERIFY(w.show());
        w.button->setFocus();
        press(w.button, how);
        QVERIFY(w.menu->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), w.menu);
        QVERIFY(w.button->isDown());
        const QPoint corner = w.button->mapToGlobal(QPoint(0, w.button->height()));
        QCOMPARE(w.menu->geometry().topLeft(), corner);

        QTest::keyClick(w.menu, Qt::Key_Escape);
        QTRY_VERIFY(!w.menu->isVisible());
        QVERIFY(!w.button->isDown());
    }

    // A press on the button while its menu is open closes the menu and does
    // not open it again.
    void aPressOnTheButtonClosesItsMenu()
    {
        Window w;
        QVERIFY(w.show());
        clickOnScreen(w.button);
        QVERIFY(w.menu->isVisible());
        clickOnScreen(w.button);
        QTRY_VERIFY(!w.menu->isVisible());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!w.button->isDown());
    }

    // A disabled button opens nothing.
    void aDisabledButtonOpensNothing()
    {
        Window w;
        QVERIFY(w.show());
        w.button->setEnabled(false);
        for (Press how : {Press::pointer, Press::click, Press::readerPress})
            press(w.button, how);
        QVERIFY(!w.menu->isVisible());
        QVERIFY(w.menu->isHidden());
    }

    // What the button opens is found from the button; attached again, the
    // button opens the new menu only, and nothing once that menu is gone.
    void attachingAgainReplacesTheMenu()
    {
        Window w;
        QVERIFY(w.show());
        QCOMPARE(popupmenus::attached(w.button), w.menu);
        auto *second = new QMenu(w.window.get());
        second->addAction(QStringLiteral("Three"));
        popupmenus::attach(w.button, second);
        QCOMPARE(popupmenus::attached(w.button), second);
        QTest::mouseClick(w.button, Qt::LeftButton);
        QVERIFY(second->isVisible());
        QVERIFY(!w.menu->isVisible());
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(!second->isVisible());

        delete second;
        QVERIFY(!popupmenus::attached(w.button));
        QTest::mouseClick(w.button, Qt::LeftButton);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!popupmenus::attached(new QToolButton(w.window.get())));
        QVERIFY(!popupmenus::attached(nullptr));
    }

    // A menu made at each click belongs to what made it: it outlives the
    // button, which a refresh may take while it is open, answers after that,
    // and goes once closed. A click that makes nothing opens nothing.
    void aMenuMadeAtEachClickOutlivesItsButton()
    {
        Window w;
        QVERIFY(w.show());
        int made = 0;
        int picked = 0;
        bool makes = true;
        popupmenus::attach(w.button, [&]() -> QMenu * {
            if (!makes)
                return nullptr;
            ++made;
            auto *menu = new QMenu(w.window.get());
            menu->addAction(QStringLiteral("Pick"), [&picked] { ++picked; });
            return menu;
        });
        QTest::mouseClick(w.button, Qt::LeftButton);
        QPointer<QMenu> first = popupmenus::attached(w.button);
        QVERIFY(first);
        QVERIFY(first != w.menu);
        QCOMPARE(QApplication::activePopupWidget(), first.data());
        QVERIFY(w.button->isDown());
        QTest::keyClick(first, Qt::Key_Escape);
        QTRY_VERIFY(!first);
        QVERIFY(!w.button->isDown());
        QVERIFY(!popupmenus::attached(w.button));

        QTest::mouseClick(w.button, Qt::LeftButton);
        QPointer<QMenu> second = popupmenus::attached(w.button);
        QVERIFY(second && second->isVisible());
        QCOMPARE(made, 2);
        delete w.button;
        QVERIFY(second && second->isVisible());
        second->actions().constFirst()->trigger();
        QCOMPARE(picked, 1);
        second->close();
        QTRY_VERIFY(!second);

        auto *other = new MenuButton(w.window.get());
        popupmenus::attach(other, [&]() -> QMenu * { return makes ? new QMenu(w.window.get()) : nullptr; });
        makes = false;
        other->show();
        QTest::mouseClick(other, Qt::LeftButton);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!other->isDown());
    }

    // The row holding a button goes while the button's menu is open: the
    // menu, the button's, goes with it. A menu that goes while open leaves
    // its button up.
    void eitherMayGoWhileTheMenuIsOpen()
    {
        {
            Window w;
            QVERIFY(w.show());
            QTest::mouseClick(w.button, Qt::LeftButton);
            QPointer<QMenu> menu = w.menu;
            QVERIFY(menu->isVisible());
            delete w.button;
            QVERIFY(!menu);
            QVERIFY(!QApplication::activePopupWidget());
        }
        {
            Window w;
            QVERIFY(w.show());
            QTest::mouseClick(w.button, Qt::LeftButton);
            QVERIFY(w.button->isDown());
            delete w.menu;
            QTRY_VERIFY(!w.button->isDown());
            QVERIFY(!popupmenus::attached(w.button));
        }
    }

    // The button is drawn and sized as a tool button with a menu of its own
    // is, under the style sheets the screens give them: with the style's
    // arrow where that shows one and without it where a sheet hides it.
    void looksAsAButtonWithAMenuOfItsOwn_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<Qt::ToolButtonStyle>("style");
        QTest::addColumn<bool>("autoRaise");
        QTest::addColumn<bool>("arrow"); // whether the menu shows in the picture

        const auto text = Qt::ToolButtonTextOnly;
        const auto icon = Qt::ToolButtonIconOnly;
        const auto beside = Qt::ToolButtonTextBesideIcon;
        QTest::newRow("text") << QString() << text << false << true;
        QTest::newRow("icon, raised") << QString() << icon << true << true;
        QTest::newRow("text beside icon, raised") << QString() << beside << true << true;
        QTest::newRow("arrow hidden")
            << QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }") << icon << true
            << false;
        QTest::newRow("border, arrow without image")
            << QStringLiteral("QToolButton { border: 1px solid #888; border-radius: 12px; } "
                              "QToolButton::menu-indicator { image: none; }")
            << icon << false << false;
        QTest::newRow("borderless, arrow hidden")
            << QStringLiteral(
                   "QToolButton{border:none;padding:2px;}QToolButton::menu-indicator{image:none;width:0;}")
            << icon << true << false;
        QTest::newRow("border only") << QStringLiteral("QToolButton{border:1px solid #888;border-radius:9px}")
                                     << text << false << true;
    }

    void looksAsAButtonWithAMenuOfItsOwn()
    {
        QFETCH(QString, sheet);
        QFETCH(Qt::ToolButtonStyle, style);
        QFETCH(bool, autoRaise);
        QFETCH(bool, arrow);

        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        const QIcon icon = window.style()->standardIcon(QStyle::SP_FileIcon);
        const auto make = [&](QToolButton *button) {
            button->setText(QStringLiteral("Rounds"));
            button->setIcon(icon);
            button->setToolButtonStyle(style);
            button->setAutoRaise(autoRaise);
            button->setStyleSheet(sheet);
            layout->addWidget(button);
            return button;
        };
        QToolButton *own = make(new QToolButton(&window));
        own->setPopupMode(QToolButton::InstantPopup);
        own->setMenu(new QMenu(own));
        QToolButton *kit = make(new MenuButton(&window));
        popupmenus::attach(kit, new QMenu(kit));
        QToolButton *none = make(new QToolButton(&window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(kit->sizeHint(), own->sizeHint());
        const QSize size = own->sizeHint().expandedTo(none->sizeHint());
        for (QToolButton *button : {own, kit, none})
            button->setFixedSize(size);
        QTRY_COMPARE(kit->size(), size);
        QCOMPARE(picture(kit), picture(own));
        QCOMPARE(picture(kit) != picture(none), arrow);
        own->setDown(true);
        kit->setDown(true);
        QCOMPARE(picture(kit), picture(own));
    }

    // A screen reader meets a menu button with a popup, named by its name or
    // else by its text.
    void readsAsAMenuButton()
    {
        Window w;
        QVERIFY(w.show());
        w.button->setText(QStringLiteral("&More"));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w.button);
        QVERIFY(reader);
        QCOMPARE(reader->role(), QAccessible::ButtonMenu);
        QVERIFY(reader->state().hasPopup);
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("More"));
        w.button->setAccessibleName(QStringLiteral("More actions"));
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("More actions"));
        QVERIFY(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        w.button->setEnabled(false);
        QVERIFY(
            !reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
};

} // namespace testpopupmenus

QTEST_MAIN(testpopupmenus::TestPopupMenus)
#include "TestPopupMenus.moc"
