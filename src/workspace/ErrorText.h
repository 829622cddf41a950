#pragma once

#include <QString>
#include <exception>
#include <optional>

// Small readings of errors that the workspace and the services beside it
// need besides the friendly texts of the UI kit.
namespace errortext {
// The error of a cancelled request or of a wait the workspace gave up.
bool isCancellation(const std::exception_ptr &error);
// A failure of the transport itself, or a cancellation.
bool isTransport(const std::exception_ptr &error);
// The HTTP status of a host error, when it carries one.
std::optional<int> statusCode(const std::exception_ptr &error);
} // namespace errortext
