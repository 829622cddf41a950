#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace base64 {
// The bytes of standard Base64 text (the alphabet with '+' and '/'), none at
// the first character outside it. It reads what QByteArray::fromBase64Encoding
// reads when told to stop at an error, with the same result; text in the form
// QByteArray::toBase64 writes (whole groups of four, '=' only at the end) is
// read several times faster, which counts for the megabytes of a stored list.
std::optional<QByteArray> decode(QByteArrayView text);
} // namespace base64
