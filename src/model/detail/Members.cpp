/*
 * Holds the out-of-line parts of the members helpers: the throwers that name only a member, and
 * the reading of integers and string arrays.
 */
#include "model/detail/Members.h"

#include <cmath>

namespace members {

void missing(const char *key)
{
    throw DecodingError(QString::fromLatin1(key), QStringLiteral("missing"));
}

void wrongType(const char *key, const char *expected, const QJsonValue &value)
{
    throwJsonType(QString::fromLatin1(key), expected, value);
}

QString indexed(const char *key, qsizetype index)
{
    // For example, key "items" and index 2 give "items[2]".
    return QString::fromLatin1(key) + u'[' + QString::number(index) + u']';
}

qint64 integerValue(const QJsonValue &v, const char *key)
{
    if (v.isDouble()) {
        // Whole numbers that JSON wrote without a fraction arrive as
        // integers; anything else must still be whole and in range.
        const double d = v.toDouble();
        // Accepts finite whole values from -2^63 up to but not including 2^63, the range of
        // qint64. For example, 3.0 gives 3, while 2.5 or 1e19 throws.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return v.toInteger(qint64(d));
        throw DecodingError(QString::fromLatin1(key), QStringLiteral("expected integer, found %1").arg(d));
    }
    wrongType(key, "integer", v);
}

QStringList stringsOf(const QJsonValue &v, const char *key)
{
    if (!v.isArray())
        wrongType(key, "array", v);
    const QJsonArray array = v.toArray();
    QStringList out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isString())
            throwJsonType(indexed(key, i), "string", element);
        out.append(element.toString());
    }
    return out;
}

} // namespace members
