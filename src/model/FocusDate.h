#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The instant of a focus time stamp: an ISO 8601 date and time with its zone,
// with or without fractional seconds; none for any other text.
std::optional<QDateTime> parseFocusDate(const QString &text);
