#pragma once

#include <QByteArray>

// Digests and secure random bytes (OpenSSL). Key agreement and sealing join
// this layer with the sealed transport.
namespace Crypto {
QByteArray sha256(const QByteArray &data);
// Incremental SHA-256 for data that arrives in pieces.
class Sha256 final
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    void add(const char *data, qsizetype size);
    void add(const QByteArray &data) { add(data.constData(), data.size()); }
    QByteArray finish();

private:
    void *m_ctx;
};
// `count` bytes from the system's secure generator; throws std::runtime_error
// when the generator fails (never returns weak bytes).
QByteArray randomBytes(qsizetype count);
// Compares without an early exit, so timing says nothing about where two
// secrets differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
} // namespace Crypto
