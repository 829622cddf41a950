#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

class JsonReader;

// One transcript on disk (group "transcripts"): the transcript's JSON as the
// host client had it, the entity tag of the reply it came from, and when it
// was written. `data` is Base64 and `date` seconds since 2001 in the file.
struct CachedTranscript
{
    std::optional<QString> revision;
    QByteArray data;
    QDateTime date;

    static CachedTranscript fromJson(const JsonReader &json);
    QJsonObject toJson() const;
};
