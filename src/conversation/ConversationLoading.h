#pragma once

#include "ui-kit/Look.h"

class QLabel;
class QVariantAnimation;

namespace conversationloading {
// The opacity of dot `index` (0, 1, 2) while `active` is the lit one; no
// active dot (reduced motion) lights all three.
double dotOpacity(int index, std::optional<int> active);
inline constexpr int phaseMs = 420;
} // namespace conversationloading

// What the conversation screen shows while it knows nothing yet: "加载中"
// and three dots that light one after the other, centred in the space.
class ConversationLoading final : public KitWidget
{
    Q_OBJECT
public:
    explicit ConversationLoading(QWidget *parent = nullptr);
    // The lit dot, none while motion is reduced.
    std::optional<int> activeDot() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QRectF dotsRect() const;
    QLabel *m_label;
    QVariantAnimation *m_animation;
    int m_phase = 0;
};
