#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

// The 64-bit content fingerprint of texts used for section hashes, chunk
// hashes and cache keys: FNV-1a over the UTF-8 bytes, and a seed combiner.
// Arithmetic wraps.
namespace FastContentHash {
inline constexpr quint64 offsetBasis = 0xcbf29ce484222325ULL;
inline constexpr quint64 prime = 0x100000001b3ULL;

// FNV-1a of the UTF-8 form of `text`; the empty text gives `offsetBasis`.
quint64 hash(QStringView text);
quint64 hash(QByteArrayView utf8);
// Goes on hashing from `state` (the hash of what came before): the hash of a
// text is the hash of its first part continued with the rest.
quint64 extend(quint64 state, QByteArrayView utf8);
// As extend(), for the UTF-8 form of `text`. A text that ends inside a
// surrogate pair is encoded as the whole text would be only when it is
// continued with the pair's second half in one call.
quint64 extend(quint64 state, QStringView text);

constexpr quint64 combine(quint64 seed, quint64 value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
} // namespace FastContentHash
