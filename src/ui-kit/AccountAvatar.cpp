/*
 * Paints an account's square avatar and hosts it in a fixed-size widget. AccountAvatar keeps the
 * preset, engine and API mark it was given, and paintEvent turns them into a drawing through
 * drawing(). drawAvatar then clips to the square and, depending on the kind, draws a picture, a
 * vendor logo, a stack symbol, an engine logo or a person symbol. Logos go through drawTemplate,
 * which recolours a named image, or through drawInitial, which writes one letter when no image
 * exists. The setters only store values and call update(), so the drawing changes on the next
 * paint pass.
 */
#include "ui-kit/AccountAvatar.h"

#include "ui-kit/KitImages.h"
#include "ui-kit/Symbols.h"

#include <QPainter>
#include <QSvgRenderer>

namespace avatarpaint {
// Loads the image at side logical pixels for the given ratio, then fills with SourceIn. Only the
// image's opaque pixels keep their alpha, and all of them take the one colour: the shape survives,
// its own colours do not.
QPixmap tinted(const QString &name, const QColor &color, int side, qreal devicePixelRatio)
{
    QPixmap pixmap = KitImages::pixmap(name, side, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, side, side), color);
    return pixmap;
}

namespace {
// Draws a bold, centred letter at 62% of the square's height, floored at 1 so a tiny square still
// gives a valid font; a 40-pixel square gives 24-pixel text. The CJK family comes first and the
// default family follows for glyphs it lacks. save/restore keeps the caller's font and pen.
void drawInitial(QPainter &painter, const QRectF &square, const QString &letter, const QColor &color)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), font.family()});
    font.setPixelSize(std::max(1, int(square.height() * 0.62)));
    font.setWeight(QFont::Bold);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, letter);
    painter.restore();
}

// Shrinks the square by inset times its width on every side and draws the tinted image at the
// inner top-left. With inset 0.12 and a 40-pixel square, 4.8 pixels come off each side, leaving
// 30.4, which is truncated to a 30-pixel image; the max with 1 avoids a zero side.
void drawTemplate(QPainter &painter, const QRectF &square, const QString &name, qreal inset,
                  const QColor &color)
{
    const QRectF inner = square.adjusted(square.width() * inset, square.width() * inset,
                                         -square.width() * inset, -square.width() * inset);
    const int side = std::max(1, int(inner.width()));
    painter.drawPixmap(inner.topLeft(), tinted(name, color, side, painter.device()->devicePixelRatioF()));
}
} // namespace

void drawEngineLogo(QPainter &painter, const QRectF &square, const QString &engine, const Look &look)
{
    const QColor primary = look.color(&Ink::text);
    if (const std::optional<QString> asset = enginelogo::asset(engine))
        drawTemplate(painter, square, *asset, 0.12, primary);
    else
        drawInitial(painter, square, enginelogo::initial(engine), primary);
}

// A vendor preset that stands for an engine is drawn as that engine's logo and returns early.
// Other presets use their vendor image, and failing that an initial taken from the name or the
// preset id.
void drawVendorLogo(QPainter &painter, const QRectF &square, const QString &preset,
                    const std::optional<QString> &name, const Look &look)
{
    if (const std::optional<QString> engine = vendorlogo::engine(preset)) {
        drawEngineLogo(painter, square, *engine, look);
        return;
    }
    const QColor primary = look.color(&Ink::text);
    if (const std::optional<QString> asset = vendorlogo::vendorAsset(preset))
        drawTemplate(painter, square, *asset, 0.12, primary);
    else
        drawInitial(painter, square, vendorlogo::initial(preset, name), primary);
}

// The clip keeps every kind inside the square, even an image larger than it. The ratio is read
// from the paint device so images stay sharp on high-density screens. picture and person fill the
// square; stack is inset 20% per side, so a 40-pixel square draws a 24-pixel symbol.
void drawAvatar(QPainter &painter, const QRectF &square, const AvatarDrawing &drawing, const Look &look)
{
    painter.save();
    painter.setClipRect(square);
    const qreal dpr = painter.device()->devicePixelRatioF();
    switch (drawing.kind) {
    case AvatarDrawing::Kind::picture:
        painter.drawPixmap(square.topLeft(), KitImages::pixmap(drawing.name, int(square.width()), dpr));
        break;
    case AvatarDrawing::Kind::vendor:
        drawVendorLogo(painter, square, drawing.name, drawing.vendorName, look);
        break;
    case AvatarDrawing::Kind::stack: {
        const qreal inset = square.width() * 0.2;
        const QRectF inner = square.adjusted(inset, inset, -inset, -inset);
        painter.drawPixmap(inner.topLeft(), Symbols::pixmap(QStringLiteral("square.stack.3d.up"),
                                                            look.color(&Ink::text), int(inner.width()), dpr));
        break;
    }
    case AvatarDrawing::Kind::engine:
        drawEngineLogo(painter, square, drawing.name, look);
        break;
    case AvatarDrawing::Kind::person:
        painter.drawPixmap(square.topLeft(),
                           Symbols::pixmap(QStringLiteral("person.crop.circle"), look.color(&Ink::text),
                                           int(square.width()), dpr));
        break;
    }
    painter.restore();
}
} // namespace avatarpaint

// Fixes both sides to size so the avatar never stretches in a layout. Only a non-decorative avatar
// with a preset is given its preset title as accessible name.
AccountAvatar::AccountAvatar(std::optional<AvatarPreset> preset, int size, bool decorative,
                             std::optional<QString> engine, std::optional<AvatarMark> apiMark,
                             QWidget *parent)
    : KitWidget(parent), m_preset(preset), m_decorative(decorative), m_engine(std::move(engine)),
      m_apiMark(std::move(apiMark))
{
    setFixedSize(size, size);
    if (!decorative && preset)
        setAccessibleName(avatarpreset::title(*preset));
}

// Changes only the preset. Engine and mark stay, so a brand or cleared preset still falls back to
// this account's own mark.
void AccountAvatar::setPreset(std::optional<AvatarPreset> preset)
{
    m_preset = preset;
    update();
}

// Replaces all three inputs together, so the drawing never mixes one account's preset with
// another's mark.
void AccountAvatar::setPicture(std::optional<AvatarPreset> preset, std::optional<QString> engine,
                               std::optional<AvatarMark> apiMark)
{
    m_preset = preset;
    m_engine = std::move(engine);
    m_apiMark = std::move(apiMark);
    update();
}

// The widget's whole rect serves as the square; width and height match because the constructor
// fixes both.
void AccountAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    avatarpaint::drawAvatar(painter, rect(), drawing(), look());
}
