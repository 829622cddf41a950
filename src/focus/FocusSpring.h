#pragma once

#include "focus/core/FocusMotion.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// Plays a change of an inbox view on one of the inbox's springs. A picture
// of the view as it was lies over the part of it in sight and gives way as
// the spring settles, while the view beneath already shows the new state,
// so the new layout shows through as the old one fades. Under reduced motion
// nothing is laid over and the change shows at once. Call cover() before the
// state changes.
class FocusSpringCover final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusSpringCover)
public:
    // The cover over `view` for a change on `spring`; none under reduced
    // motion or while nothing of the view is in sight. A cover still on the
    // view gives way to the new one.
    static FocusSpringCover *cover(QWidget *view, focusmotion::Spring spring);
    // The cover now on `view`, if any.
    static FocusSpringCover *on(const QWidget *view);

    focusmotion::Spring spring() const { return m_spring; }
    QVariantAnimation *animation() const { return m_animation; }
    // How much of the old picture still shows: 1 at the start, 0 settled.
    double opacity() const { return m_opacity; }

signals:
    // The spring settled; the cover is gone after this.
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusSpringCover(QWidget *view, const QRect &area, QPixmap before, focusmotion::Spring spring);
    focusmotion::Spring m_spring;
    QPixmap m_before;
    QVariantAnimation *m_animation;
    double m_opacity = 1.0;
};
