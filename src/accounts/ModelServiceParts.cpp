/*
 * Draws the small parts of the model service screens and runs their model checklist. VendorBadge
 * and StandardTag are painted widgets: a ringed circle with a centred logo, and a rounded capsule
 * sized to its text. ModelPicks keeps no list of its own. Each refresh asks the Binding for the
 * models, the picked set and the filter, throws away every row and builds them again. Each edit
 * (typing a filter, flipping a toggle, adding a typed name) goes back through the Binding's
 * setters before refresh runs again, so the owner's values are the only thing the rows are drawn
 * from.
 */
#include "accounts/ModelServiceParts.h"

#include "accounts/core/ModelServiceRules.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/KitSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

VendorBadge::VendorBadge(const QString &preset, const QString &name, bool dimmed, int size, QWidget *parent)
    : KitWidget(parent), m_preset(preset), m_name(name), m_dimmed(dimmed)
{
    setFixedSize(size, size);
    // Decorative only: it has no accessible name and no focus stop, so assistive tools and the tab
    // order pass over it.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

void VendorBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 0.4 inset is half of the 0.8 ring pen drawn on the same circle, so the outer half of the
    // stroke stays inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(&Ink::page));
    painter.drawEllipse(circle);
    painter.setPen(QPen(color(&Ink::border), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    // The logo square is 62% of the width and centred. For a 36-point badge that is 22.32 points,
    // leaving (36 − 22.32) / 2 = 6.84 points on each side.
    const qreal side = width() * 0.62;
    const QRectF logo((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // The opacity is set only after both ring passes, so dimming fades the logo and leaves the
    // ring at full strength.
    painter.setOpacity(logoOpacity());
    avatarpaint::drawVendorLogo(painter, logo, m_preset, m_name, look());
}

StandardTag::StandardTag(const QString &standard, QWidget *parent)
    : KitWidget(parent), m_text(modelservices::standardTag(standard))
{
    setObjectName(QStringLiteral("standardTag"));
    setAccessibleName(modelservices::standardName(standard));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StandardTag::sizeHint() const
{
    const QFontMetricsF metrics(fonts::styledFont(10, FontWeight::medium));
    // The width is the text advance plus 12, which gives 6 on each side of the centred text. The
    // height is the line height plus 3. Both are rounded up so the capsule never clips. paintEvent
    // uses the same 10-point medium font, so measuring and drawing agree.
    return {int(std::ceil(metrics.horizontalAdvance(m_text) + 12)), int(std::ceil(metrics.height() + 3))};
}

void StandardTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 0.35 inset is half of the 0.7 outline pen. A radius of half the height makes both ends
    // fully round.
    const QRectF capsule = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const qreal radius = capsule.height() / 2.0;
    painter.setPen(QPen(color(&Ink::border), 0.7));
    painter.setBrush(color(&Ink::page));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.setFont(fonts::styledFont(10, FontWeight::medium));
    painter.setPen(color(&Ink::muted));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

ModelPicks::ModelPicks(Binding binding, bool switches, QWidget *parent)
    : QWidget(parent), m_binding(std::move(binding)), m_switches(switches)
{
    setObjectName(QStringLiteral("modelPicks"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_filter =
        new TextRoleField(L("筛选模型"), m_binding.filter(), false, QStringLiteral("modelFilter"), {}, this);
    m_filter->setAccessibleName(L("筛选模型"));
    // textEdited fires only on the user's typing, not on setText, so refresh writing the owner's
    // filter back does not call setFilter again.
    connect(m_filter, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_binding.setFilter(text);
        refresh();
    });
    column->addWidget(m_filter);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    column->addLayout(m_rows);
    auto *manual = new QHBoxLayout;
    manual->setSpacing(8);
    m_typed = new TextRoleField(L("手动填写模型名"), QString(), true, QStringLiteral("modelTyped"), {}, this);
    m_typed->setAccessibleName(L("手动填写模型名"));
    m_add = new KitButton(L("加入"), ButtonRole::secondary, true, false, this);
    m_add->setObjectName(QStringLiteral("modelAdd"));
    m_add->setAccessibleName(L("加入"));
    // The button follows whether typedName accepts the text. The click handler checks again,
    // because the text can change before the click.
    connect(m_typed, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_add->setEnabled(modelservices::picks::typedName(text).has_value());
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // If the text no longer yields a name, nothing is added, but the field is still cleared
        // and the list rebuilt. Otherwise the owner is told of the addition first, and then the
        // name joins a copy of the picked set that is written back.
        if (const auto name = modelservices::picks::typedName(m_typed->text())) {
            m_binding.added(*name);
            QSet<QString> picked = m_binding.picked();
            picked.insert(*name);
            m_binding.setPicked(picked);
        }
        m_typed->clear();
        refresh();
    });
    // It starts disabled because the field starts empty and textChanged has not fired yet.
    m_add->setEnabled(false);
    manual->addWidget(m_typed, 1);
    manual->addWidget(m_add);
    column->addLayout(manual);
    refresh();
}

void ModelPicks::refresh()
{
    const QStringList models = m_binding.models();
    m_filter->setVisible(modelservices::picks::showsFilter(models));
    // The field is written only when it differs, so a refresh caused by typing leaves the text and
    // cursor alone. It changes only when the owner's filter changed some other way.
    if (m_filter->text() != m_binding.filter())
        m_filter->setText(m_binding.filter());
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // A row may be the one whose toggle is being handled: it goes at
        // the next turn, but leaves the checklist at once.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // This deletes only the layout item. Any widget in it was detached and queued for deletion
        // above.
        delete item;
    }
    const QSet<QString> picked = m_binding.picked();
    const QStringList visible = modelservices::picks::visible(models, m_binding.filter());
    // The default is chosen from all models and the picked set, not from the filtered list. It is
    // marked only if its row is among those shown.
    const auto fallback = modelservices::picks::defaultModel(models, picked);
    for (const QString &name : modelservices::picks::rows(visible)) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("modelRow-") + name);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(6);
        QAbstractButton *toggle = nullptr;
        if (m_switches) {
            toggle = new KitSwitch(QString(), row, KitSwitch::compact);
        } else {
            toggle = new QCheckBox(row);
        }
        toggle->setObjectName(QStringLiteral("modelToggle-") + name);
        toggle->setAccessibleName(name);
        // The state is set before the handler is connected, so building a row does not report a
        // change.
        toggle->setChecked(picked.contains(name));
        // The handler works on a fresh copy of the owner's picked set and then rebuilds the list.
        // The rebuild removes this very toggle, which is why rows are deleted later rather than at
        // once.
        connect(toggle, &QAbstractButton::toggled, this, [this, name](bool on) {
            QSet<QString> next = m_binding.picked();
            if (on)
                next.insert(name);
            else
                next.remove(name);
            m_binding.setPicked(next);
            refresh();
        });
        QLabel *label = inkLabel(name, fonts::monospace(13), &Ink::text, row);
        // With switches the order is label (stretching), default mark, switch at the end. With
        // check boxes it is box, label, mark, then a stretch.
        if (m_switches) {
            line->addWidget(label, 1);
        } else {
            line->addWidget(toggle);
            line->addWidget(label);
        }
        if (fallback == name) {
            QLabel *mark = new InkLabel(L("默认"), 10.5, FontWeight::regular, &Ink::muted, row);
            mark->setObjectName(QStringLiteral("modelDefault"));
            line->addWidget(mark);
        }
        if (m_switches)
            line->addWidget(toggle);
        else
            line->addStretch(1);
        m_rows->addWidget(row);
    }
    // When overflow gives a value for the visible list, a muted note closes the list after the
    // last row.
    if (const auto more = modelservices::picks::overflow(visible)) {
        QLabel *overflow = new InkLabel(modelservices::picks::overflowText(*more), 11.5, FontWeight::regular,
                                        &Ink::muted, this);
        overflow->setObjectName(QStringLiteral("modelOverflow"));
        m_rows->addWidget(overflow);
    }
}
