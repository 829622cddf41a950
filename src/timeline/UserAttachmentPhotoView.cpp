/*
 * Shows one attached photo as a button and fetches its thumbnail in stages. `start` tries the
 * decoded cache first, then the bytes of a photo this client just sent, then the host's copy
 * through `loadResourceData`. Bytes that reach `decode` are decoded on a worker thread, and
 * `finish` records either the thumbnail or the failure and emits `loaded`. `look()` picks image,
 * loading placeholder or failed chip from whether an image exists and from `m_failed`, and both
 * `sizeHint` and `paintEvent` switch on it. A click calls `actions.open` with the target, and Look
 * or language changes refresh the accessible name and tooltip.
 */
#include "timeline/UserAttachmentPhotoView.h"

#include "text/Localization.h"
#include "timeline/core/SentPhotoLookup.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {
// Corner radius in points, shared by the thumbnail clip, the loading box and the focus ring.
constexpr double thumbnailCorner = 12;
// Size of the loading placeholder, which is also what `sizeHint` falls back to.
constexpr QSize placeholderSize(160, 120);
// These set the failed chip's padding, symbol side and gap. `sizeHint` and `paintEvent` both use
// them, so the measured chip matches the drawn one.
constexpr int chipPaddingX = 10;
constexpr int chipPaddingY = 8;
constexpr int chipSymbol = 14;
constexpr int chipSpacing = 6;

QFont chipFont()
{
    return fonts::styledFont(TextStyle::caption);
}
} // namespace

UserAttachmentPhotoView::UserAttachmentPhotoView(QString target, ReaderActions actions,
                                                 AttachmentPhotoSources sources, QWidget *parent)
    : QAbstractButton(parent), m_target(std::move(target)), m_actions(std::move(actions)), m_sources(sources)
{
    setObjectName(QStringLiteral("attachmentPhoto-") + AttachmentPhotos::fileName(m_target));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The open callback may be unset, and then a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_actions.open)
            m_actions.open(m_target);
    });
    connect(&Look::shared(), &Look::changed, this, [this] {
        refreshTexts();
        update();
    });
    refreshTexts();
    // On a decoded-cache hit, `start` sets the thumbnail without emitting `loaded` and without
    // touching `m_loading`.
    start();
}

UserAttachmentPhotoView::~UserAttachmentPhotoView() = default;

AttachmentPhotoCache &UserAttachmentPhotoView::photos() const
{
    return m_sources.photos;
}

AttachmentImageCache &UserAttachmentPhotoView::images() const
{
    return m_sources.images;
}

int UserAttachmentPhotoView::maxPixel() const
{
    // With `displayScale` 0 the widget's own ratio is used. On a screen with ratio 2 the decode
    // limit becomes `AttachmentPhotos::maxPixel(2)`.
    double scale = m_sources.displayScale;
    if (scale <= 0)
        scale = devicePixelRatioF();
    return AttachmentPhotos::maxPixel(scale);
}

std::optional<QImage> UserAttachmentPhotoView::image() const
{
    // A thumbnail this view holds comes first. Otherwise the shared cache is asked on every call,
    // so a thumbnail decoded elsewhere for the same target and pixel limit shows here too.
    if (m_thumbnail)
        return m_thumbnail;
    return images().cached(m_target, maxPixel());
}

AttachmentPhotos::Look UserAttachmentPhotoView::look() const
{
    return AttachmentPhotos::look(image().has_value(), m_failed);
}

void UserAttachmentPhotoView::start()
{
    const int pixels = maxPixel();
    if (std::optional<QImage> cached = images().cached(m_target, pixels)) {
        m_thumbnail = std::move(cached);
        return;
    }
    // A photo this client just sent shows from its own bytes, even while
    // the host's copy cannot be read yet.
    if (std::optional<QByteArray> bytes = SentPhotoLookup::bytes(m_target, photos())) {
        decode(*bytes);
        return;
    }
    // With no way to fetch the host's copy, loading fails at once. `finish` then emits `loaded`
    // while the constructor is still running, before any caller could have connected to it.
    if (!m_actions.loadResourceData) {
        finish(std::nullopt);
        return;
    }
    m_loading = true;
    // The guard makes a reply that arrives after the view is destroyed do nothing.
    QPointer<UserAttachmentPhotoView> self(this);
    m_actions.loadResourceData(m_target, [self](std::optional<QByteArray> bytes) {
        if (!self)
            return;
        // Empty bytes count as a failure, the same as no bytes.
        if (!bytes || bytes->isEmpty()) {
            self->finish(std::nullopt);
            return;
        }
        // The host's bytes are kept in the shared photo cache under the target before they are
        // decoded.
        self->photos().storeTarget(self->m_target, *bytes);
        self->decode(*bytes);
    });
}

void UserAttachmentPhotoView::decode(const QByteArray &bytes)
{
    m_loading = true;
    // The watcher is a child of the view, so it and its `finished` connection go away with the
    // view.
    auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_watcher = nullptr;
        std::optional<QImage> image = watcher->result();
        watcher->deleteLater();
        finish(std::move(image));
    });
    // The decoded cache is safe from any thread and outlives the view.
    AttachmentImageCache *cache = &images();
    // Bytes, target and pixel limit are captured by value, so the worker task reads none of the
    // view's members.
    watcher->setFuture(QtConcurrent::run([cache, bytes, target = m_target, pixels = maxPixel()] {
        return cache->decodeThumbnail(bytes, target, pixels);
    }));
}

