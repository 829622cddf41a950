#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// State of the stand-in host kept as one JSON object in a file of its data
// folder.

// The object in `path`; none when the file cannot be read or holds no object.
std::optional<QJsonObject> readJsonObject(const QString &path);

// Replaces the file at `path` with `object` in one step: a crash leaves the
// old state or the new one, never a part. False when it could not be written.
bool writeJsonObject(const QString &path, const QJsonObject &object);
