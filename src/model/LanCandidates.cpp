#include "model/LanCandidates.h"

#include "platform/JsonReader.h"

LanCandidates LanCandidates::fromJson(const JsonReader &json)
{
    LanCandidates c;
    c.port = json.required<int>("port");
    c.addresses = json.required<QList<QString>>("addresses");
    c.fingerprint = json.required<QString>("fingerprint");
    return c;
}

QJsonObject LanCandidates::toJson() const
{
    return QJsonObject{{QStringLiteral("port"), port},
                       {QStringLiteral("addresses"), QJsonArray::fromStringList(addresses)},
                       {QStringLiteral("fingerprint"), fingerprint}};
}
