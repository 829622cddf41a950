/*
 * Shows a formatted time between two wavy hairlines. refresh turns m_date, and m_now when it is
 * set, into the label and the accessible name, then asks for a new layout and a repaint. sizeHint
 * and minimumSizeHint size the widget from the label's font metrics, and paintEvent gives the two
 * waves whatever width the label and its spacing leave. The constructor and setNow both go through
 * refresh, so the label is current before the first layout.
 */
#include "rounds/ConversationTimeDividerView.h"

#include "text/Dates.h"
#include "text/Localization.h"
#include "rounds/core/TimeDividerWave.h"
#include "ui-kit/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {
constexpr int verticalPadding = 10;
constexpr double spacing = 12;
constexpr double waveHeight = 6;

QFont labelFont()
{
    return fonts::textRoleFont(TextRole::Kind::metadata);
}
} // namespace

ConversationTimeDividerView::ConversationTimeDividerView(QDateTime date, QWidget *parent)
    : KitWidget(parent), m_date(std::move(date))
{
    setObjectName(QStringLiteral("messageTimestamp"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

void ConversationTimeDividerView::setNow(const QDateTime &now)
{
    m_now = now;
    refresh();
}

void ConversationTimeDividerView::refresh()
{
    const QLocale locale = Translator::shared().locale();
    // The format is chosen from both times and then applied to m_date in the translator's locale;
    // an unset m_now is handed on as an empty optional.
    m_label = timeDividerFormat(m_date, m_now).format(m_date, locale);
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

QSize ConversationTimeDividerView::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // The preferred width reserves 80 pixels for the two waves on top of the label and its
    // spacing; the height is the font height plus 10 pixels above and 10 below.
    return {int(std::ceil(metrics.horizontalAdvance(m_label) + 2 * spacing + 80)),
            int(std::ceil(metrics.height())) + 2 * verticalPadding};
}

QSize ConversationTimeDividerView::minimumSizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // The minimum width is the bare label, so a narrow parent squeezes out the waves before it
    // touches the label.
    return {int(std::ceil(metrics.horizontalAdvance(m_label))), sizeHint().height()};
}

void ConversationTimeDividerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double labelWidth = metrics.horizontalAdvance(m_label);
    const double midY = height() / 2.0;
    // The label keeps its natural width; the waves take what is left, halved.
    const double waveWidth = std::max(0.0, (width() - labelWidth - 2 * spacing) / 2);
    // Example: width 300 and label 100 give waves of (300 − 100 − 24) / 2 = 88 and put the label
    // at x 100; with no room left for waves, the label is centred instead.
    const double labelX = waveWidth > 0 ? waveWidth + spacing : (width() - labelWidth) / 2;

    QPen pen(color(&Ink::border), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (waveWidth > 0) {
        painter.drawPath(TimeDividerWave::path(QRectF(0, midY - waveHeight / 2, waveWidth, waveHeight)));
        painter.drawPath(TimeDividerWave::path(
            QRectF(labelX + labelWidth + spacing, midY - waveHeight / 2, waveWidth, waveHeight)));
    }
    painter.setFont(font);
    painter.setPen(color(&Ink::muted));
    painter.drawText(QRectF(labelX, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}
