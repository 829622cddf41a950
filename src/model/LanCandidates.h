#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class JsonReader;

// The addresses under which a host says it can be reached on the local
// network, with the fingerprint that a direct connection must match. All
// three members are required.
struct LanCandidates
{
    int port = 0;
    QStringList addresses;
    QString fingerprint;

    bool operator==(const LanCandidates &) const = default;
    static LanCandidates fromJson(const JsonReader &json);
    QJsonObject toJson() const;
};
