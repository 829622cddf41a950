#pragma once

#include <QCheckBox>

// An on/off switch drawn in the palette: a capsule track, filled while on,
// with its knob at the leading or trailing end. Keyboard and accessibility
// are those of a check box.
class AutomationSwitch final : public QCheckBox
{
    Q_OBJECT
public:
    explicit AutomationSwitch(const QString &text = QString(), QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
