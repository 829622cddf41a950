#pragma once

#include <QByteArrayView>
#include <QList>
#include <optional>

// Where values lie in a JSON text, found from its structure alone: a large
// reply can then be parsed piece by piece instead of as one document. Nothing
// here validates the values; whoever takes a span parses it.
namespace jsonspans {
// Bytes [begin, end) of one value.
struct Span
{
    qsizetype begin = 0;
    qsizetype end = 0;
    bool operator==(const Span &) const = default;
};

// The value of member `key` of the object the whole text holds. None when the
// text is no object, the member is absent or repeated, or a member name holds
// an escape (it could spell `key` another way).
std::optional<Span> member(QByteArrayView json, QByteArrayView key);

// The elements of the array at `array`; none when it is no array.
std::optional<QList<Span>> elements(QByteArrayView json, Span array);
} // namespace jsonspans
