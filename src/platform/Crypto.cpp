#include "platform/Crypto.h"

#include <QCryptographicHash>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <memory>
#include <stdexcept>

namespace Crypto {
QByteArray sha256(const QByteArray &data)
{
    // Short texts (record and file names, scopes) are hashed while the
    // application starts; Qt's own SHA-256 spares it loading OpenSSL's
    // providers and configuration for them. Long data goes to OpenSSL's
    // faster one.
    if (data.size() <= 4096)
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    Sha256 hash;
    hash.add(data);
    return hash.finish();
}

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
}

void Sha256::add(const char *data, qsizetype size)
{
    if (size > 0)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx), data, size_t(size));
}

QByteArray Sha256::finish()
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx), reinterpret_cast<unsigned char *>(out.data()), &length);
    out.resize(length);
    return out;
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    // The kernel's generator straight away: a nonce per sealed request made
    // OpenSSL's generator (which re-keys on every call) a good part of the
    // cost of sealing a small body. OpenSSL's is the fallback.
    qsizetype done = 0;
    while (done < count) {
        const ssize_t got = getrandom(out.data() + done, size_t(count - done), 0);
        if (got > 0)
            done += got;
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (done < count &&
        RAND_bytes(reinterpret_cast<unsigned char *>(out.data() + done), int(count - done)) != 1)
        throw std::runtime_error("secure random generator failed");
    return out;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}
} // namespace Crypto

namespace {
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

KeyPtr rawPrivate(const QByteArray &privateKey)
{
    if (privateKey.size() != 32)
        throw Crypto::KeyError("X25519 private key must have 32 bytes");
    KeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(privateKey), 32), EVP_PKEY_free);
    if (!key)
        throw Crypto::KeyError("X25519 private key rejected");
    return key;
}

QByteArray rawPublicOf(EVP_PKEY *key)
{
    QByteArray out(32, Qt::Uninitialized);
    size_t length = 32;
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &length) != 1 || length != 32)
        throw Crypto::KeyError("X25519 public key unavailable");
    return out;
}

// The algorithms are fetched once: OpenSSL 3 looks an algorithm up (a lock
// and a search by name) on every use of its legacy accessors, which cost a
// small record a good part of what its cipher costs.
const EVP_CIPHER *chachaCipher()
{
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (!cipher)
        throw std::runtime_error("ChaCha20-Poly1305 unavailable");
    return cipher;
}

const EVP_MD *sha256Digest()
{
    static EVP_MD *const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!digest)
        throw std::runtime_error("SHA-256 unavailable");
    return digest;
}

CipherCtxPtr chachaContext(bool encrypt, const QByteArray &key, const QByteArray &nonce)
{
    if (key.size() != Crypto::chachaKeyLength)
        throw Crypto::KeyError("ChaCha20-Poly1305 key must have 32 bytes");
    if (nonce.size() != Crypto::chachaNonceLength)
        throw Crypto::KeyError("ChaCha20-Poly1305 nonce must have 12 bytes");
    // 12 bytes is the cipher's own nonce length: key and nonce go in with
    // the cipher at once.
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), chachaCipher(), nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("ChaCha20-Poly1305 unavailable");
    return ctx;
}

using DigestCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// A digest context for key derivations, one per thread.
EVP_MD_CTX *derivationContext()
{
    thread_local const DigestCtxPtr kept(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!kept)
        throw std::runtime_error("SHA-256 unavailable");
    return kept.get();
}

using Span = std::pair<const unsigned char *, size_t>;

// SHA-256 of the concatenation of `parts` into `out` (32 bytes).
void sha256Of(EVP_MD_CTX *ctx, std::initializer_list<Span> parts, unsigned char *out)
{
    bool ok = EVP_DigestInit_ex2(ctx, sha256Digest(), nullptr) == 1;
    for (const auto &[data, size] : parts)
        ok = ok && (size == 0 || EVP_DigestUpdate(ctx, data, size) == 1);
    unsigned int written = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out, &written) == 1 && written == 32;
    if (!ok)
        throw std::runtime_error("SHA-256 failed");
}

