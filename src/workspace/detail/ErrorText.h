#pragma once

#include <QString>
#include <optional>
#include <exception>

// How the workspace turns errors into the calm lines it shows. The shared
// friendly-error layer of the UI kit replaces these once it is in place;
// until then the workspace keeps its own small rules here.
namespace errortext {
// The text trimmed of white space, with runs of blank lines folded.
QString sanitize(const QString &text);
// The text a user sees for an error.
QString message(const std::exception_ptr &error);
// A failure that a later try may overcome (the host is away or busy).
bool isRecoverable(const std::exception_ptr &error);
// The error of a cancelled request or task.
bool isCancellation(const std::exception_ptr &error);
// The HTTP status of a host error, when it carries one.
std::optional<int> statusCode(const std::exception_ptr &error);
} // namespace errortext
