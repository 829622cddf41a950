#pragma once

#include "host-client/NetworkError.h"

#include <QNetworkReply>

namespace hostclient::detail {
// The class of a failure of the HTTP transport.
NetworkError::Code networkCode(QNetworkReply::NetworkError error);
// Errors below 200 are failures of the connection itself; the others are
// Qt's readings of an HTTP status, which we read from the status instead.
bool isConnectionLevel(QNetworkReply::NetworkError error);
} // namespace hostclient::detail