// HMAC-SHA256 (RFC 2104) of the concatenation of `parts` into `out` (32
// bytes), on the library's SHA-256. OpenSSL 3.0's HMAC sets up three digest
// contexts, each allocated anew, for every key it is given, and a
// derivation gives it two: that cost a small reply about as much as its
// cipher. The pads and the inner hash are wiped before it returns.
void hmacSha256(EVP_MD_CTX *ctx, const unsigned char *key, size_t keyLength,
                std::initializer_list<Span> parts, unsigned char *out)
{
    constexpr size_t block = 64;
    unsigned char pad[block] = {};
    unsigned char inner[32];
    const auto wipe = [&] {
        OPENSSL_cleanse(pad, sizeof pad);
        OPENSSL_cleanse(inner, sizeof inner);
    };
    try {
        // A key longer than a block stands for its digest; a shorter one,
        // the empty one too, is filled up with zeros.
        if (keyLength > block)
            sha256Of(ctx, {{key, keyLength}}, pad);
        else if (keyLength > 0)
            std::memcpy(pad, key, keyLength);
        for (unsigned char &byte : pad)
            byte ^= 0x36;
        bool ok =
            EVP_DigestInit_ex2(ctx, sha256Digest(), nullptr) == 1 && EVP_DigestUpdate(ctx, pad, block) == 1;
        for (const auto &[data, size] : parts)
            ok = ok && (size == 0 || EVP_DigestUpdate(ctx, data, size) == 1);
        unsigned int written = 0;
        ok = ok && EVP_DigestFinal_ex(ctx, inner, &written) == 1 && written == sizeof inner;
        if (!ok)
            throw std::runtime_error("HMAC-SHA256 failed");
        for (unsigned char &byte : pad)
            byte ^= 0x36 ^ 0x5c;
        sha256Of(ctx, {{pad, block}, {inner, sizeof inner}}, out);
    } catch (...) {
        wipe();
        throw;
    }
    wipe();
}

void addAad(EVP_CIPHER_CTX *ctx, const QByteArray &aad)
{
    int ignored = 0;
    if (!aad.isEmpty() && EVP_CipherUpdate(ctx, nullptr, &ignored, bytes(aad), int(aad.size())) != 1)
        throw std::runtime_error("ChaCha20-Poly1305 failed");
}

// OpenSSL takes int lengths; large bodies go through in slices.
constexpr qsizetype kSlice = 1 << 30;
} // namespace

namespace Crypto {
X25519KeyPair x25519Generate()
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY *raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw std::runtime_error("X25519 key generation failed");
    KeyPtr key(raw, EVP_PKEY_free);
    X25519KeyPair pair;
    pair.privateKey = QByteArray(32, Qt::Uninitialized);
    size_t length = 32;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(pair.privateKey.data()), &length) !=
            1 ||
        length != 32)
        throw std::runtime_error("X25519 key generation failed");
    pair.publicKey = rawPublicOf(key.get());
    return pair;
}

QByteArray x25519PublicKey(const QByteArray &privateKey)
{
    return rawPublicOf(rawPrivate(privateKey).get());
}

QByteArray x25519Agree(const QByteArray &privateKey, const QByteArray &peerPublicKey)
{
    if (peerPublicKey.size() != 32)
        throw KeyError("X25519 public key must have 32 bytes");
    KeyPtr own = rawPrivate(privateKey);
    KeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublicKey), 32), EVP_PKEY_free);
    if (!peer)
        throw KeyError("X25519 public key rejected");
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(own.get(), nullptr), EVP_PKEY_CTX_free);
    QByteArray secret(32, Qt::Uninitialized);
    size_t length = 32;
    // OpenSSL refuses low-order peer keys (all-zero secret) here.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(secret.data()), &length) != 1 || length != 32)
        throw KeyError("X25519 key agreement failed");
    return secret;
}

