#pragma once

#include <QString>
#include <array>
#include <optional>

// The colour mark a conversation may carry in the library.
enum class SessionMark { red, orange, yellow, green, blue };

namespace sessionmark {
inline constexpr std::array<SessionMark, 5> allCases{SessionMark::red, SessionMark::orange, SessionMark::yellow,
                                                     SessionMark::green, SessionMark::blue};
QString rawValue(SessionMark mark);
// Exactly the five raw values; any other text is no mark.
std::optional<SessionMark> fromRawValue(const QString &raw);
// The mark's name in the user's language.
QString title(SessionMark mark);
} // namespace sessionmark
