#pragma once

#include "model/EngineStyle.h"
#include "ui-kit/Look.h"

#include <optional>

// The colour of an engine's hue.
QColor engineColor(EngineHue hue);

// A small capsule naming an engine, or the account or agent given in its
// place, beside a dot of the engine's colour. It keeps its own size.
class EngineBadge final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineBadge)
public:
    explicit EngineBadge(const QString &engine, const std::optional<QString> &name = std::nullopt,
                         QWidget *parent = nullptr);
    QString label() const { return m_style.name; }
    EngineHue hue() const { return m_style.hue; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The label and colour shown: a given name keeps its text and takes the
    // colour of the engine it names, else gray; without one, the engine's.
    static EngineStyle shown(const QString &engine, const std::optional<QString> &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    EngineStyle m_style;
};
