#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class JsonReader;

// One backed-up value. Versions are 16 zero-padded digits of milliseconds, a
// hyphen and a UUID, so that they compare as texts: a greater one is newer.
struct BackupRecord
{
    QString key;
    QString version;
    std::optional<QString> value; // absent: the item is gone

    bool operator==(const BackupRecord &) const = default;

    QJsonObject toJson() const;
    static BackupRecord fromJson(const JsonReader &json);

    // A version newer than `previous`: the greater of the current time in
    // milliseconds and the previous leading number plus one (all zeros when
    // migrating), then "-" and a new lower-case UUID.
    static QString nextVersion(const std::optional<QString> &previous = std::nullopt, bool migrating = false);
    // The 16-digit zero-padded form of a number of milliseconds.
    static QString versionStamp(qint64 milliseconds);
};
