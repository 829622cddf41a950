#pragma once

#include <QCheckBox>

// An on/off switch drawn in the palette: a capsule track, filled while on,
// with its knob at the leading or trailing end, and its text after it.
// Keyboard and accessibility are those of a check box.
class KitSwitch final : public QCheckBox
{
    Q_OBJECT
public:
    // The track of a switch in a settings row, and the smaller one of a
    // switch in a list row.
    static constexpr QSize regular{36, 20};
    static constexpr QSize compact{32, 18};

    explicit KitSwitch(const QString &text = QString(), QWidget *parent = nullptr, QSize track = regular);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QSize m_track;
};
