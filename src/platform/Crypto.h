#pragma once

#include <QByteArray>
#include <stdexcept>

// Digests, secure random bytes, X25519 key agreement, HKDF-SHA256 and
// ChaCha20-Poly1305 (OpenSSL). Every primitive is the library's; only HKDF
// and the HMAC beneath it are composed here, on the library's SHA-256.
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

// A key that is not of the expected form (wrong length, not a valid point).
class KeyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// A sealed box that does not authenticate under the given key, nonce and
// additional data.
class AuthenticationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// X25519: 32-byte raw private and public keys.
struct X25519KeyPair
{
    QByteArray privateKey;
    QByteArray publicKey;
};
X25519KeyPair x25519Generate();
// The public key of a raw private key; throws KeyError.
QByteArray x25519PublicKey(const QByteArray &privateKey);
// The 32-byte shared secret; throws KeyError for a key of the wrong length or
// a peer key that yields the all-zero secret.
QByteArray x25519Agree(const QByteArray &privateKey, const QByteArray &peerPublicKey);

// HKDF-SHA256 (extract and expand) of `length` bytes.
QByteArray hkdfSha256(const QByteArray &inputKey, const QByteArray &salt, const QByteArray &info, int length);

// ChaCha20-Poly1305 with a 32-byte key and a 12-byte nonce (KeyError
// otherwise). `seal` returns ciphertext followed by the 16-byte tag; `open`
// takes that form and throws AuthenticationError when it does not verify.
inline constexpr int chachaKeyLength = 32;
inline constexpr int chachaNonceLength = 12;
inline constexpr int chachaTagLength = 16;
QByteArray chachaSeal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                      const QByteArray &aad);
QByteArray chachaOpen(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad);
// The same on raw memory, for callers that avoid copies of large bodies:
// writes size bytes of ciphertext to `out` and the tag to `tag`.
void chachaSealInto(const char *plaintext, qsizetype size, const QByteArray &key, const QByteArray &nonce,
                    const QByteArray &aad, char *out, char *tag);
// Opens `size` bytes of ciphertext with its tag into `out` (which may be the
// ciphertext itself); throws AuthenticationError, leaving `out` wiped, when
// the box does not verify.
void chachaOpenInto(const char *ciphertext, qsizetype size, const char *tag, const QByteArray &key,
                    const QByteArray &nonce, const QByteArray &aad, char *out);
// The combined form nonce ‖ ciphertext ‖ tag.
QByteArray chachaSealCombined(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                              const QByteArray &aad = {});
QByteArray chachaOpenCombined(const QByteArray &combined, const QByteArray &key, const QByteArray &aad = {});

// P-256 (secp256r1) ECDSA with SHA-256, in platform/CryptoP256.cpp. A private
// key travels as its 32-byte scalar, a public key as the uncompressed X9.63
// point (65 bytes), a signature in DER. KeyError for keys of another form.
QByteArray p256Generate();
QByteArray p256PublicKey(const QByteArray &privateKey);
QByteArray p256Sign(const QByteArray &privateKey, const QByteArray &message);
// False for a signature that does not verify or is not DER; KeyError for a
// public key that is not a point of the curve.
bool p256Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
} // namespace Crypto
