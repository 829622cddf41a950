/*
 * Checks the Crypto wrappers for X25519 key agreement, HKDF-SHA256 and ChaCha sealing with a
 * 16-byte tag, against fixed vectors and, for HKDF, against OpenSSL's own KDF driven through its
 * parameter API. Data-driven slots pair a _data method, which adds named rows of columns, with a
 * body of the same name that fetches each column and runs once per row. Failing cases are expected
 * as thrown exceptions: Crypto::KeyError for keys or nonces of the wrong shape, and
 * Crypto::AuthenticationError for any box that does not open. The anonymous helpers only build
 * inputs and reference outputs for the slots.
 */
#include "platform/Crypto.h"

#include <QTest>
#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace testcrypto {

namespace {
// QByteArray::fromHex skips characters that are not hex digits instead of failing, so a mistyped
// literal gives shorter bytes rather than an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// `length` bytes that differ from those of another `seed`.
QByteArray pattern(int length, int seed)
{
    // Uninitialized is enough because the loop writes every byte. Byte i is (31i + 7·seed + i/8)
    // mod 256, so at i = 8 seed 1 gives 248 + 7 + 1 = 256, which is 0. Since 7 shares no factor
    // with 256, two seeds under 256 apart differ at every index, which the slots rely on when they
    // swap in seed 4.
    QByteArray out(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        out[i] = char((i * 31 + seed * 7 + (i >> 3)) & 0xff);
    return out;
}

// OpenSSL's own HKDF-SHA256.
QByteArray libraryHkdf(const QByteArray &key, const QByteArray &salt, const QByteArray &info, int length)
{
    // EVP_KDF_fetch can return null when no provider offers HKDF; the context is then null too,
    // the derive is skipped and the function returns an empty array, which the caller's size check
    // turns into a failure.
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // A mutable array because OSSL_PARAM_construct_utf8_string takes char*; the size of 0 lets
    // OpenSSL take the length from the terminating null.
    char digest[] = "SHA256";
    // The parameters point into key, info and salt without copying them, so those arrays must stay
    // alive until the derive below returns; the caller's references do.
    QList<OSSL_PARAM> params{
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char *>(key.constData()),
                                          size_t(key.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info.constData()),
                                          size_t(info.size()))};
    // No salt is a salt of zeros, as the derivation has it.
    if (!salt.isEmpty())
        params.append(OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.constData()), size_t(salt.size())));
    // The end marker must come last, so it is appended only after the optional salt.
    params.append(OSSL_PARAM_construct_end());
    // Zero-filled at the requested length; for the longest row this is 255·32 = 8160 bytes.
    QByteArray out(length, '\0');
    // Success needs both a context and a return of exactly 1; anything else makes the result
    // empty.
    const bool ok = ctx && EVP_KDF_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), size_t(length),
                                          params.data()) == 1;
    // Both frees run on every path, including the failed fetch, since both accept null.
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return ok ? out : QByteArray();
}
} // namespace

