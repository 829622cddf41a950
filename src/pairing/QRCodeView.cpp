/*
 * Turns a link into a QR image with libqrencode and paints it as a fixed-size card. qrCodeModules
 * encodes the link's fully encoded UTF-8 form at level M and copies each module into one pixel.
 * The widget keeps that image and hides itself whenever encoding gives none. setValue encodes
 * again only for a different link, and paintEvent scales the stored image into the inner square.
 */
#include "pairing/QRCodeView.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

std::optional<QImage> qrCodeModules(const QByteArray &message)
{
    if (message.isEmpty())
        return std::nullopt;
    // The unique_ptr hands the code to QRcode_free on every return path, including the early one
    // below.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(message.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int width = code->width;
    QImage image(width, width, QImage::Format_RGB32);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (code->data[y * width + x] & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

QRCodeView::QRCodeView(const QUrl &value, const QString &label, QWidget *parent)
    : QWidget(parent), m_value(value), m_modules(qrCodeModules(value.toString(QUrl::FullyEncoded).toUtf8()))
{
    setAccessibleName(label);
    // The size is fixed at 154 + 2 × 14 = 182 points a side, whether or not there is an image.
    setFixedSize(side + 2 * margin, side + 2 * margin);
    setVisible(m_modules.has_value());
}

void QRCodeView::setValue(const QUrl &value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_modules = qrCodeModules(value.toString(QUrl::FullyEncoded).toUtf8());
    setVisible(m_modules.has_value());
    update();
}

void QRCodeView::paintEvent(QPaintEvent *)
{
    if (!m_modules)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // Modules stay sharp: no smoothing when they are scaled up.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(margin, margin, side, side), *m_modules);
}
