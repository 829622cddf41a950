/*
 * Implements the error, path and parsing helpers behind the JsonReader templates. A DecodingError
 * keeps the member path and reason apart, so `rethrowUnder` can prefix the path while an error
 * travels outward. `decodeJsonInteger` adds range and wholeness checks on top of JSON's double
 * numbers.
 */
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

// An empty path is shown as "<root>"; for example path "turns[3]" and reason "missing" give
// "turns[3]: missing".
DecodingError::DecodingError(QString path, QString reason)
    : std::runtime_error(((path.isEmpty() ? QStringLiteral("<root>") : path) + QStringLiteral(": ") + reason)
                             .toStdString()),
      m_path(std::move(path)), m_reason(std::move(reason))
{
}

void rethrowUnder(const DecodingError &error, const QString &prefix)
{
    const QString &inner = error.path();
    QString path = prefix;
    if (!inner.isEmpty())
        path += prefix.isEmpty() || inner.startsWith(u'[') ? inner : u'.' + inner;
    throw DecodingError(path, error.reason());
}

JsonReader::JsonReader(QJsonObject object, QString path) : m_object(std::move(object)), m_path(std::move(path)) {}

JsonReader JsonReader::parse(const QByteArray &bytes)
{
    const QJsonValue value = parseValue(bytes);
    if (!value.isObject())
        throwJsonType(QString(), "object", value);
    return JsonReader(value.toObject());
}

QJsonValue JsonReader::parseValue(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QString(), QStringLiteral("not JSON: ") + error.errorString());
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // Input that parses but holds neither an object nor an array is rejected here.
    throw DecodingError(QString(), QStringLiteral("not JSON"));
}

bool JsonReader::has(QLatin1String key) const
{
    const QJsonValue v = m_object.value(key);
    return !v.isUndefined() && !v.isNull();
}

QString JsonReader::memberPath(QLatin1String key) const
{
    // At the root a member's path is just its key; otherwise it is "outer.key".
    if (m_path.isEmpty())
        return QString(key);
    return m_path + u'.' + key;
}

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("bool");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        break;
    }
    // An undefined value means the member was absent, so it is reported as "missing".
    return QStringLiteral("missing");
}

void throwJsonType(const QString &path, const char *expected, const QJsonValue &value)
{
    throw DecodingError(path, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), jsonTypeName(value)));
}

qint64 decodeJsonInteger(const QJsonValue &v, const QString &path, qint64 min, qint64 max)
{
    if (!v.isDouble())
        throwJsonType(path, "integer", v);
    const double d = v.toDouble();
    // double(max) + 1 is the first whole number past the range even where
    // double(max) itself rounds up to it (the largest qint64 does).
    if (!std::isfinite(d) || std::trunc(d) != d || d < double(min) || d >= double(max) + 1.0)
        throw DecodingError(path, QStringLiteral("expected integer, found %1").arg(d));
    // Whole numbers that JSON wrote without a fraction are held exactly,
    // also beyond the 53 bits that a double carries.
    return v.toInteger(qint64(d));
}
