/*
 * Decodes standard Base64 text into bytes, giving none when the text is rejected. `decode` first
 * tries a fast reader built on a 256-entry lookup table, which accepts only whole groups of four
 * with '=' allowed only in the last group. Any text the fast reader declines is passed to Qt's
 * decoder, which stops at the first error.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace base64 {
namespace {
// Each character's six bits, or -1 for a character outside the alphabet.
constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> values{};
    // Every byte not in the alphabet stays -1, so one sign test per group rejects it.
    values.fill(-1);
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

// Reads whole groups of four written without padding but in the last group;
// none for anything else, which the general reader then takes.
std::optional<QByteArray> decodeWritten(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    // The size is at least 4 here, so `size - 2` is in range; for example, "QQ==" gives a padding
    // of 2.
    const qsizetype padding = text[size - 1] == '=' ? (text[size - 2] == '=' ? 2 : 1) : 0;
    // Each group yields 3 bytes minus the padding; for example, 8 characters ending in one '='
    // give 8/4*3-1 = 5 bytes.
    QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    auto *to = reinterpret_cast<unsigned char *>(out.data());
    const qsizetype whole = padding ? size - 4 : size;
    for (qsizetype i = 0; i < whole; i += 4) {
        const std::int32_t a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]],
                           d = kValues[in[i + 3]];
        // The OR of the four values is negative only if one of them is -1.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 |
                                   std::uint32_t(d);
        *to++ = static_cast<unsigned char>(bits >> 16);
        *to++ = static_cast<unsigned char>(bits >> 8);
        *to++ = static_cast<unsigned char>(bits);
    }
    if (padding) {
        const unsigned char *last = in + whole;
        const std::int32_t a = kValues[last[0]], b = kValues[last[1]];
        // With two '=' the third character is padding, so it counts as 0 instead of being looked
        // up.
        const std::int32_t c = padding == 2 ? 0 : kValues[last[2]];
        if ((a | b | c) < 0)
            return std::nullopt;
        const std::uint32_t bits = std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6;
        *to++ = static_cast<unsigned char>(bits >> 16);
        // One '=' leaves two bytes in the last group and two '=' leave one.
        if (padding == 1)
            *to++ = static_cast<unsigned char>(bits >> 8);
    }
    return out;
}
} // namespace

std::optional<QByteArray> decode(QByteArrayView text)
{
    if (auto written = decodeWritten(text))
        return written;
    // fromRawData wraps the view without copying it.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), text.size()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}
} // namespace base64
