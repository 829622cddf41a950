#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>
#include <optional>

// The modules of a QR code for a link (level M, the link's UTF-8 bytes), one
// pixel a module, black on white; none when the link cannot be encoded.
std::optional<QImage> qrCodeModules(const QByteArray &message);

// A square QR image of a link: 154 by 154 points of sharp modules on a white
// rounded card with 14 points around them. Draws nothing for a link that
// cannot be encoded.
class QRCodeView final : public QWidget
{
    Q_OBJECT
public:
    QRCodeView(const QUrl &value, const QString &label, QWidget *parent = nullptr);
    bool hasImage() const { return m_modules.has_value(); }
    const QUrl &value() const { return m_value; }
    // Shows another link in the same place.
    void setValue(const QUrl &value);

    static constexpr int side = 154;
    static constexpr int margin = 14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_value;
    std::optional<QImage> m_modules;
};
