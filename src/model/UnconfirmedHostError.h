#pragma once

#include "model/HostError.h"

// A request that reached the host without the answer the caller needs: the
// host answered a posted prompt without taking it on record, or took the job
// of a new conversation but named no conversation for it. The host may hold
// the request all the same, so sending it again may run it twice. It is a
// type of its own because its message is translated: callers decide by the
// type, the same in every language, and show the message.
class UnconfirmedHostError final : public HostError
{
public:
    // "主机未确认消息"
    static UnconfirmedHostError notConfirmed();
    // "主机没有返回会话 ID"
    static UnconfirmedHostError noSessionReturned();

private:
    explicit UnconfirmedHostError(QString message) : HostError(std::move(message)) {}
};
