#include "window/BrandIcon.h"

#include "platform/Defaults.h"
#include "ui-kit/BrandArtwork.h"
#include "ui-kit/Look.h"
#include "ui-kit/LookMenus.h"

#include <QPainter>
#include <QPainterPath>

BrandIcon::BrandIcon(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QString());
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void BrandIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_size * 0.22, m_size * 0.22);
    painter.setClipPath(clip);
    const int side = int(m_size * devicePixelRatioF());
    const QPixmap mark = BrandArtwork::image(Look::shared().brand(), side);
    painter.drawPixmap(QRectF(rect()), mark, mark.rect());
}
