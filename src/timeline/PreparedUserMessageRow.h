#pragma once

#include "rounds/core/PreparedTranscript.h"
#include "timeline/UserAttachmentPhotoView.h"
#include "transcript/core/ReaderActions.h"
#include "ui-kit/Look.h"

#include <QList>
#include <QPointer>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;
class ReadingActionButton;
class ConversationDeliveryLabel;

// The row of a user prompt: the handoff banner when the turn starts a
// handed-off segment, then the bubble at the trailing edge (delivery state,
// interjection note, photos, the text), then copy and quote, which show
// while the pointer is over the message and keep their room otherwise.
class PreparedUserMessageRow final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreparedUserMessageRow)
public:
    PreparedUserMessageRow(PreparedUserTurn payload, ReaderActions actions,
                           AttachmentPhotoSources photoSources, QWidget *parent = nullptr);

    // A newer value of the same turn; parts that did not change keep their
    // widgets (a photo keeps its thumbnail).
    void setPayload(PreparedUserTurn payload);
    void setActions(ReaderActions actions);
    const PreparedUserTurn &payload() const { return m_payload; }

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // The message's context menu, as a right click shows it.
    QMenu *contextMenu();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void refresh() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild(const PreparedUserTurn *previous);
    void watchTexts();

    PreparedUserTurn m_payload;
    ReaderActions m_actions;
    AttachmentPhotoSources m_photoSources;
    bool m_hovered = false;

    QVBoxLayout *m_layout;
    QWidget *m_banner = nullptr;
    QWidget *m_column;
    QWidget *m_bubble;
    QVBoxLayout *m_bubbleLayout;
    ConversationDeliveryLabel *m_delivery = nullptr;
    QWidget *m_interjection = nullptr;
    QWidget *m_photos = nullptr;
    QList<UserAttachmentPhotoView *> m_photoViews;
    QWidget *m_text = nullptr;
    QWidget *m_actionRow;
    QGraphicsOpacityEffect *m_actionOpacity;
    ReadingActionButton *m_copy;
    ReadingActionButton *m_quote;
};
