/*
 * Builds the two translated errors; the private constructor leaves these factories as the only way
 * to make one.
 */
#include "model/UnconfirmedHostError.h"

#include "text/Localization.h"

UnconfirmedHostError UnconfirmedHostError::notConfirmed()
{
    return UnconfirmedHostError(L("主机未确认消息"));
}

UnconfirmedHostError UnconfirmedHostError::noSessionReturned()
{
    return UnconfirmedHostError(L("主机没有返回会话 ID"));
}
