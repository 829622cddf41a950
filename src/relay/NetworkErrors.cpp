/*
 * Translates Qt's reply error codes into NetworkError's transport classes, and tells a failed
 * connection apart from Qt's reading of an HTTP status; it keeps no state.
 */
#include "relay/NetworkErrors.h"

namespace NetworkErrors {
NetworkError::Code code(QNetworkReply::NetworkError error)
{
    // Several Qt codes fold into one class: refusals and proxy connection failures all read as
    // cannot-connect, and any code not listed here, HTTP-status readings included, reads as other.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return NetworkError::Code::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return NetworkError::Code::networkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return NetworkError::Code::cannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return NetworkError::Code::timedOut;
    case QNetworkReply::OperationCanceledError:
        return NetworkError::Code::cancelled;
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError::Code::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return NetworkError::Code::notConnectedToInternet;
    default:
        return NetworkError::Code::other;
    }
}

bool isConnectionLevel(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && int(error) < 200;
}
} // namespace NetworkErrors
