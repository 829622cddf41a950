#pragma once

#include "ui-kit/Avatars.h"
#include "ui-kit/Look.h"

#include <QPixmap>

namespace avatarpaint {
// Draws what an avatar shows into a square.
void drawAvatar(QPainter &painter, const QRectF &square, const AvatarDrawing &drawing, const Look &look);
void drawEngineLogo(QPainter &painter, const QRectF &square, const QString &engine, const Look &look);
void drawVendorLogo(QPainter &painter, const QRectF &square, const QString &preset,
                    const std::optional<QString> &name, const Look &look);
// A named image drawn as a template in one colour.
QPixmap tinted(const QString &image, const QColor &color, int side, qreal devicePixelRatio);
} // namespace avatarpaint

// An account's square picture: its preset, its API mark, its engine logo,
// or a person symbol, first that applies.
class AccountAvatar final : public KitWidget
{
    Q_OBJECT
public:
    AccountAvatar(std::optional<AvatarPreset> preset, int size, bool decorative = true,
                  std::optional<QString> engine = std::nullopt,
                  std::optional<AvatarMark> apiMark = std::nullopt, QWidget *parent = nullptr);
    void setPreset(std::optional<AvatarPreset> preset);
    // Shows another account's picture in place.
    void setPicture(std::optional<AvatarPreset> preset, std::optional<QString> engine,
                    std::optional<AvatarMark> apiMark);
    AvatarDrawing drawing() const { return avatarDrawing(m_preset, m_engine, m_apiMark); }
    bool decorative() const { return m_decorative; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<AvatarPreset> m_preset;
    bool m_decorative;
    std::optional<QString> m_engine;
    std::optional<AvatarMark> m_apiMark;
};
