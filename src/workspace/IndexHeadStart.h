#pragma once

#include "model/SessionIndex.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The window's first frame lists the offline index, and reading and decoding
// it takes longer than making the window. Which host's offline index is the
// selected one is known only once the host book is read; the newest is nearly
// always that one, since every sync of the selected host writes it. So the
// start reads and decodes the newest offline index ahead, on a thread of its
// own, and the restore takes it when it asks for that very file, unchanged
// since; otherwise the restore reads as it always has.
namespace indexheadstart {
// An offline index record, decoded.
struct Decoded
{
    QDateTime date;
    std::optional<QString> revision;
    SessionIndex index;
};

// Starts reading ahead the newest record in `folder` (by default the offline
// index's own). Nothing while an earlier reading is still to be taken.
void begin(const QString &folder = QString());
// Waits for the reading to end; what it read stays to be taken.
void wait();
// The record read ahead, when it was read from the file now at `path`: the
// same file, not replaced or changed since. Waits for the reading to end.
// Whatever was read ahead is handed out or dropped by the first call; later
// calls find nothing.
std::optional<Decoded> take(const QString &path);
// Waits for the reading to end and drops what it read.
void drop();
} // namespace indexheadstart
