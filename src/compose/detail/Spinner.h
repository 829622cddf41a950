#pragma once

#include <QWidget>

class QVariantAnimation;

namespace composedetail {
// A small indeterminate progress indicator in the palette's muted colour;
// it turns only while shown and stands still when reduced motion is asked.
class Spinner final : public QWidget
{
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};
} // namespace composedetail
