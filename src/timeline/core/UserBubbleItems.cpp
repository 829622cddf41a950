/*
 * Reduces a prepared user turn to which bubble items it shows, for comparing or laying out a
 * bubble.
 */
#include "timeline/core/UserBubbleItems.h"

UserBubbleItems UserBubbleItems::of(const PreparedUserTurn &payload)
{
    UserBubbleItems items;
    items.delivery = payload.turn.delivery.has_value();
    items.interjection = payload.turn.interjected.value_or(false);
    items.photos = payload.images.size();
    // An empty text leaves the item at none even for a shell turn; isBash only picks the face.
    if (!payload.text.isEmpty())
        items.text = payload.isBash ? Text::shell : Text::prose;
    items.handoffBanner = payload.turn.handoff.has_value();
    return items;
}
