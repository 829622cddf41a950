#pragma once

#include "ui-kit/Ink.h"

#include <QWidget>

class QVariantAnimation;

// How a spinning ring is drawn. Angles are in degrees as the painter counts
// them: from three o'clock, counter-clockwise.
struct RingStyle
{
    qreal lineWidth = 2;
    // How far the ring sits inside the widget's edge.
    qreal inset = 1.5;
    InkColor Ink::*ink = &Ink::muted;
    qreal arcOpacity = 1;
    // The faint full circle under the arc; 0 draws none.
    qreal trackOpacity = 0.25;
    // Where the arc begins while the ring stands still, and how far it
    // reaches (negative: clockwise).
    qreal origin = 90;
    qreal sweep = -100;

    // The loading ring of a `side` points square: a muted arc over a faint
    // track, its line growing with the side.
    static RingStyle loading(int side);
};

// A small indeterminate progress indicator: an arc turning once round every
// 0.9 s. It turns only while shown, never under reduced motion, and starts
// again from its origin each time it is shown.
class SpinningRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpinningRing)
public:
    // The loading ring of `side` points.
    explicit SpinningRing(int side, QWidget *parent = nullptr);
    SpinningRing(int side, const RingStyle &style, QWidget *parent = nullptr);

    // A ring that is told not to spin stands still at its origin.
    void setSpinning(bool spinning);
    bool turning() const;
    qreal angle() const { return m_angle; }
    const RingStyle &style() const { return m_style; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restart();
    int m_side;
    RingStyle m_style;
    bool m_spinning = true;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};
