#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <optional>

// How much the CLI may do without asking the user, from the most to the
// least restrictive by rank: plan, ask, acceptEdits, auto, full.
enum class PermissionMode { ask, acceptEdits, plan, auto_, full };

namespace permissionmode {
inline constexpr std::array<PermissionMode, 5> allCases{PermissionMode::ask, PermissionMode::acceptEdits,
                                                        PermissionMode::plan, PermissionMode::auto_,
                                                        PermissionMode::full};
// The wire value; `ask` is "default".
QString rawValue(PermissionMode mode);
std::optional<PermissionMode> fromRawValue(const QString &raw);
QString title(PermissionMode mode);
QString detail(PermissionMode mode);
QString symbol(PermissionMode mode);
// The capability flag that says whether an engine offers the mode.
QString capabilityKey(PermissionMode mode);
int rank(PermissionMode mode);

// The modes offered for an engine's capability flags, in declaration order.
QList<PermissionMode> supported(const std::optional<QMap<QString, bool>> &capabilities);
// The most permissive mode of `modes` that is not more permissive than
// `wanted`.
std::optional<PermissionMode> clamp(PermissionMode wanted, const QList<PermissionMode> &modes);
PermissionMode fallback(const QList<PermissionMode> &modes);
// The mode to tell the user about once for an engine, if any.
std::optional<PermissionMode> notice(const QList<PermissionMode> &modes);
bool asksPerStep(const QList<PermissionMode> &modes);
} // namespace permissionmode
