#include "ui-kit/PopupMenus.h"

#include "ui-kit/KitAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionToolButton>

namespace popupmenus {
namespace {
// Closing an open menu with a press on the control that opened it must not
// hand that press on to the control, which would open the menu again.
class NoReplayOnAnchor final : public QObject
{
public:
    NoReplayOnAnchor(QMenu *menu, QWidget *anchor) : QObject(menu), m_anchor(anchor) {}
    void setAnchor(QWidget *anchor) { m_anchor = anchor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_anchor) {
            auto *menu = static_cast<QMenu *>(watched);
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
            if (!menu->rect().contains(menu->mapFromGlobal(at)) && anchor.contains(at))
                menu->setAttribute(Qt::WA_NoMouseReplay);
        }
        return false;
    }

private:
    QPointer<QWidget> m_anchor;
};

void watchAnchor(QMenu *menu, QWidget *anchor)
{
    // One watcher per menu, following the anchor it last opened from.
    for (QObject *child : menu->children()) {
        if (auto *watcher = dynamic_cast<NoReplayOnAnchor *>(child)) {
            watcher->setAnchor(anchor);
            return;
        }
    }
    menu->installEventFilter(new NoReplayOnAnchor(menu, anchor));
}

// What attach leaves on its button: the menu the button opens, or what makes
// one for each opening. The button's child, so it goes with the button; the
// menu may go first.
class Attachment final : public QObject
{
public:
    Attachment(QAbstractButton *button) : QObject(button), m_button(button)
    {
        connect(button, &QAbstractButton::clicked, this, &Attachment::openMenu);
    }

    QMenu *menu() const { return m_menu; }

    void useMenu(QMenu *menu, Side side)
    {
        m_make = nullptr;
        m_side = side;
        if (m_menu != menu)
            adopt(menu);
    }

    void useMaker(std::function<QMenu *()> make, Side side)
    {
        m_make = std::move(make);
        m_side = side;
        if (m_menu && !m_menu->isVisible())
            adopt(nullptr);
    }

private:
    void adopt(QMenu *menu)
    {
        if (m_menu)
            disconnect(m_menu, nullptr, this, nullptr);
        release(m_opening);
        m_menu = menu;
    }

    void openMenu()
    {
        if (m_menu && m_menu->isVisible())
            return;
        if (m_make) {
            QMenu *made = m_make();
            if (!made)
                return;
            made->setAttribute(Qt::WA_DeleteOnClose);
            adopt(made);
        }
        if (!m_menu)
            return;
        open(m_menu, m_button, m_side);
        if (!m_menu->isVisible())
            return;
        // Down while its menu is shown, as a button with a menu of its own is.
        const int opening = ++m_opening;
        m_down = true;
        m_button->setDown(true);
        connect(m_menu, &QMenu::aboutToHide, this, [this, opening] { release(opening); });
        // Later: a menu of the button's own goes while the button is being
        // destroyed, and this goes with the button.
        connect(
            m_menu, &QObject::destroyed, this, [this, opening] { release(opening); }, Qt::QueuedConnection);
    }

    void release(int opening)
    {
        if (opening != m_opening || !m_down)
            return;
        m_down = false;
        if (m_menu)
            disconnect(m_menu, nullptr, this, nullptr);
        m_button->setDown(false);
    }

    QAbstractButton *m_button;
    QPointer<QMenu> m_menu;
    std::function<QMenu *()> m_make;
    Side m_side = Side::below;
    int m_opening = 0;
    bool m_down = false;
};

Attachment *attachmentOf(const QAbstractButton *button)
{
    if (!button)
        return nullptr;
    for (QObject *child : button->children())
        if (auto *attachment = dynamic_cast<Attachment *>(child))
            return attachment;
    return nullptr;
}

// What assistive technology sees of a MenuButton: what it sees of a tool
// button with a menu of its own (a menu button with a popup, named by its
// text when it has no name of its own), whose actions open the menu with the
// button's click rather than in a loop of their own.
class MenuButtonAccessible final : public KitAccessibleWidget
{
public:
    explicit MenuButtonAccessible(MenuButton *button) : KitAccessibleWidget(button, QAccessible::ButtonMenu)
    {}

    QString text(QAccessible::Text kind) const override
    {
        QString text = KitAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty() && button())
            text = button()->text().remove(u'&');
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = KitAccessibleWidget::state();
        if (MenuButton *target = button()) {
            state.hasPopup = true;
            state.pressed = target->isDown();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = KitAccessibleWidget::actionNames();
        if (button() && button()->isEnabled())
            names = QStringList{showMenuAction(), pressAction()} + names;
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction()) {
            KitAccessibleWidget::doAction(name);
            return;
        }
        if (button() && button()->isEnabled())
            button()->click();
    }

private:
    MenuButton *button() const { return static_cast<MenuButton *>(target()); }
};

QAccessibleInterface *menuButtonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(MenuButton::staticMetaObject.className()))
        if (auto *button = qobject_cast<MenuButton *>(object))
            return new MenuButtonAccessible(button);
    return nullptr;
}
} // namespace

void open(QMenu *menu, QWidget *anchor, Side side, QPoint offset)
{
    if (!menu || !anchor)
        return;
    watchAnchor(menu, anchor);
    const QPoint corner =
        side == Side::below ? QPoint(0, anchor->height()) : QPoint(0, -menu->sizeHint().height());
    menu->popup(anchor->mapToGlobal(corner + offset));
}

void attach(QAbstractButton *button, QMenu *menu, Side side)
{
    if (!button)
        return;
    Attachment *attachment = attachmentOf(button);
    if (!attachment)
        attachment = new Attachment(button);
    attachment->useMenu(menu, side);
}

void attach(QAbstractButton *button, std::function<QMenu *()> make, Side side)
{
    if (!button)
        return;
    Attachment *attachment = attachmentOf(button);
    if (!attachment)
        attachment = new Attachment(button);
    attachment->useMaker(std::move(make), side);
}

QMenu *attached(const QAbstractButton *button)
{
    const Attachment *attachment = attachmentOf(button);
    return attachment ? attachment->menu() : nullptr;
}

MenuButton::MenuButton(QWidget *parent) : QToolButton(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(menuButtonAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // The mode Qt gives a button whose menu opens at once, which the style
    // draws with it.
    setPopupMode(QToolButton::InstantPopup);
}

void MenuButton::initStyleOption(QStyleOptionToolButton *option) const
{
    QToolButton::initStyleOption(option);
    option->features |= QStyleOptionToolButton::HasMenu;
}
} // namespace popupmenus
