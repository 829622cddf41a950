#include "library/MemberMarks.h"

#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"
#include "workspace/Workspace.h"

#include <QHBoxLayout>
#include <QPainter>

MemberMarks::MemberMarks(MemberExpansion expansion, Conversation conversation, QList<Conversation> list,
                         QWidget *parent)
    : QAbstractButton(parent), m_expansion(std::move(expansion)), m_conversation(std::move(conversation)),
      m_count(int(Workspace::members(m_conversation.id, list).size()))
{
    setObjectName(QStringLiteral("members-") + m_conversation.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setVisible(m_count > 0);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_expansion.toggle)
            m_expansion.toggle(m_conversation.id);
    });
    if (m_expansion.watch)
        m_expansion.watch(this, [this] { refresh(); });
    librarydetail::onLookChanged(this, [this] { refresh(); });
    refresh();
}

bool MemberMarks::expanded() const
{
    return m_expansion.expanded && m_expansion.expanded(m_conversation.id);
}

QString MemberMarks::accessibleLabel(int count, bool expanded)
{
    return expanded ? L("收起 {0} 个子任务", QString::number(count))
                    : L("展开 {0} 个子任务", QString::number(count));
}

void MemberMarks::refresh()
{
    setAccessibleName(accessibleLabel(m_count, expanded()));
    setToolTip(accessibleName());
    updateGeometry();
    update();
}

QSize MemberMarks::sizeHint() const
{
    if (m_count == 0)
        return {0, 0};
    const QFontMetrics metrics(fonts::styledFont(11, FontWeight::semibold));
    const int width = 6 + 10 + 3 + metrics.horizontalAdvance(QString::number(m_count)) + 3 + 8 + 6;
    return {width, metrics.height() + 6};
}

void MemberMarks::paintEvent(QPaintEvent *)
{
    if (m_count == 0)
        return;
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paint::fill(painter, box, box.height() / 2, look.color(&Ink::surface));
    QColor border = look.color(&Ink::border);
    border.setAlphaF(0.6f);
    paint::strokeInside(painter, box, box.height() / 2, border, 0.6);
    if (hasFocus())
        paint::strokeInside(painter, box, box.height() / 2, look.color(&Ink::accent), 1.2);
    const QColor muted = look.color(&Ink::muted);
    const QFont font = fonts::styledFont(11, FontWeight::semibold);
    const QFontMetrics metrics(font);
    int x = 6;
    painter.drawPixmap(QPointF(x, (height() - 10) / 2.0),
                       Symbols::pixmap(QStringLiteral("person.2"), muted, 10, devicePixelRatioF()));
    x += 10 + 3;
    painter.setFont(font);
    painter.setPen(muted);
    const QString digits = QString::number(m_count);
    painter.drawText(QRect(x, 0, metrics.horizontalAdvance(digits), height()), Qt::AlignCenter, digits);
    x += metrics.horizontalAdvance(digits) + 3;
    painter.drawPixmap(
        QPointF(x, (height() - 8) / 2.0),
        Symbols::pixmap(expanded() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), muted, 8,
                        devicePixelRatioF()));
}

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
