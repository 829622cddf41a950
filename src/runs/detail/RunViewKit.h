#pragma once

#include "ui-kit/Look.h"
#include "ui-kit/Typography.h"

#include <QFont>
#include <QLabel>
#include <QString>
#include <optional>

class QBoxLayout;
class QLayout;

// Small drawing helpers the run views share: palette-coloured symbols and a
// rounded panel. Colours always come from the shared look.
namespace runview {
QFont role(TextRole::Kind kind, std::optional<FontWeight> weight = std::nullopt);
QFont sized(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard);

QLabel *symbol(const QString &name, InkColor Ink::*field, int side, QWidget *parent = nullptr);
void setColor(QWidget *widget, InkColor Ink::*field, double opacity = 1.0);
// Removes and deletes every item of a layout, nested layouts included.
void clear(QLayout *layout);

// A panel that paints a rounded rectangle with a fill and an optional border.
class Panel final : public QWidget
{
    Q_OBJECT
public:
    Panel(std::optional<InkColor Ink::*> fill, double radius,
          std::optional<InkColor Ink::*> border = std::nullopt, QWidget *parent = nullptr,
          double fillOpacity = 1.0);
    void setFill(std::optional<InkColor Ink::*> fill, double opacity = 1.0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<InkColor Ink::*> m_fill;
    double m_radius;
    std::optional<InkColor Ink::*> m_border;
    double m_fillOpacity;
};
} // namespace runview
