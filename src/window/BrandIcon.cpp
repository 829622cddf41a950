/*
 * Paints the brand mark clipped to a rounded square. The constructor starts drawing the image for
 * the current brand and device-pixel side on a pool thread. paintEvent uses that result only if it
 * still matches; otherwise it draws the image on the spot. The pixmap is kept until the brand or
 * pixel ratio changes.
 */
#include "window/BrandIcon.h"

#include "platform/Defaults.h"
#include "ui-kit/BrandArtwork.h"
#include "ui-kit/Look.h"
#include "ui-kit/LookMenus.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrentRun>

BrandIcon::BrandIcon(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QString());
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
    m_drawingFor = wanted();
    m_drawing = QtConcurrent::run([mark = m_drawingFor] { return BrandArtwork::picture(mark.brand, mark.side); });
}

BrandIcon::Mark BrandIcon::wanted() const
{
    // The side is in device pixels: a 32-point icon at ratio 2 asks for 64, so moving to another
    // screen also gives a new Mark.
    return {Look::shared().brand(), int(m_size * devicePixelRatioF())};
}

void BrandIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_size * 0.22, m_size * 0.22);
    painter.setClipPath(clip);
    const Mark mark = wanted();
    if (m_mark.isNull() || m_markFor != mark) {
        // result() waits for the pool thread if it is still drawing.
        if (m_drawing.isValid() && m_drawingFor == mark)
            m_mark = QPixmap::fromImage(m_drawing.result());
        else
            m_mark = BrandArtwork::image(mark.brand, mark.side);
        m_markFor = mark;
        // Once dropped, the pool drawing is never reused, even if the first Mark comes back.
        m_drawing = {};
    }
    painter.drawPixmap(QRectF(rect()), m_mark, m_mark.rect());
}
