#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The one-line delivery state of a prompt the host handed on to another
// client. Its wording changes once, ten seconds after the turn's time.
namespace DeliveryWording {
inline constexpr qint64 waitSeconds = 10;

// The translated wording of `state` (compared exactly); a `target` of
// "desktop" is the desktop client.
QString text(const QString &state, const std::optional<QString> &target, bool waited);
// When the wording turns to the waited one: ten seconds after `since`, or
// long ago when the turn has no time.
QDateTime deadline(const std::optional<QDateTime> &since);
bool waited(const std::optional<QDateTime> &since, const QDateTime &now);
// How long until the label must be drawn again by itself; none once the
// deadline has passed.
std::optional<qint64> msecsUntilRedraw(const std::optional<QDateTime> &since, const QDateTime &now);
} // namespace DeliveryWording
