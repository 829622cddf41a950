/*
 * Draws the model chips and fills their drop-down menus. ModelChip paints a rounded button holding
 * an icon or vendor logo, an optional tag capsule, an elided label and a chevron; its sizeHint
 * uses the same paddings as paintEvent. setMenuContent replaces the chip's QMenu with a new one
 * only when the key differs, then lets a builder fill it. modelmenus::fill turns entries into
 * separators, disabled label rows and actions, and fillPermissions adds a header and a two-line
 * widget per mode. Both deliver choices through queued connections, since a choice rebuilds the
 * menu that emitted it.
 */
#include "compose/ModelMenus.h"

#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/KitImages.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {
// These paddings are shared by sizeHint and paintEvent; changing one side alone would clip or pad
// the chip.
constexpr int sidePadding = 8;
constexpr int verticalPadding = 4;
constexpr int spacing = 4;

QFont labelFont()
{
    // The label is half a point above the chip text size, while the tag is 2.5 points below it and
    // semibold.
    return fonts::styledFont(ModelChip::chipTextSize() + 0.5);
}

QFont tagFont()
{
    return fonts::styledFont(ModelChip::chipTextSize() - 2.5, FontWeight::semibold);
}

int iconSide(const ModelChip::Look &look)
{
    const double size = ModelChip::chipTextSize();
    // A vendor logo gets 3 extra pixels and a symbol 1: at size 11, that is 14 or 12.
    return int(std::lround(look.vendor ? size + 3 : size + 1));
}

// A menu row of two lines (title above detail) with a check mark when it is
// the current choice; disabled rows are dimmed and cannot be chosen.
class PermissionRowWidget final : public QWidget
{
public:
    PermissionRowWidget(const PermissionRow &row, QAction *action, QMenu *menu)
        : QWidget(menu), m_row(row), m_action(action), m_menu(menu)
    {
        setObjectName(row.id);
        setAccessibleName(row.title);
        setAccessibleDescription(row.detail);
        // A disabled row neither highlights nor reacts, since mouseReleaseEvent checks isEnabled.
        setEnabled(row.enabled);
        setMouseTracking(true);
        auto *layout = new QVBoxLayout(this);
        // The left margin of 30 leaves room for the 13-pixel check mark drawn at x 10.
        layout->setContentsMargins(30, 6, 16, 6);
        layout->setSpacing(1);
        // A mode the CLI lacks reads dimmed throughout.
        QLabel *title = inkLabel(row.title, fonts::styledFont(TextStyle::body),
                                 row.enabled ? &Ink::text : &Ink::muted, this);
        QLabel *detail = inkLabel(row.detail, fonts::styledFont(TextStyle::footnote), &Ink::muted, this);
        if (!row.enabled) {
            QPalette palette = detail->palette();
            // The detail of an unavailable mode fades further, to 60% of the muted ink.
            palette.setColor(QPalette::WindowText, ink(&Ink::muted, 0.6));
            detail->setPalette(palette);
        }
        layout->addWidget(title);
        layout->addWidget(detail);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QWidget::mouseReleaseEvent(event);
        // A release outside the row, after dragging off it, chooses nothing.
        if (!isEnabled() || !rect().contains(event->position().toPoint()))
            return;
        // The menu is hidden first, then the action fires; its queued connection runs the callback
        // after this event.
        m_menu->hide();
        m_action->trigger();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.45);
        // The highlighted property is set by the hovered handler in fillPermissions.
        if (isEnabled() && property("highlighted").toBool()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 6, 6);
            painter.fillPath(path, ink(&Ink::selected));
        }
        if (m_row.checked)
            painter.drawPixmap(10, 9, Symbols::pixmap(QStringLiteral("checkmark"), ink(&Ink::text), 13));
    }

private:
    PermissionRow m_row;
    QAction *m_action;
    QMenu *m_menu;
};

// Label rows are disabled actions, so they cannot be chosen. Wrapping labels are capped at 260
// pixels, so a long note wraps instead of widening the menu.
QWidgetAction *labelAction(QMenu *menu, const QString &text, const QFont &font, const QString &id, bool wraps)
{
    auto *action = new QWidgetAction(menu);
    auto *holder = new QWidget(menu);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(14, 6, 14, 4);
    QLabel *label = inkLabel(text, font, &Ink::muted, holder);
    label->setWordWrap(wraps);
    if (wraps)
        label->setMaximumWidth(260);
    layout->addWidget(label);
    holder->setObjectName(id);
    action->setDefaultWidget(holder);
    action->setEnabled(false);
    action->setObjectName(id);
    return action;
}
} // namespace