QByteArray hkdfSha256(const QByteArray &inputKey, const QByteArray &salt, const QByteArray &info, int length)
{
    if (inputKey.isEmpty() || length <= 0 || length > 255 * 32)
        throw std::runtime_error("HKDF-SHA256 needs a key and an output length of at most 8160 bytes");
    // Extract and expand are HMAC on OpenSSL's SHA-256, composed here: the
    // library's own HKDF looks up HMAC and its digest again on every
    // derivation, and its HMAC allocates three digest contexts for every
    // key, together more than sealing a small reply costs. Tests hold this
    // to the published vectors and to keys around the digest's block size.
    EVP_MD_CTX *ctx = derivationContext();
    unsigned char prk[32];
    unsigned char block[32];
    QByteArray out(length, Qt::Uninitialized);
    const auto wipe = [&] {
        OPENSSL_cleanse(prk, sizeof prk);
        OPENSSL_cleanse(block, sizeof block);
        // The context's state goes too: it ends holding the last block.
        EVP_MD_CTX_reset(ctx);
    };
    try {
        hmacSha256(ctx, bytes(salt), size_t(salt.size()), {{bytes(inputKey), size_t(inputKey.size())}}, prk);
        for (int done = 0, counter = 1; done < length; ++counter) {
            const unsigned char index = static_cast<unsigned char>(counter);
            hmacSha256(ctx, prk, sizeof prk,
                       {{block, done == 0 ? 0 : sizeof block}, {bytes(info), size_t(info.size())}, {&index, 1}},
                       block);
            const int take = std::min(32, length - done);
            std::memcpy(out.data() + done, block, size_t(take));
            done += take;
        }
    } catch (...) {
        wipe();
        throw;
    }
    // No key material stays behind on the stack or in the kept context.
    wipe();
    return out;
}

void chachaSealInto(const char *plaintext, qsizetype size, const QByteArray &key, const QByteArray &nonce,
                    const QByteArray &aad, char *out, char *tag)
{
    CipherCtxPtr ctx = chachaContext(true, key, nonce);
    addAad(ctx.get(), aad);
    for (qsizetype done = 0; done < size;) {
        const int slice = int(std::min(kSlice, size - done));
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out + done), &written,
                              reinterpret_cast<const unsigned char *>(plaintext + done), slice) != 1)
            throw std::runtime_error("ChaCha20-Poly1305 failed");
        done += slice;
    }
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out + size), &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, chachaTagLength, tag) != 1)
        throw std::runtime_error("ChaCha20-Poly1305 failed");
}

QByteArray chachaSeal(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                      const QByteArray &aad)
{
    QByteArray out(plaintext.size() + chachaTagLength, Qt::Uninitialized);
    chachaSealInto(plaintext.constData(), plaintext.size(), key, nonce, aad, out.data(),
                   out.data() + plaintext.size());
    return out;
}

void chachaOpenInto(const char *ciphertext, qsizetype size, const char *tag, const QByteArray &key,
                    const QByteArray &nonce, const QByteArray &aad, char *out)
{
    CipherCtxPtr ctx = chachaContext(false, key, nonce);
    addAad(ctx.get(), aad);
    for (qsizetype done = 0; done < size;) {
        const int slice = int(std::min(kSlice, size - done));
        int written = 0;
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out + done), &written,
                              reinterpret_cast<const unsigned char *>(ciphertext + done), slice) != 1) {
            OPENSSL_cleanse(out, size_t(size));
            throw AuthenticationError("sealed box does not open");
        }
        done += slice;
    }
    unsigned char expected[chachaTagLength];
    std::memcpy(expected, tag, chachaTagLength);
    int finalLength = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, chachaTagLength, expected) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out + size), &finalLength) != 1) {
        // Nothing of a box that does not authenticate is left readable.
        OPENSSL_cleanse(out, size_t(size));
        throw AuthenticationError("sealed box does not authenticate");
    }
}

QByteArray chachaOpen(const QByteArray &sealed, const QByteArray &key, const QByteArray &nonce, const QByteArray &aad)
{
    if (sealed.size() < chachaTagLength)
        throw AuthenticationError("sealed box shorter than its tag");
    const qsizetype size = sealed.size() - chachaTagLength;
    QByteArray out(size, Qt::Uninitialized);
    chachaOpenInto(sealed.constData(), size, sealed.constData() + size, key, nonce, aad, out.data());
    return out;
}

QByteArray chachaSealCombined(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                              const QByteArray &aad)
{
    return nonce + chachaSeal(plaintext, key, nonce, aad);
}

QByteArray chachaOpenCombined(const QByteArray &combined, const QByteArray &key, const QByteArray &aad)
{
    if (combined.size() < chachaNonceLength + chachaTagLength)
        throw AuthenticationError("sealed box too short");
    return chachaOpen(combined.mid(chachaNonceLength), key, combined.left(chachaNonceLength), aad);
}
} // namespace Crypto
