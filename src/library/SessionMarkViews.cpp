/*
 * Paints conversation marks and builds the controls that set or filter them. color and menuImage
 * turn a mark into its appearance colour or a fixed menu icon. addMarkMenu adds a checkable picker
 * that reports the chosen mark, or none, through a callback. SessionMarkDot paints one mark.
 * SessionMarkFilterBar keeps mark counts and the current filter, and rebuilds its MarkChip buttons
 * whenever either changes or a chip is tapped, emitting filterChosen with the new filter.
 */
#include "library/SessionMarkViews.h"

#include "library/core/SidebarArrangement.h"
#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace sessionmarkviews {
QColor color(SessionMark mark)
{
    // Chooses between the light and dark variants by the current appearance, so a stored colour
    // does not follow later changes.
    return Look::shared().color(Ink::adaptive(sessionmarkcolor::light(mark), sessionmarkcolor::dark(mark)));
}

QPixmap menuImage(SessionMark mark)
{
    // 24 by 24 device pixels at ratio 2 make a 12-point image; the 10-point circle at (1, 1)
    // leaves one point of margin on each side.
    QPixmap pixmap(QSize(12, 12) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(sessionmarkcolor::light(mark)));
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return pixmap;
}

QMenu *addMarkMenu(QMenu *menu, std::optional<SessionMark> current,
                   const std::function<void(std::optional<SessionMark>)> &choose)
{
    QMenu *marks = menu->addMenu(
        Symbols::icon(QStringLiteral("circle.dashed"), Look::shared().color(&Ink::text), 14), L("标记"));
    marks->setObjectName(QStringLiteral("sessionMarkMenu"));
    marks->menuAction()->setObjectName(QStringLiteral("sessionMarkMenu"));
    // QActionGroup is exclusive by default, so checking one choice unchecks the others.
    auto *group = new QActionGroup(marks);
    auto add = [&](std::optional<SessionMark> mark) {
        QAction *item = mark ? marks->addAction(QIcon(menuImage(*mark)), sessionmark::title(*mark))
                             : marks->addAction(L("无标记"));
        item->setObjectName(QStringLiteral("sessionMarkChoice-") +
                            (mark ? sessionmark::rawValue(*mark) : QStringLiteral("none")));
        item->setCheckable(true);
        // The optionals are compared, so an unmarked conversation checks the "无标记" item.
        item->setChecked(current == mark);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, marks, [choose, mark] {
            if (choose)
                choose(mark);
        });
    };
    for (SessionMark mark : sessionmark::allCases)
        add(mark);
    add(std::nullopt);
    return marks;
}
} // namespace sessionmarkviews

SessionMarkDot::SessionMarkDot(SessionMark mark, int size, QWidget *parent)
    : QWidget(parent), m_mark(mark), m_size(size)
{
    setFixedSize(size, size);
    setObjectName(QStringLiteral("sessionMark-") + sessionmark::rawValue(mark));
    setAccessibleName(sessionmarkfilter::dotName(mark));
    // When the appearance changes, the accessible name is recomputed and the dot repainted,
    // because its colour depends on the appearance.
    librarydetail::onLookChanged(this, [this] {
        setAccessibleName(sessionmarkfilter::dotName(m_mark));
        update();
    });
}

void SessionMarkDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sessionmarkviews::color(m_mark));
    painter.drawEllipse(QRectF(0, 0, m_size, m_size));
}

namespace {
// One chip of the bar: "全部", or a dot and a count.
class MarkChip final : public QAbstractButton
{
public:
    MarkChip(const SessionMarkChip &chip, QWidget *parent) : QAbstractButton(parent), m_chip(chip)
    {
        setObjectName(chip.objectName);
        setAccessibleName(chip.accessibleName);
        setAccessibleDescription(QString::number(chip.count));
        setCheckable(true);
        setChecked(chip.selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Mark chips show only their count beside the dot; the chip without a mark shows its name.
        setText(chip.mark ? QString::number(chip.count) : chip.accessibleName);
        librarydetail::onLookChanged(this, [this] {
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(fonts::styledFont(13, FontWeight::medium));
        // The text width, plus 13 for the 8-point dot and 5-point gap on mark chips, plus 10
        // padding on each side. A mark chip whose count is 14 wide gets 47; the height is the line
        // height plus 10.
        const int label = metrics.horizontalAdvance(text()) + (m_chip.mark ? 8 + 5 : 0);
        return {label + 20, metrics.height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        // A selected chip is filled with the text colour and labelled in the paper colour; others
        // are outlined and labelled in the muted colour.
        if (isChecked())
            paint::fill(painter, box, radius, look.color(&Ink::text));
        else
            paint::strokeInside(painter, box, radius, look.color(&Ink::border));
        // The focus ring undoes the half-pixel inset, so it runs along the widget's edge.
        if (hasFocus())
            paint::strokeInside(painter, box.adjusted(-0.5, -0.5, 0.5, 0.5), radius, look.color(&Ink::accent),
                                1.5);
        const QColor label = look.color(isChecked() ? &Ink::paper : &Ink::muted);
        QFont font = fonts::styledFont(13, FontWeight::medium);
        font.setStyleHint(QFont::TypeWriter);
        painter.setFont(font);
        int x = 10;
        if (m_chip.mark) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(sessionmarkviews::color(*m_chip.mark));
            painter.drawEllipse(QRectF(x, (height() - 8) / 2.0, 8, 8));
            x += 8 + 5;
        }
        painter.setPen(label);
        painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    SessionMarkChip m_chip;
};
} // namespace

SessionMarkFilterBar::SessionMarkFilterBar(QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("sidebarMarkFilters"));
    setAccessibleName(L("标记"));
    m_row->setContentsMargins(2, 0, 2, 0);
    m_row->setSpacing(6);
    rebuild();
}

void SessionMarkFilterBar::setState(const QMap<SessionMark, int> &counts, std::optional<SessionMark> filter)
{
    // An unchanged state keeps the existing chips, avoiding a rebuild that would delete them along
    // with any focus on them.
    if (counts == m_counts && filter == m_filter)
        return;
    m_counts = counts;
    m_filter = filter;
    rebuild();
}

void SessionMarkFilterBar::rebuild()
{
    // Empties the row, including the stretch added last time. Widgets are hidden at once but
    // deleted later, because rebuild can run inside a chip's own clicked handler.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const SessionMarkChip &chip : sessionmarkfilter::chips(m_counts, m_filter)) {
        auto *button = new MarkChip(chip, this);
        connect(button, &QAbstractButton::clicked, this, [this, chip] {
            // The bar sets its own filter before emitting, so filter() already returns the new
            // value in slots; the counts stay as they were.
            m_filter = sessionmarkfilter::tapped(chip);
            emit filterChosen(m_filter);
            rebuild();
        });
        m_row->addWidget(button);
        // Shown now, not when the layout gets to it: the bar's size counts
        // the new chips at once.
        button->show();
    }
    m_row->addStretch(1);
}
