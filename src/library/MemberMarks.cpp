/*
 * Shows how many members a parent conversation has and toggles whether the library shows them.
 * Clicks call the library's toggleMembers for the current parent ID. The library's
 * expandedParentsChanged signal and appearance changes come back through refresh, which renews the
 * name, tooltip and size and announces a flipped expanded state. The static capsuleSize and
 * paintCapsule share one font and the same paddings, so rows that paint the capsule themselves
 * match the widget.
 */
#include "library/MemberMarks.h"

#include "library/core/ConversationLibrary.h"
#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitAccessible.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>

namespace {
// The capsule as assistive technology reads it: a button named by what a
// press does ("展开 3 个子任务"), expandable, and expanded or collapsed.
class MemberMarksAccessible final : public KitAccessibleWidget
{
public:
    // The cast in marks() holds because marksInterface builds this only for MemberMarks objects.
    explicit MemberMarksAccessible(MemberMarks *marks) : KitAccessibleWidget(marks, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = KitAccessibleWidget::state();
        // Sets expanded and collapsed as opposites, so a reader sees exactly one of them.
        if (MemberMarks *target = marks()) {
            state.expandable = true;
            state.expanded = target->expanded();
            state.collapsed = !state.expanded;
        }
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        // The tooltip repeats the name; it is not read a second time.
        if (t == QAccessible::Description)
            return marks() ? marks()->accessibleDescription() : QString();
        return KitAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        // Both actions are offered only while the button is enabled, and both end in click(),
        // which toggles the members through the clicked handler.
        QStringList names = KitAccessibleWidget::actionNames();
        if (marks() && marks()->isEnabled())
            names << pressAction() << toggleAction();
        return names;
    }
    void doAction(const QString &action) override
    {
        if ((action == pressAction() || action == toggleAction()) && marks() && marks()->isEnabled())
            marks()->click();
        else
            KitAccessibleWidget::doAction(action);
    }

private:
    MemberMarks *marks() const { return static_cast<MemberMarks *>(target()); }
};

// Returning null for any other class lets Qt try its other factories.
QAccessibleInterface *marksInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("MemberMarks") && object && object->isWidgetType())
        return new MemberMarksAccessible(static_cast<MemberMarks *>(object));
    return nullptr;
}

void installAccessibility()
{
    // Runs once per process, however many capsules are built.
    static const bool installed = [] {
        QAccessible::installFactory(marksInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

// Measuring and drawing share this font, so they agree on the digits' width.
QFont countFont()
{
    return fonts::styledFont(11, FontWeight::semibold);
}
} // namespace

MemberMarks::MemberMarks(ConversationLibrary &library, Conversation conversation, QList<Conversation> list,
                         QWidget *parent)
    : MemberMarks(library, parent)
{
    // Counts this conversation's members within `list` and hides the capsule when there are none.
    retarget(conversation.id, int(ConversationLibrary::members(conversation.id, list).size()));
    setVisible(m_count > 0);
}

MemberMarks::MemberMarks(ConversationLibrary &library, QWidget *parent)
    : QAbstractButton(parent), m_library(&library)
{
    installAccessibility();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Ignored before retarget gives a parent ID, or once the library is destroyed and the QPointer
    // reads null.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_library && !m_parentID.isEmpty())
            m_library->toggleMembers(m_parentID);
    });
    connect(&library, &ConversationLibrary::expandedParentsChanged, this, [this] { refresh(); });
    librarydetail::onLookChanged(this, [this] { refresh(); });
    // The first refresh only records the expanded state; nothing is announced yet.
    refresh();
}

void MemberMarks::retarget(const QString &parentID, int count)
{
    if (parentID == m_parentID && count == m_count)
        return;
    const bool sameParent = parentID == m_parentID;
    m_parentID = parentID;
    m_count = count;
    setObjectName(QStringLiteral("members-") + m_parentID);
    // Another parent is news of its own, not a change of the last one's state.
    if (!sameParent)
        m_toldExpanded.reset();
    refresh();
}