void UserAttachmentPhotoView::finish(std::optional<QImage> image)
{
    m_loading = false;
    if (image)
        m_thumbnail = std::move(image);
    else
        m_failed = true;
    refreshTexts();
    // The size hint differs between placeholder, image and chip, so the layout must be told that
    // the geometry changed.
    updateGeometry();
    update();
    emit loaded();
}

void UserAttachmentPhotoView::refreshTexts()
{
    const QString name = AttachmentPhotos::fileName(m_target);
    // An empty file name falls back to a localized label.
    setAccessibleName(name.isEmpty() ? L("照片") : name);
    setPlainToolTip(this, name);
}

QSize UserAttachmentPhotoView::sizeHint() const
{
    switch (look()) {
    case AttachmentPhotos::Look::image: {
        const QImage shown = *image();
        // A ratio below 1 counts as 1. Example: a 640×480 image at ratio 2 is 320×240 points; with
        // a box of 200 it scales to 200×150.
        const double scale = std::max(1.0, shown.devicePixelRatio());
        QSizeF points(shown.width() / scale, shown.height() / scale);
        // Thumbnails are decoded for the screen's scale; one decoded for
        // another scale still fits the same box.
        const double box = AttachmentPhotos::thumbnailPoints;
        if (points.width() > box || points.height() > box)
            points.scale(box, box, Qt::KeepAspectRatio);
        // Each side is at least 1 point, so even a tiny image keeps a size.
        return QSize(std::max(1, int(std::round(points.width()))),
                     std::max(1, int(std::round(points.height()))));
    }
    case AttachmentPhotos::Look::failed: {
        const QFontMetrics metrics(chipFont());
        const int text = metrics.horizontalAdvance(AttachmentPhotos::fileName(m_target));
        // The width is padding on both sides, symbol, gap, text and 2 spare pixels. The height is
        // the padding plus the larger of the symbol and the line height.
        return QSize(chipPaddingX * 2 + chipSymbol + chipSpacing + text + 2,
                     chipPaddingY * 2 + std::max(chipSymbol, metrics.height()));
    }
    case AttachmentPhotos::Look::loading:
        break;
    }
    return placeholderSize;
}

void UserAttachmentPhotoView::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refreshTexts();
}

void UserAttachmentPhotoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Look &shared = Look::shared();
    const QRectF bounds = rect();
    switch (look()) {
    case AttachmentPhotos::Look::image: {
        const QImage shown = *image();
        QPainterPath clip;
        clip.addRoundedRect(bounds, thumbnailCorner, thumbnailCorner);
        painter.setClipPath(clip);
        // Scaled to fill: the picture covers the frame, its overflow cut.
        QSizeF source = shown.size();
        // The image is scaled to cover the frame. Example: 400×300 in a 200×200 frame becomes
        // about 267×200, centered, with roughly 33 points cut off each side by the rounded clip.
        source.scale(bounds.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(bounds.center().x() - source.width() / 2,
                            bounds.center().y() - source.height() / 2, source.width(), source.height());
        painter.drawImage(target, shown);
        break;
    }
    case AttachmentPhotos::Look::failed: {
        QColor fill = shared.color(&Ink::paper);
        fill.setAlphaF(fill.alphaF() * 0.6);
        QPainterPath chip;
        chip.addRoundedRect(bounds, 10, 10);
        painter.fillPath(chip, fill);
        const QColor muted = shared.color(&Ink::muted);
        // The symbol sits at the left padding, centered vertically.
        const QRect symbol(chipPaddingX, (height() - chipSymbol) / 2, chipSymbol, chipSymbol);
        Symbols::icon(QStringLiteral("photo"), muted, chipSymbol).paint(&painter, symbol);
        painter.setFont(chipFont());
        painter.setPen(muted);
        // The text runs from just after the symbol and gap to the right padding. The name is
        // elided in the middle to fit that width.
        const QRect text(symbol.right() + 1 + chipSpacing, 0,
                         width() - symbol.right() - 1 - chipSpacing - chipPaddingX, height());
        painter.drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            QFontMetrics(chipFont())
                .elidedText(AttachmentPhotos::fileName(m_target), Qt::ElideMiddle, text.width()));
        break;
    }
    case AttachmentPhotos::Look::loading: {
        QColor fill = shared.color(&Ink::paper);
        fill.setAlphaF(fill.alphaF() * 0.5);
        QPainterPath box;
        box.addRoundedRect(bounds, thumbnailCorner, thumbnailCorner);
        painter.fillPath(box, fill);
        // A small spinner: a three-quarter ring in the muted colour.
        QPen pen(shared.color(&Ink::muted), 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QRectF ring(bounds.center().x() - 8, bounds.center().y() - 8, 16, 16);
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and the negative
        // span runs 270 degrees clockwise.
        painter.drawArc(ring, 90 * 16, -270 * 16);
        break;
    }
    }
    if (hasFocus()) {
        QPen focus(shared.color(&Ink::accent), 2);
        // Clipping is turned off so the ring is not cut by the image clip. The rectangle is inset
        // by 1 so the 2-pixel pen stays inside the widget.
        painter.setClipping(false);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), thumbnailCorner, thumbnailCorner);
    }
}
