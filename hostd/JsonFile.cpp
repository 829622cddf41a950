/*
 * Reads and writes files holding one JSON object: a read gives none when the file cannot be
 * opened, is not JSON or holds no object, and a write goes through QSaveFile, replacing the file
 * only when commit succeeds.
 */
#include "JsonFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

std::optional<QJsonObject> readJsonObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

bool writeJsonObject(const QString &path, const QJsonObject &object)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}
