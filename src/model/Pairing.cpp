/*
 * Reads and writes a host pairing as JSON, rejecting an address that is not a strict URL.
 */
#include "model/Pairing.h"

#include "platform/JsonReader.h"

Pairing Pairing::fromJson(const JsonReader &json)
{
    const QString text = json.required<QString>("address");
    const QUrl url(text, QUrl::StrictMode);
    // The empty check is separate because an empty QUrl counts as valid.
    if (text.isEmpty() || !url.isValid())
        throw DecodingError(json.memberPath(QLatin1String("address")), QStringLiteral("not a URL"));
    Pairing pairing;
    pairing.address = url;
    pairing.token = json.required<QString>("token");
    pairing.relay = json.optional<RelayChannel>("relay");
    return pairing;
}

QJsonObject Pairing::toJson() const
{
    // The relay member is written only when present.
    QJsonObject object{{QStringLiteral("address"), address.toString(QUrl::FullyEncoded)},
                       {QStringLiteral("token"), token}};
    if (relay)
        object.insert(QStringLiteral("relay"), relay->toJson());
    return object;
}
