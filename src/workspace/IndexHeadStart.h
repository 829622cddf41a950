#pragma once

#include "model/SessionIndex.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The window's first frame lists the offline copy of the session list, and
// reading and decoding that copy takes longer than making the window. Which
// copy is the selected host's is known only once the host book is read; the
// newest copy is nearly always that one, since every sync of the selected
// host writes it. So the start reads and decodes the newest copy ahead, on a
// thread of its own, and the restore takes it when it asks for that very
// file, unchanged since; otherwise the restore reads as it always has.
namespace indexheadstart {
struct Copy
{
    QDateTime date;
    std::optional<QString> revision;
    SessionIndex index;
};

// Starts reading ahead the newest copy in `folder` (by default the offline
// index's own). Nothing while an earlier reading is still to be taken.
void begin(const QString &folder = QString());
// Waits for the reading to end; what it read stays to be taken.
void wait();
// The copy read ahead, when it was read from the file now at `path`: the
// same file, not replaced or changed since. Waits for the reading to end.
// Whatever was read ahead is handed out or dropped by the first call; later
// calls find nothing.
std::optional<Copy> take(const QString &path);
// Waits for the reading to end and drops what it read.
void drop();
} // namespace indexheadstart