ModelChip::ModelChip(const QString &id, QWidget *parent) : MenuButton(parent), m_menu(new QMenu(this))
{
    setObjectName(id);
    // The menu is attached to the chip, so pressing the chip opens it.
    popupmenus::attach(this, m_menu);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_menu->setObjectName(id + QStringLiteral("Menu"));
}

double ModelChip::chipTextSize()
{
    // The base size is 11 points, shifted by the reading-size delta.
    return 11 + readingsize::delta(::Look::shared().fontSize());
}

void ModelChip::setLook(const Look &look)
{
    // An equal look triggers neither relayout nor repaint.
    if (look == m_look)
        return;
    m_look = look;
    updateGeometry();
    update();
}

void ModelChip::setMenuContent(const QStringList &key, const Builder &content)
{
    // The first call always builds, because m_hasKey starts false; later calls build only when the
    // key changes. m_builds counts the builds.
    if (m_hasKey && key == m_key)
        return;
    m_key = key;
    m_hasKey = true;
    ++m_builds;
    // A fresh menu each time: the rows of the old one are widgets that point at
    // its actions, and a choice rebuilds the menu that is still delivering it,
    // so the old menu goes as a whole once its event is over.
    QMenu *old = m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(old->objectName());
    popupmenus::attach(this, m_menu);
    old->hide();
    old->deleteLater();
    // An empty builder leaves the new menu empty.
    if (content)
        content(m_menu);
}

QSize ModelChip::sizeHint() const
{
    const QFontMetricsF label(labelFont());
    // The width adds both paddings, the icon, a spacing, the label, a spacing and 8 for the
    // chevron. With icon 14 and label 50, that is 16 + 14 + 4 + 50 + 4 + 8 = 96; a tag adds its
    // advance plus 8 and one spacing.
    qreal width =
        sidePadding * 2 + iconSide(m_look) + spacing + label.horizontalAdvance(m_look.label) + spacing + 8;
    if (m_look.tag)
        width += QFontMetricsF(tagFont()).horizontalAdvance(*m_look.tag) + 8 + spacing;
    // The height takes the taller of the label and the icon, plus 4 above and 4 below.
    const qreal height = std::max<qreal>(label.height(), iconSide(m_look)) + verticalPadding * 2;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void ModelChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel focus outline on pixel centres, so it draws crisply.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 7, 7);
    const bool danger = m_look.danger;
    QColor background = danger ? ink(&Ink::dangerSoft) : ink(&Ink::surface, 0.75);
    // A danger chip keeps its soft danger fill when pressed or hovered; other chips switch to the
    // selection colour.
    if (isDown() || underMouse())
        background = danger ? ink(&Ink::dangerSoft) : ink(&Ink::selected);
    painter.fillPath(shape, background);
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::muted, 0.6), 1));
        painter.drawPath(shape);
    }
    const QColor foreground = danger ? ink(&Ink::danger) : ink(&Ink::muted);

    qreal x = sidePadding;
    const qreal middle = height() / 2.0;
    const int side = iconSide(m_look);
    const QRectF iconRect(x, middle - side / 2.0, side, side);
    if (m_look.vendor) {
        avatarpaint::drawVendorLogo(painter, iconRect, *m_look.vendor, m_look.vendorName, ::Look::shared());
    } else {
        // The brain glyph is drawn at 80% of the text size and others at 92%, centred in the icon
        // box.
        const double factor = m_look.symbol == u"brain" ? 0.8 : 0.92;
        const int drawn = int(std::lround(chipTextSize() * factor));
        painter.drawPixmap(QPointF(iconRect.center().x() - drawn / 2.0, iconRect.center().y() - drawn / 2.0),
                           Symbols::pixmap(m_look.symbol, foreground, drawn, devicePixelRatioF()));
    }
    x += side + spacing;

    if (m_look.tag) {
        painter.setFont(tagFont());
        const QFontMetricsF metrics(tagFont());
        // The tag capsule is 8 wider and 2 taller than its text and sits 1 pixel above centre.
        const QRectF tag(x, middle - metrics.height() / 2.0 - 1, metrics.horizontalAdvance(*m_look.tag) + 8,
                         metrics.height() + 2);
        QPainterPath capsule;
        capsule.addRoundedRect(tag, tag.height() / 2, tag.height() / 2);
        painter.fillPath(capsule, ink(&Ink::line, 0.8));
        painter.setPen(ink(&Ink::muted));
        painter.drawText(tag, Qt::AlignCenter, *m_look.tag);
        x = tag.right() + spacing;
    }

    painter.setFont(labelFont());
    painter.setPen(foreground);
    const qreal chevron = 8;
    // The label width stops short of the chevron and a spacing; any overflow is elided at the
    // right.
    const QRectF text(x, 0, width() - x - sidePadding - chevron - spacing, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont()).elidedText(m_look.label, Qt::ElideRight, text.width()));
    // The chevron is right-aligned, 8 pixels square, inside the side padding.
    const qreal cx = width() - sidePadding - chevron;
    painter.drawPixmap(QPointF(cx, middle - chevron / 2.0),
                       Symbols::pixmap(QStringLiteral("chevron.down"), ink(&Ink::muted, 0.8), int(chevron),
                                       devicePixelRatioF()));
}

