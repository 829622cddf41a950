#pragma once

#include "model/QueuedMessage.h"

#include <QList>
#include <QString>
#include <optional>

// What the queue tray shows: the waiting messages and whether the round they
// wait for runs, takes them in while it runs, and lets one be sent now.
struct QueueTrayState
{
    QList<QueuedMessage> items;
    bool running = false;
    bool steerable = false;
    bool canSendNow = false;
    bool busy = false;
    std::optional<QString> sendingID;
};
