#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Private record files of the workspace under
// "<Application Support>/VirureVOR/PrivateRecords/<group>/<id>.json".
// File names are the SHA-256 of the identifier, so that no identifier can
// name a path outside its group. Errors of save are thrown as FileError;
// read and remove never fail.
namespace localstore {
QString folder();
void save(const QString &group, const QString &id, const QByteArray &json);
std::optional<QByteArray> read(const QString &group, const QString &id);
void remove(const QString &group, const QString &id);
} // namespace localstore