class TestCrypto : public QObject
{
    Q_OBJECT
private slots:
    // Each public key is derived from its private key and compared with the published hex, then
    // the agreement is run from both sides; both must reach the same shared value.
    void x25519AgreesWithPublishedVector()
    {
        // RFC 7748, section 6.1.
        const QByteArray alicePrivate = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
        const QByteArray bobPrivate = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
        const QByteArray alicePublic = Crypto::x25519PublicKey(alicePrivate);
        const QByteArray bobPublic = Crypto::x25519PublicKey(bobPrivate);
        // Compared as hex so that a failure prints readable digits.
        QCOMPARE(alicePublic.toHex(), QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
        QCOMPARE(bobPublic.toHex(), QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
        const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        QCOMPARE(Crypto::x25519Agree(alicePrivate, bobPublic), shared);
        QCOMPARE(Crypto::x25519Agree(bobPrivate, alicePublic), shared);
    }

    // A generated private key must be 32 bytes, its stored public key must equal one recomputed
    // from it, two generations must differ, and agreement must be symmetric.
    void x25519GeneratesDistinctWorkingPairs()
    {
        const auto a = Crypto::x25519Generate();
        const auto b = Crypto::x25519Generate();
        QCOMPARE(a.privateKey.size(), 32);
        QCOMPARE(a.publicKey, Crypto::x25519PublicKey(a.privateKey));
        QVERIFY(a.publicKey != b.publicKey);
        QCOMPARE(Crypto::x25519Agree(a.privateKey, b.publicKey), Crypto::x25519Agree(b.privateKey, a.publicKey));
    }

    // The same generated private key serves the three peer rows: peers one byte short of and past
    // 32, and an all-zero peer; the last row has a 16-byte private key against a good peer.
    void x25519RefusesBadKeys_data()
    {
        QTest::addColumn<QByteArray>("privateKey");
        QTest::addColumn<QByteArray>("peer");
        const QByteArray good = Crypto::x25519Generate().privateKey;
        QTest::newRow("peer of 31 bytes") << good << QByteArray(31, 9);
        QTest::newRow("peer of 33 bytes") << good << QByteArray(33, 9);
        QTest::newRow("all-zero peer (low order)") << good << QByteArray(32, 0);
        QTest::newRow("private of 16 bytes") << QByteArray(16, 1) << Crypto::x25519Generate().publicKey;
    }
    void x25519RefusesBadKeys()
    {
        QFETCH(QByteArray, privateKey);
        QFETCH(QByteArray, peer);
        // Returning any value, or throwing another type, fails the row.
        QVERIFY_THROWS_EXCEPTION(Crypto::KeyError, Crypto::x25519Agree(privateKey, peer));
    }

    // The okm column holds the expected output as hex text, so the byte length asked for is half
    // its length.
    void hkdfMatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QByteArray>("okm");
        // RFC 5869, test cases 1, 2 and 3 (no salt and no info).
        QTest::newRow("case 1") << QByteArray(22, '\x0b') << hex("000102030405060708090a0b0c")
                                << hex("f0f1f2f3f4f5f6f7f8f9")
                                << QByteArray("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b8"
                                              "87185865");
        // Case 2: inputs longer than a hash block, output of three blocks.
        const auto run = [](int from) {
            QByteArray out;
            for (int i = from; i < from + 80; ++i)
                out.append(char(i));
            return out;
        };
        QTest::newRow("case 2") << run(0x00) << run(0x60) << run(0xb0)
                                << QByteArray("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac78"
                                              "27271cb41c65e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c"
                                              "1f3434f1d87");
        QTest::newRow("case 3") << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
                                << QByteArray("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4"
                                              "b61a96c8");
    }
    void hkdfMatchesPublishedVectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, info);
        QFETCH(QByteArray, okm);
        // Derivations share state within a thread: one with other inputs
        // first must not change the result.
        Crypto::hkdfSha256(QByteArray(32, 'k'), QByteArray(12, 's'), "other", 32);
        // Case 1 has 84 hex digits, so 42 bytes; case 2 has 164, so 82 bytes, more than two
        // 32-byte blocks.
        const int length = int(okm.size() / 2);
        QCOMPARE(Crypto::hkdfSha256(key, salt, info, length).toHex(), okm);
        // The repeat checks that one derivation leaves nothing behind that changes the next
        // identical one. The 33-byte output below is 66 hex digits and ends one byte into the
        // second block.
        QCOMPARE(Crypto::hkdfSha256(key, salt, info, length).toHex(), okm);
        // A shorter output is a prefix of the longer one.
        QCOMPARE(Crypto::hkdfSha256(key, salt, info, 33).toHex(), okm.left(66));
    }

    // Against the library's own HKDF: salts (the HMAC key of the extract)
    // on both sides of the digest's block of 64 bytes, where a longer key
    // stands for its digest; info longer than a block; outputs that end
    // inside a block, and the longest.
    void hkdfMatchesTheLibrarysOwn_data()
    {
        // keyLength, saltLength and infoLength size pattern() inputs of seeds 1, 2 and 3; length
        // is the output size in bytes.
        QTest::addColumn<int>("keyLength");
        QTest::addColumn<int>("saltLength");
        QTest::addColumn<int>("infoLength");
        QTest::addColumn<int>("length");
        QTest::newRow("a reply's record key") << 32 << 12 << 25 << 32;
        // A zero salt length makes libraryHkdf leave the salt parameter out.
        QTest::newRow("no salt, no info") << 32 << 0 << 0 << 32;
        QTest::newRow("salt of one byte") << 1 << 1 << 1 << 1;
        QTest::newRow("salt one short of a block") << 16 << 63 << 7 << 32;
        QTest::newRow("salt of a block") << 16 << 64 << 7 << 32;
        QTest::newRow("salt one past a block") << 16 << 65 << 7 << 32;
        // 77 bytes ends 13 bytes into the third 32-byte block; salt and info are both longer than
        // the 64-byte block.
        QTest::newRow("long salt and info, output of parts of blocks") << 100 << 200 << 300 << 77;
        // 255 blocks of 32 bytes, 8160 bytes, the most HKDF-SHA256 may produce.
        QTest::newRow("longest output") << 32 << 12 << 25 << 255 * 32;
    }
    void hkdfMatchesTheLibrarysOwn()
    {
        QFETCH(int, keyLength);
        QFETCH(int, saltLength);
        QFETCH(int, infoLength);
        QFETCH(int, length);
        const QByteArray key = pattern(keyLength, 1);
        const QByteArray salt = pattern(saltLength, 2);
        const QByteArray info = pattern(infoLength, 3);
        // The reference is computed first; its size check catches the empty result libraryHkdf
        // returns on any failure.
        const QByteArray expected = libraryHkdf(key, salt, info, length);
        QCOMPARE(expected.size(), length);
        QCOMPARE(Crypto::hkdfSha256(key, salt, info, length).toHex(), expected.toHex());
        // Each input counts.
        QVERIFY(Crypto::hkdfSha256(pattern(keyLength, 4), salt, info, length) != expected);
        // An empty salt or info has no bytes to vary, so those checks are skipped at length 0;
        // every row has a key of at least one byte.
        if (saltLength > 0)
            QVERIFY(Crypto::hkdfSha256(key, pattern(saltLength, 4), info, length) != expected);
        if (infoLength > 0)
            QVERIFY(Crypto::hkdfSha256(key, salt, pattern(infoLength, 4), length) != expected);
    }

    void chachaMatchesPublishedVector()
    {
        // RFC 8439, section 2.8.2.
        const QByteArray plaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                                     "the future, sunscreen would be it.";
        const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
        const QByteArray nonce = hex("070000004041424344454647");
        const QByteArray aad = hex("50515253c0c1c2c3c4c5c6c7");
        // The box is the ciphertext followed by the 16-byte tag, so left(16) checks the start of
        // the ciphertext and right(16) the tag.
        const QByteArray sealed = Crypto::chachaSeal(plaintext, key, nonce, aad);
        QCOMPARE(sealed.size(), plaintext.size() + 16);
        QCOMPARE(sealed.left(16).toHex(), QByteArray("d31a8d34648e60db7b86afbc53ef7ec2"));
        QCOMPARE(sealed.right(16).toHex(), QByteArray("1ae10b594f09e26a7e902ecbd0600691"));
        QCOMPARE(Crypto::chachaOpen(sealed, key, nonce, aad), plaintext);
    }

    void chachaRejectsEveryAlteration_data()
    {
        // what picks the alteration made below; index is read only when what is 0.
        QTest::addColumn<int>("what"); // 0: flip a byte of the box, 1: other aad, 2: other nonce, 3: other key, 4: cut
        QTest::addColumn<int>("index");
        // Sealing the 5 bytes of hello gives a 21-byte box: indices 0 to 4 are ciphertext and 5 to
        // 20 the tag.
        QTest::newRow("first ciphertext byte") << 0 << 0;
        QTest::newRow("last ciphertext byte") << 0 << 4;
        QTest::newRow("first tag byte") << 0 << 5;
        QTest::newRow("last tag byte") << 0 << 20;
        QTest::newRow("additional data") << 1 << 0;
        QTest::newRow("nonce") << 2 << 0;
        QTest::newRow("key") << 3 << 0;
        QTest::newRow("box cut below its tag") << 4 << 0;
    }
    void chachaRejectsEveryAlteration()
    {
        QFETCH(int, what);
        QFETCH(int, index);
        const QByteArray key(32, 'k');
        QByteArray nonce(12, 'n');
        QByteArray aad = "context";
        QByteArray box = Crypto::chachaSeal("hello", key, nonce, aad);
        // A separate copy so that case 3 changes only the key used to open, while sealing used the
        // original.
        QByteArray openKey = key;
        switch (what) {
        case 0:
            box[index] = char(box[index] ^ 0x01);
            break;
        case 1:
            // One letter differs in case, enough to change the additional data.
            aad = "contexT";
            break;
        case 2:
            nonce[11] = 'm';
            break;
        case 3:
            openKey[0] = 'K';
            break;
        case 4:
            // 15 bytes is shorter than the tag alone; the row expects AuthenticationError here
            // too, not KeyError.
            box = box.left(15);
            break;
        }
        QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError, Crypto::chachaOpen(box, openKey, nonce, aad));
    }

    void chachaCombinedFormCarriesItsNonce()
    {
        const QByteArray key = Crypto::randomBytes(32);
        const QByteArray nonce = Crypto::randomBytes(12);
        // The combined form is the 12-byte nonce, then the sealed payload and its tag, so opening
        // needs no separate nonce.
        const QByteArray combined = Crypto::chachaSealCombined("payload", key, nonce, "aad");
        QCOMPARE(combined.left(12), nonce);
        // 12 nonce bytes, 7 for payload, 16 for the tag: 35 in all.
        QCOMPARE(combined.size(), 12 + 7 + 16);
        QCOMPARE(Crypto::chachaOpenCombined(combined, key, "aad"), QByteArray("payload"));
        // Cutting to 27 bytes drops the last 8 tag bytes, which must fail to authenticate.
        QVERIFY_THROWS_EXCEPTION(Crypto::AuthenticationError, Crypto::chachaOpenCombined(combined.left(27), key, "aad"));
    }

    void chachaRefusesWrongKeyOrNonceLength()
    {
        // A key one byte short of 32, then a nonce of 8 bytes instead of 12; both must throw
        // KeyError, with empty additional data.
        QVERIFY_THROWS_EXCEPTION(Crypto::KeyError, Crypto::chachaSeal("x", QByteArray(31, 'k'), QByteArray(12, 'n'), {}));
        QVERIFY_THROWS_EXCEPTION(Crypto::KeyError, Crypto::chachaSeal("x", QByteArray(32, 'k'), QByteArray(8, 'n'), {}));
    }
};

} // namespace testcrypto

// Builds a QCoreApplication without GUI support and runs every private slot as a test.
QTEST_GUILESS_MAIN(testcrypto::TestCrypto)
#include "TestCrypto.moc"
