/*
 * Finds the byte ranges of values in a JSON text by scanning its punctuation alone, without
 * parsing any value. member walks the top-level object and elements walks one array span. Both use
 * skipValue to step over a whole value, and skipValue uses skipString to step over quoted text.
 * Results are offsets into the same text, so a span from member can be handed straight to
 * elements. Any structure it does not expect yields none, never a partial answer.
 */
#include "platform/JsonSpans.h"

#include <cstring>

namespace jsonspans {
namespace {
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(QByteArrayView json, qsizetype at)
{
    while (at < json.size() && isSpace(json[at]))
        ++at;
    return at;
}

// The end of the string that starts at `at` (past its closing quote), or -1.
// Quotes are found a block at a time; one with an odd run of backslashes
// before it is part of the text.
qsizetype skipString(QByteArrayView json, qsizetype at)
{
    const qsizetype first = at + 1;
    qsizetype from = first;
    while (from < json.size()) {
        const void *quote = std::memchr(json.data() + from, '"', size_t(json.size() - from));
        if (!quote)
            return -1;
        const qsizetype end = static_cast<const char *>(quote) - json.data();
        qsizetype slashes = 0;
        // Counts the backslashes just before the quote, stopping at the string's first byte: in
        // "a\\" the two slashes leave the quote real, while one slash would escape it.
        while (end - slashes > first && json[end - slashes - 1] == '\\')
            ++slashes;
        if (slashes % 2 == 0)
            return end + 1;
        from = end + 1;
    }
    return -1;
}

// The end of the value that starts at `at`, or -1.
qsizetype skipValue(QByteArrayView json, qsizetype at)
{
    if (at >= json.size())
        return -1;
    const char first = json[at];
    if (first == '"')
        return skipString(json, at);
    if (first == '{' || first == '[') {
        // Depth counts both kinds of bracket alike without matching them; a string is skipped
        // whole so brackets inside it are not counted.
        int depth = 0;
        while (at < json.size()) {
            const char c = json[at];
            if (c == '"') {
                at = skipString(json, at);
                if (at < 0)
                    return -1;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return at + 1;
            ++at;
        }
        return -1;
    }
    const qsizetype start = at;
    // Numbers, true, false and null run until whitespace or a delimiter; an empty run means there
    // is no value here.
    while (at < json.size() && !isSpace(json[at]) && json[at] != ',' && json[at] != '}' && json[at] != ']')
        ++at;
    return at > start ? at : -1;
}
} // namespace

std::optional<Span> member(QByteArrayView json, QByteArrayView key)
{
    qsizetype at = skipSpace(json, 0);
    if (at >= json.size() || json[at] != '{')
        return std::nullopt;
    at = skipSpace(json, at + 1);
    if (at < json.size() && json[at] == '}')
        return std::nullopt;
    std::optional<Span> found;
    while (true) {
        at = skipSpace(json, at);
        if (at >= json.size() || json[at] != '"')
            return std::nullopt;
        const qsizetype nameEnd = skipString(json, at);
        if (nameEnd < 0)
            return std::nullopt;
        // The name without its quotes: for "ab" at 0, nameEnd is 4 and the slice is bytes 1 to 2.
        const QByteArrayView name = json.sliced(at + 1, nameEnd - at - 2);
        if (name.contains('\\'))
            return std::nullopt;
        at = skipSpace(json, nameEnd);
        if (at >= json.size() || json[at] != ':')
            return std::nullopt;
        at = skipSpace(json, at + 1);
        const qsizetype valueEnd = skipValue(json, at);
        if (valueEnd < 0)
            return std::nullopt;
        // Scanning goes on after a match, so a second member of the same name is caught and the
        // whole text is rejected.
        if (name == key) {
            if (found)
                return std::nullopt;
            found = Span{at, valueEnd};
        }
        at = skipSpace(json, valueEnd);
        if (at >= json.size())
            return std::nullopt;
        if (json[at] == '}')
            break;
        if (json[at] != ',')
            return std::nullopt;
        ++at;
    }
    // Only whitespace may follow the closing brace.
    if (skipSpace(json, at + 1) != json.size())
        return std::nullopt;
    return found;
}

std::optional<QList<Span>> elements(QByteArrayView json, Span array)
{
    if (array.begin < 0 || array.end > json.size() || array.begin >= array.end || json[array.begin] != '[')
        return std::nullopt;
    // Cutting the text at the span's end keeps every scan inside the array.
    const QByteArrayView text = json.first(array.end);
    QList<Span> out;
    qsizetype at = skipSpace(text, array.begin + 1);
    if (at < text.size() && text[at] == ']')
        return at + 1 == array.end ? std::optional(out) : std::nullopt;
    while (true) {
        at = skipSpace(text, at);
        const qsizetype end = skipValue(text, at);
        if (end < 0)
            return std::nullopt;
        out.append(Span{at, end});
        at = skipSpace(text, end);
        if (at >= text.size())
            return std::nullopt;
        if (text[at] == ']')
            break;
        if (text[at] != ',')
            return std::nullopt;
        ++at;
    }
    // The closing bracket found must be the span's last byte, or the span does not hold exactly
    // this array.
    if (at + 1 != array.end)
        return std::nullopt;
    return out;
}
} // namespace jsonspans
