#include "ui-kit/PopupMenus.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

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
    QPointer<QMenu> guarded(menu);
    QObject::connect(button, &QAbstractButton::clicked, menu, [button, guarded, side] {
        if (guarded && !guarded->isVisible())
            open(guarded, button, side);
    });
}
} // namespace popupmenus
