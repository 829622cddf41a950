/*
 * Implements P-256 key generation, public-key derivation, SHA-256 ECDSA signing and verification
 * on OpenSSL's EVP interface. A private key is a 32-byte big-endian scalar that must lie in
 * 1...n-1, and a public key is a 65-byte uncompressed point. Each public call starts from these
 * raw bytes: `scalarOf` checks and converts the scalar, `pointOf` multiplies the generator by it,
 * and `makeKey` packs the point (and the scalar, for signing) into an EVP_PKEY. Every OpenSSL
 * object is owned by a `unique_ptr` with its matching free function, so a throw at any step
 * releases what was built.
 */
#include "platform/Crypto.h"

#include <memory>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

namespace {
// Bytes of a private scalar, the same width as the curve order.
constexpr int scalarLength = 32;
// One prefix byte followed by the 32-byte X and 32-byte Y coordinates.
constexpr int pointLength = 65;

// Lets `unique_ptr` call an OpenSSL free function; for BIGNUM that is BN_clear_free, which wipes
// the scalar's memory before freeing it.
template <class T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

const unsigned char *p256Bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

Group curve()
{
    Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group)
        throw Crypto::KeyError("P-256 is unavailable");
    return group;
}

// The key of OpenSSL's form from our raw parts; without a scalar it can only
// verify.
Pkey makeKey(const QByteArray &publicPoint, const BIGNUM *scalar)
{
    ParamBuild build(OSSL_PARAM_BLD_new());
    // The group is named as a NUL-terminated string (length 0 lets OpenSSL measure it), and the
    // public point is always pushed, even for a signing key.
    if (!build ||
        !OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_X9_62_prime256v1, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicPoint.constData(),
                                          size_t(publicPoint.size())) ||
        (scalar && !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar)))
        throw Crypto::KeyError("P-256 key parameters could not be built");
    Params params(OSSL_PARAM_BLD_to_param(build.get()));
    PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY *raw = nullptr;
    // The selection must match what was pushed: a key pair when a scalar is present, otherwise the
    // public half only.
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &raw, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1)
        throw Crypto::KeyError("not a P-256 key");
    // `raw` is owned by the returned handle from here on.
    return Pkey(raw);
}

Bignum scalarOf(const QByteArray &privateKey)
{
    if (privateKey.size() != scalarLength)
        throw Crypto::KeyError("a P-256 private key is 32 bytes");
    // BN_bin2bn reads the bytes as big-endian; the scalar is checked against the group order just
    // below.
    Bignum scalar(BN_bin2bn(p256Bytes(privateKey), scalarLength, nullptr));
    const Group group = curve();
    // Zero and values at or above the order n are not valid private keys; for example 32 bytes of
    // 0x00 throw here.
    if (!scalar || BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), EC_GROUP_get0_order(group.get())) >= 0)
        throw Crypto::KeyError("not a P-256 private key");
    return scalar;
}

QByteArray pointOf(const BIGNUM *scalar)
{
    const Group group = curve();
    Point point(EC_POINT_new(group.get()));
    QByteArray out(pointLength, Qt::Uninitialized);
    // With the point and its multiplier left null, EC_POINT_mul computes scalar times the
    // generator, which is the public key.
    if (!point || EC_POINT_mul(group.get(), point.get(), scalar, nullptr, nullptr, nullptr) != 1 ||
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                           reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                           nullptr) != size_t(pointLength))
        throw Crypto::KeyError("the P-256 public key could not be derived");
    return out;
}
} // namespace

namespace Crypto {
QByteArray p256Generate()
{
    // A scalar from the secure generator, drawn again in the vanishing case
    // that it falls outside 1...n-1.
    for (;;) {
        // Any throw from `scalarOf` is a KeyError, so the catch below always loops for another
        // draw.
        QByteArray candidate = randomBytes(scalarLength);
        try {
            scalarOf(candidate);
            return candidate;
        } catch (const KeyError &) {
        }
    }
}

QByteArray p256PublicKey(const QByteArray &privateKey)
{
    return pointOf(scalarOf(privateKey).get());
}

QByteArray p256Sign(const QByteArray &privateKey, const QByteArray &message)
{
    const Bignum scalar = scalarOf(privateKey);
    // The public point is recomputed from the scalar on every call because `makeKey` needs it next
    // to the private scalar.
    const Pkey key = makeKey(pointOf(scalar.get()), scalar.get());
    DigestContext context(EVP_MD_CTX_new());
    // Signing runs twice: the first call with a null buffer reports the largest signature size,
    // and the second writes the signature and sets the actual length.
    size_t length = 0;
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length, p256Bytes(message), size_t(message.size())) != 1)
        throw std::runtime_error("P-256 signing failed");
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       p256Bytes(message), size_t(message.size())) != 1)
        throw std::runtime_error("P-256 signing failed");
    // An ECDSA signature in its DER form can be shorter than the reported maximum, so the buffer
    // is cut to the bytes written.
    signature.resize(qsizetype(length));
    return signature;
}

bool p256Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    // The 0x04 prefix marks the uncompressed form; compressed 33-byte points are rejected here
    // rather than by OpenSSL.
    if (publicKey.size() != pointLength || publicKey.at(0) != 0x04)
        throw KeyError("a P-256 public key is an uncompressed point of 65 bytes");
    const Pkey key = makeKey(publicKey, nullptr);
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        throw std::runtime_error("P-256 verification unavailable");
    // OpenSSL returns 1 only for a valid signature; both a mismatch (0) and a malformed signature
    // (negative) become false.
    return EVP_DigestVerify(context.get(), p256Bytes(signature), size_t(signature.size()), p256Bytes(message),
                            size_t(message.size())) == 1;
}
} // namespace Crypto
