/*
 * Reads and writes a relay channel as JSON, with hostID as text and the three byte members as
 * base64 strings; toJson writes the same members under the same keys that fromJson reads.
 */
#include "model/RelayChannel.h"

#include "platform/JsonReader.h"

namespace {
QByteArray base64Member(const JsonReader &json, const char *key)
{
    const QString text = json.required<QString>(key);
    // AbortOnBase64DecodingErrors makes any stray character fail instead of being skipped;
    // characters outside Latin-1 become '?' in toLatin1 and fail the same way.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(json.memberPath(QLatin1String(key)), QStringLiteral("not base64"));
    return *decoded;
}
} // namespace

RelayChannel RelayChannel::fromJson(const JsonReader &json)
{
    RelayChannel channel;
    channel.hostID = json.required<QString>("hostID");
    channel.deviceID = base64Member(json, "deviceID");
    channel.requestKey = base64Member(json, "requestKey");
    channel.replyKey = base64Member(json, "replyKey");
    return channel;
}

QJsonObject RelayChannel::toJson() const
{
    return QJsonObject{{QStringLiteral("hostID"), hostID},
                       {QStringLiteral("deviceID"), QString::fromLatin1(deviceID.toBase64())},
                       {QStringLiteral("requestKey"), QString::fromLatin1(requestKey.toBase64())},
                       {QStringLiteral("replyKey"), QString::fromLatin1(replyKey.toBase64())}};
}
