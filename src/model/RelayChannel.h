#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class JsonReader;

// The keys and identifiers of a host reached through the sealed transport.
struct RelayChannel
{
    QString hostID;        // the host's identifier at the relay
    QByteArray deviceID;   // 16 bytes
    QByteArray requestKey; // 32 bytes
    QByteArray replyKey;   // 32 bytes

    bool operator==(const RelayChannel &) const = default;

    static RelayChannel fromJson(const JsonReader &json);
    QJsonObject toJson() const;
};
