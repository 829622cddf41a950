#pragma once

#include "relay/NetworkError.h"

#include <QNetworkReply>

// How a failed reply of Qt's network access reads as a transport error; the
// host client's direct requests and the sealed transport read it alike.
namespace NetworkErrors {
// The class of a failure of the HTTP transport.
NetworkError::Code code(QNetworkReply::NetworkError error);
// Errors below 200 are failures of the connection itself; the others are
// Qt's readings of an HTTP status, which we read from the status instead.
bool isConnectionLevel(QNetworkReply::NetworkError error);
} // namespace NetworkErrors
