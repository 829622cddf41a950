#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

class QVariantAnimation;

// The allow button of a high-risk request: a press must be held for
// `duration` seconds while a lighter fill sweeps across from the leading
// edge. Letting go early, or moving more than 40 points, cancels. Time runs
// on the shared Clock, so a test holds the button by moving a manual clock.
// Space or Return held on the focused button holds it too.
class HoldToConfirmButton final : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr double maxTravel = 40;

    HoldToConfirmButton(const QString &title, double duration, std::function<void()> action,
                        QWidget *parent = nullptr);

    bool holding() const { return m_holding; }
    // The share of the width the fill covers now.
    double progress() const { return m_progress; }
    // The label drawn now.
    QString shownTitle() const;
    // The accessibility default action: runs the action at once.
    void activateWithoutHolding();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void begin();
    void end();
    void setProgress(double progress);
    static QCoro::Task<> waitForHold(QPointer<HoldToConfirmButton> self, quint64 press, double duration);

    QString m_title;
    double m_duration;
    std::function<void()> m_action;
    bool m_holding = false;
    double m_progress = 0;
    quint64 m_press = 0;
    QPoint m_pressPoint;
    QVariantAnimation *m_animation;
};
