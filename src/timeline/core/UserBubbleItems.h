#pragma once

#include "rounds/core/PreparedTranscript.h"

#include <QString>

// What the bubble of a user prompt holds, top to bottom; each item only when
// the turn has it.
struct UserBubbleItems
{
    enum class Text
    {
        none,
        shell, // a shell command, in a monospaced face
        prose
    };
    bool delivery = false;
    bool interjection = false;
    qsizetype photos = 0;
    Text text = Text::none;
    bool handoffBanner = false; // above the bubble

    bool operator==(const UserBubbleItems &) const = default;
    static UserBubbleItems of(const PreparedUserTurn &payload);
};
