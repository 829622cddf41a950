#pragma once

#include "model/SessionIndex.h"

#include <QByteArray>

// Decodes a session list reply like `decodeJson<SessionIndex>`, with the same
// result and the same errors. A long list of conversations is parsed in
// pieces, side by side on the global thread pool: one document of thousands
// of conversations costs several times their decoded size in memory and a
// single core's time.
SessionIndex decodeSessionIndex(const QByteArray &body);

// What tells one reply body from another: a cryptographic digest of it,
// none for no body.
QByteArray bodyDigest(const QByteArray &body);