namespace modelmenus {

void fill(QMenu *menu, const QList<ModelMenuEntry> &entries,
          const std::function<void(const ModelMenuEntry &)> &chosen)
{
    for (const ModelMenuEntry &entry : entries) {
        switch (entry.kind) {
        case ModelMenuEntry::Kind::divider:
            menu->addSeparator();
            break;
        case ModelMenuEntry::Kind::section:
            menu->addAction(labelAction(menu, entry.title,
                                        fonts::styledFont(TextStyle::caption, FontWeight::semibold),
                                        QStringLiteral("modelSection.") + entry.title, false));
            break;
        case ModelMenuEntry::Kind::note:
            menu->addAction(
                labelAction(menu, entry.title, fonts::styledFont(TextStyle::footnote), entry.id, true));
            break;
        case ModelMenuEntry::Kind::unlisted:
        case ModelMenuEntry::Kind::choice: {
            QAction *action = menu->addAction(entry.title);
            action->setObjectName(entry.id);
            // Only the current choice is checkable, so the other rows show no check indicator.
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            // Entries with a vendor that has a menu image get it as a 16-pixel icon at scale 2.
            if (const std::optional<QString> image =
                    entry.vendor ? vendorlogo::menuImage(*entry.vendor) : std::nullopt)
                action->setIcon(QIcon(KitImages::pixmap(*image, 16, 2.0)));
            // Unlisted entries appear disabled and get no connection, so they can never be chosen.
            if (entry.kind == ModelMenuEntry::Kind::unlisted) {
                action->setEnabled(false);
                break;
            }
            // Later, not inside the signal: a choice rebuilds the menu that sent it.
            QObject::connect(
                action, &QAction::triggered, menu, [chosen, entry] { chosen(entry); }, Qt::QueuedConnection);
            break;
        }
        }
    }
}

void fillPermissions(QMenu *menu, const QList<PermissionRow> &rows,
                     const std::function<void(PermissionMode)> &chosen)
{
    menu->addAction(labelAction(menu, L("权限模式"),
                                fonts::styledFont(TextStyle::caption, FontWeight::semibold),
                                QStringLiteral("permissionHeader"), false));
    for (const PermissionRow &row : rows) {
        auto *action = new QWidgetAction(menu);
        action->setObjectName(row.id);
        action->setText(row.title);
        action->setCheckable(row.checked);
        action->setChecked(row.checked);
        action->setEnabled(row.enabled);
        // The action carries the mode's state for the menu, while the widget draws the row and
        // triggers the action on release.
        action->setDefaultWidget(new PermissionRowWidget(row, action, menu));
        const PermissionMode mode = row.mode;
        QObject::connect(
            action, &QAction::triggered, menu, [chosen, mode] { chosen(mode); }, Qt::QueuedConnection);
        menu->addAction(action);
    }
    // The row under the pointer or the keyboard shows the selection colour.
    QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction *hovered) {
        // Every widget row is updated on each hover, so exactly the hovered one is highlighted and
        // the rest are cleared.
        for (QAction *action : menu->actions())
            if (auto *widgetAction = qobject_cast<QWidgetAction *>(action))
                if (QWidget *widget = widgetAction->defaultWidget()) {
                    widget->setProperty("highlighted", action == hovered);
                    widget->update();
                }
    });
}

} // namespace modelmenus
