/*
 * Maps each relay failure kind to a localized message for the user and hands it to UserError,
 * keeping the kind for callers to compare and branch on.
 */
#include "relay/RelayError.h"

#include "text/Localization.h"

RelayError::RelayError(Kind kind) : UserError(text(kind)), m_kind(kind) {}

QString RelayError::text(Kind kind)
{
    switch (kind) {
    case Kind::hostOffline:
        return L("主机现在连不上中继。请确认主机已唤醒、联网并打开了 Razedu CLI。");
    case Kind::quota:
        return L("这台主机本月的中继流量已用完。");
    case Kind::rejected:
        return L("主机拒绝了这次请求。如果设备已被移除，请重新配对。");
    case Kind::malformed:
        return L("收到的响应未通过校验，已丢弃。");
    case Kind::busy:
        return L("主机正忙，请稍候再试。");
    case Kind::tooLarge:
        return L("这个请求太大，无法通过中继发送。");
    }
    // Reached only for a value outside the enumerators, and then the message is empty.
    return QString();
}
