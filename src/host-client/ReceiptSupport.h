#pragma once

#include <QString>
#include <optional>

// Which hosts keep a receipt of every prompt under its request identifier,
// as their bootstrap tells (protocol 2 or more). Process-wide, guarded by
// its own lock, never saved. The bootstrap records; reliable sending reads.
namespace ReceiptSupport {
void record(const QString &scope, std::optional<qint64> protocolVersion);
bool isKnown(const QString &scope);
} // namespace ReceiptSupport