bool MemberMarks::expanded() const
{
    // False for an unset parent or a destroyed library.
    return !m_parentID.isEmpty() && m_library && m_library->expandedParents().contains(m_parentID);
}

QString MemberMarks::accessibleLabel(int count, bool expanded)
{
    return expanded ? L("收起 {0} 个子任务", QString::number(count))
                    : L("展开 {0} 个子任务", QString::number(count));
}

void MemberMarks::refresh()
{
    const bool now = expanded();
    setAccessibleName(accessibleLabel(m_count, now));
    setPlainToolTip(this, accessibleName());
    // Announces only a flip against what was last told; after construction or a move to another
    // parent, the state is just stored. Both flags are marked changed because one turns on as the
    // other turns off.
    if (m_toldExpanded && *m_toldExpanded != now) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    m_toldExpanded = now;
    updateGeometry();
    update();
}

QSize MemberMarks::capsuleSize(int count)
{
    if (count <= 0)
        return {0, 0};
    const QFontMetrics metrics(countFont());
    // Left pad 6, icon 10, gap 3, digits, gap 3, chevron 8, right pad 6: 36 plus the digits, so
    // digits 14 pixels wide give 50. The height is the line height plus 6.
    const int width = 6 + 10 + 3 + metrics.horizontalAdvance(QString::number(count)) + 3 + 8 + 6;
    return {width, metrics.height() + 6};
}

QSize MemberMarks::sizeHint() const
{
    return capsuleSize(m_count);
}

void MemberMarks::paintCapsule(QPainter &painter, const QRectF &area, int count, bool expanded, bool focused)
{
    if (count <= 0)
        return;
    const Look &look = Look::shared();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside `area`, and a radius of half the
    // height rounds the ends.
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    paint::fill(painter, box, box.height() / 2, look.color(&Ink::surface));
    QColor border = look.color(&Ink::border);
    border.setAlphaF(0.6f);
    paint::strokeInside(painter, box, box.height() / 2, border, 0.6);
    if (focused)
        paint::strokeInside(painter, box, box.height() / 2, look.color(&Ink::accent), 1.2);
    const QColor muted = look.color(&Ink::muted);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QFont font = countFont();
    const QFontMetrics metrics(font);
    const qreal middle = area.center().y();
    // Steps through the same widths as capsuleSize; each icon sits half its size above the
    // vertical middle so it is centred.
    qreal x = area.left() + 6;
    painter.drawPixmap(QPointF(x, middle - 5), Symbols::pixmap(QStringLiteral("person.2"), muted, 10, ratio));
    x += 10 + 3;
    painter.setFont(font);
    painter.setPen(muted);
    const QString digits = QString::number(count);
    const int digitsWidth = metrics.horizontalAdvance(digits);
    painter.drawText(QRectF(x, area.top(), digitsWidth, area.height()), Qt::AlignCenter, digits);
    x += digitsWidth + 3;
    painter.drawPixmap(QPointF(x, middle - 4), Symbols::pixmap(expanded ? QStringLiteral("chevron.up")
                                                                        : QStringLiteral("chevron.down"),
                                                               muted, 8, ratio));
    painter.restore();
}

void MemberMarks::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCapsule(painter, QRectF(rect()), m_count, expanded(), hasFocus());
}

// Members get a 10-pixel gap, the arrow at half opacity and 6 pixels of spacing; the row takes the
// remaining width and is reparented into the returned holder.
QWidget *memberIndent(QWidget *row, bool member, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("memberIndent"));
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    if (member) {
        line->addSpacing(10);
        auto *arrow =
            new librarydetail::SymbolView(QStringLiteral("arrow.turn.down.right"), 10, &Ink::text, holder);
        arrow->setObjectName(QStringLiteral("memberArrow"));
        arrow->setOpacity(0.5);
        line->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    line->addWidget(row, 1);
    return holder;
}
