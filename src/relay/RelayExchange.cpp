#include "relay/RelayExchange.h"

#include "relay/RelayError.h"

namespace {
RelayExchangeFunction &installed()
{
    static RelayExchangeFunction function;
    return function;
}
} // namespace

void setRelayExchange(RelayExchangeFunction function)
{
    installed() = std::move(function);
}

QCoro::Task<RelayReply> relayExchange(RelayRequest request, QNetworkAccessManager *transport)
{
    if (!installed())
        throw RelayError(RelayError::Kind::hostOffline);
    co_return co_await installed()(std::move(request), transport);
}
