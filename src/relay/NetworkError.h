#pragma once

#include "platform/UserError.h"

// A failure of the HTTP transport itself: the request never got an HTTP
// answer. The message is the transport's own words; views map the code to a
// text of ours.
class NetworkError : public UserError
{
public:
    enum class Code {
        cannotConnectToHost,
        networkConnectionLost,
        notConnectedToInternet,
        dnsLookupFailed,
        cannotFindHost,
        secureConnectionFailed,
        timedOut,
        cancelled,
        other,
    };
    NetworkError(Code code, QString detail) : UserError(std::move(detail)), m_code(code) {}
    Code code() const noexcept { return m_code; }

    // One of the six codes that say the host could not be reached at all.
    bool isConnectionFailure() const noexcept { return m_code <= Code::secureConnectionFailed; }

private:
    Code m_code;
};
