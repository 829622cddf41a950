/*
 * Computes FNV-1a fingerprints over UTF-8 bytes. The QStringView overloads encode UTF-16 to UTF-8
 * as they go, so a text and its UTF-8 bytes hash the same. extend() continues from an earlier
 * state, so hashing chunks in order gives the hash of the whole.
 */
#include "transcript/core/FastContentHash.h"

namespace FastContentHash {
namespace {
inline quint64 step(quint64 h, quint8 byte)
{
    // XOR comes before the multiply, which is the FNV-1a order; the product wraps modulo 2^64.
    return (h ^ byte) * prime;
}
} // namespace

quint64 hash(QStringView text)
{
    return extend(offsetBasis, text);
}

quint64 hash(QByteArrayView utf8)
{
    return extend(offsetBasis, utf8);
}

quint64 extend(quint64 state, QByteArrayView utf8)
{
    quint64 h = state;
    for (const char c : utf8)
        h = step(h, quint8(c));
    return h;
}

quint64 extend(quint64 state, QStringView text)
{
    // Encodes on the fly, as QString::toUtf8 would (a lone surrogate becomes
    // U+FFFD), without building the byte array.
    quint64 h = state;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            h = step(h, quint8(c));
            continue;
        }
        // Two-byte form for U+0080 to U+07FF: U+00E9 gives 0xC3 0xA9.
        if (c < 0x800) {
            h = step(h, quint8(0xc0 | (c >> 6)));
            h = step(h, quint8(0x80 | (c & 0x3f)));
            continue;
        }
        // The pair is joined only when its second half lies in this same view.
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
            h = step(h, quint8(0xf0 | (c >> 18)));
            h = step(h, quint8(0x80 | ((c >> 12) & 0x3f)));
            h = step(h, quint8(0x80 | ((c >> 6) & 0x3f)));
            h = step(h, quint8(0x80 | (c & 0x3f)));
            continue;
        }
        // A lone surrogate hashes as U+FFFD, the three bytes 0xEF 0xBF 0xBD.
        if (QChar::isSurrogate(c))
            c = 0xfffd;
        h = step(h, quint8(0xe0 | (c >> 12)));
        h = step(h, quint8(0x80 | ((c >> 6) & 0x3f)));
        h = step(h, quint8(0x80 | (c & 0x3f)));
    }
    return h;
}
} // namespace FastContentHash
