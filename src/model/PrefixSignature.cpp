// The prefix signature lets a transcript request name the turns the client
// already holds, so that the host answers with only what came after them. It
// is computed on the main thread before each such request, over thousands of
// turns, so the lines are written straight into one reusable buffer that goes
// to the digest a buffer at a time: no byte array per turn or per member, and
// identifiers (nearly always ASCII) narrowed eight code units at a time. On
// the 5000 generated turns of bench/BenchPrefixSignature.cpp (294 KB of lines,
// Release) that takes about 0.4 ms against 1.65 ms for building each line
// with Qt's encoder and hashing it; hashing the ready lines alone takes 0.27.
//
// No helper thread writes lines while the caller hashes: on the same bench one
// gained 1.3x (0.30 ms against 0.37 ms) only with idle cores, was slower on a
// single core (0.41 ms against 0.36 ms), and with its two cores busy took up
// to 6 ms, all for a few hundredths of a millisecond once per request.
#include "model/Transcript.h"

#include "platform/Crypto.h"

#include <algorithm>
#include <charconv>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// UTF-8 of `text` written at `out`, which has room for three bytes per code
// unit; returns the end. Identifiers are nearly always ASCII, so eight code
// units at a time are checked and narrowed together. A lone surrogate is
// written as U+FFFD.
inline char *encodeUtf8(QStringView text, char *out)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
#if defined(__SSE2__)
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Any unit of 0x80 or above has a bit set outside the low seven.
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-128)), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
        p += 8;
        out += 8;
    }
#endif
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            const char16_t v = (u >= 0xD800 && u <= 0xDFFF) ? char16_t(0xFFFD) : u;
            *out++ = char(0xE0 | (v >> 12));
            *out++ = char(0x80 | ((v >> 6) & 0x3F));
            *out++ = char(0x80 | (v & 0x3F));
        }
    }
    return out;
}

inline char *writeNumber(qsizetype value, char *out)
{
    if (value < 10) {
        *out++ = char('0' + value);
        return out;
    }
    return std::to_chars(out, out + 24, value).ptr;
}

constexpr qsizetype prefetchDistance = 8;

inline void prefetchText(const QString &text)
{
#if defined(__GNUC__)
    __builtin_prefetch(text.constData());
#else
    Q_UNUSED(text);
#endif
}

inline void prefetchLine(const Transcript::Turn &turn)
{
#if defined(__GNUC__)
    __builtin_prefetch(&turn.phase);
    __builtin_prefetch(&turn.authorAgent);
    __builtin_prefetch(&turn.handoff);
    __builtin_prefetch(reinterpret_cast<const char *>(&turn.handoff) + sizeof(turn.handoff) - 1);
#endif
    prefetchText(turn.id);
    prefetchText(turn.role);
    if (turn.delivery)
        prefetchText(*turn.delivery);
    if (turn.requestId)
        prefetchText(*turn.requestId);
}

inline qsizetype optionalSize(const std::optional<QString> &text)
{
    return text ? text->size() : 0;
}

// The most bytes the line of `turn` can take.
inline qsizetype lineBound(const Transcript::Turn &turn)
{
    qsizetype units = turn.id.size() + turn.role.size() + optionalSize(turn.delivery) +
                      optionalSize(turn.phase) + optionalSize(turn.requestId) +
                      optionalSize(turn.authorAgent);
    if (turn.handoff)
        units += optionalSize(turn.handoff->fromAgent) + optionalSize(turn.handoff->toAgent);
    return 3 * units + 3 * 21 + 16;
}

// Writes the signature line of `turn` (with its line feed) at `out`, which
// has room for lineBound(turn) bytes; returns the end.
inline char *writeLine(const Transcript::Turn &turn, char *out)
{
    out = encodeUtf8(turn.id, out);
    *out++ = '\0';
    out = encodeUtf8(turn.role, out);
    *out++ = '\0';
    out = writeNumber(turn.text.size(), out); // UTF-16 code units
    *out++ = '\0';
    out = writeNumber(optionalSize(turn.thinking), out);
    *out++ = '\0';
    out = writeNumber(turn.tools.size(), out);
    *out++ = '\0';
    if (turn.delivery)
        out = encodeUtf8(*turn.delivery, out);
    *out++ = '\0';
    if (turn.phase)
        out = encodeUtf8(*turn.phase, out);
    *out++ = '\0';
    if (turn.requestId)
        out = encodeUtf8(*turn.requestId, out);

    // The agent path: the named agents, empty names left out, joined by "/".
    char separator = '\0';
    auto agent = [&](const std::optional<QString> &name) {
        if (!name || name->isEmpty())
            return;
        *out++ = separator;
        out = encodeUtf8(*name, out);
        separator = '/';
    };
    agent(turn.authorAgent);
    if (turn.handoff) {
        agent(turn.handoff->fromAgent);
        agent(turn.handoff->toAgent);
    }
    *out++ = '\n';
    return out;
}

// Lines are gathered in a buffer of this size that goes to the digest
// whenever the next line would not fit: the prefix as a whole is never held,
// and the digest is not called once per short line.
constexpr qsizetype bufferCapacity = 32 * 1024;

} // namespace

QString Transcript::prefixSignature(const QList<Turn> &turns, qsizetype count)
{
    Q_ASSERT(count >= 0);
    const qsizetype n = std::clamp<qsizetype>(count, 0, turns.size());
    Crypto::Sha256 digest;
    std::vector<char> buffer(static_cast<std::size_t>(bufferCapacity));
    char *out = buffer.data();
    for (qsizetype i = 0; i < n; ++i) {
        // The few texts a line reads lie scattered between the large ones:
        // ask for those of a later turn early, so the reads overlap.
        if (i + prefetchDistance < n)
            prefetchLine(turns.at(i + prefetchDistance));
        const Turn &turn = turns.at(i);
        const qsizetype bound = lineBound(turn);
        if (out - buffer.data() + bound > qsizetype(buffer.size())) {
            digest.add(buffer.data(), out - buffer.data());
            // Only a single line longer than the whole buffer grows it.
            if (qsizetype(buffer.size()) < bound)
                buffer.resize(std::size_t(bound));
            out = buffer.data();
        }
        out = writeLine(turn, out);
    }
    digest.add(buffer.data(), out - buffer.data());
    return QString::fromLatin1(digest.finish().toHex().left(16));
}

QByteArray Transcript::signatureLine(const Turn &turn)
{
    QByteArray line(lineBound(turn), Qt::Uninitialized);
    line.truncate(writeLine(turn, line.data()) - line.constData());
    return line;
}
