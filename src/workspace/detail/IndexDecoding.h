#pragma once

#include "model/SessionIndex.h"

#include <QByteArray>

// Decodes a session list reply like `decodeJson<SessionIndex>`, with the same
// result and the same errors. A long list of conversations is parsed in
// pieces, side by side on the global thread pool: one document of thousands
// of conversations costs several times their decoded size in memory and a
// single core's time.
SessionIndex decodeSessionIndex(const QByteArray &body);
