#pragma once

#include <QAbstractButton>

class ConversationScrollController;

// The round button over the bottom edge of the conversation list while it
// does not follow the newest output: an arrow in a floating circle, with a
// dot once new content arrived. It shows and hides itself from the scroll
// controller; a click (or Space, Return) runs `clicked`.
class FollowBottomOverlay final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FollowBottomOverlay)
public:
    explicit FollowBottomOverlay(ConversationScrollController &controller, QWidget *parent = nullptr);

    // While the screen asks a question of its own at the bottom the button
    // stays away.
    void setSuppressed(bool suppressed);
    bool suppressed() const { return m_suppressed; }
    // Whether the dot of new content is drawn.
    bool showsDot() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();

    ConversationScrollController &m_controller;
    bool m_suppressed = false;
};
