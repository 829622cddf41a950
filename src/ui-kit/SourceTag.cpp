/*
 * Sizes and paints the source tag: the constructor and setText both go through refresh, which
 * renames the tag for accessibility, fixes its size to sizeHint and repaints it. paintEvent draws
 * with the same tagFont that sizeHint measures, so the text fits the capsule.
 */
#include "ui-kit/SourceTag.h"

#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {
// Absolute letter spacing added to each character; it is part of tagFont, so it widens the
// measured text as well as the drawn one.
constexpr double sourceTagTracking = 0.4;
constexpr double sourceTagStroke = 0.8;
} // namespace

SourceTag::SourceTag(const QString &text, double size, QWidget *parent)
    : KitWidget(parent), m_text(text), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void SourceTag::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    refresh();
}

QString SourceTag::spokenName(const QString &text)
{
    return text == u"API" ? L("API 服务") : L("CLI 账号");
}

QFont SourceTag::tagFont() const
{
    QFont font = fonts::styledFont(m_size, FontWeight::semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, sourceTagTracking);
    return font;
}

QSize SourceTag::sizeHint() const
{
    const QFontMetricsF metrics(tagFont());
    // Padding is half the text size on each side and 0.14 of it above and below: at the default
    // 9.5, text 20.3 wide and 13 high gives 29.8 by 15.66, rounded up to 30 by 16.
    const double width = metrics.horizontalAdvance(m_text) + 2 * m_size * 0.5;
    const double height = metrics.height() + 2 * m_size * 0.14;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void SourceTag::refresh()
{
    setAccessibleName(spokenName(m_text));
    setFixedSize(sizeHint());
    update();
}

void SourceTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is drawn inside the bounds: the border does not grow the tag.
    const double half = sourceTagStroke / 2;
    const QRectF bounds = QRectF(rect()).adjusted(half, half, -half, -half);
    QPen pen(color(&Ink::line), sourceTagStroke);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(paint::capsule(bounds));
    painter.setFont(tagFont());
    painter.setPen(color(&Ink::muted));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
