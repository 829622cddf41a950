// Sealing and opening throughput of the sealed transport against the bare
// ChaCha20-Poly1305 of OpenSSL on the same bytes, in the same run; and, when
// the stand-in host and relay executables are given (VR_HOST_EXECUTABLE,
// VR_RELAY_EXECUTABLE), the added latency of a sealed request through the
// relay over loopback against a direct request to the same host.

#include "BenchTiming.h"
#include "platform/Crypto.h"
#include "relay/RelayCrypto.h"

#include "host-client/HostClient.h"
#include "relay/RelayPairingOffer.h"
#include "relay/RelayRoutes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <openssl/evp.h>

namespace {
RelayChannel benchChannel()
{
    RelayChannel channel;
    channel.hostID = QStringLiteral("hbench");
    channel.deviceID = Crypto::randomBytes(16);
    channel.requestKey = Crypto::randomBytes(32);
    channel.replyKey = Crypto::randomBytes(32);
    return channel;
}

// One-shot seal and open with a fresh context each, as any caller would.
void bareRoundTrip(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce,
                   QByteArray &buffer, QByteArray &back)
{
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    unsigned char tag[16];
    int length = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, k, n);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(buffer.data()), &length,
                      reinterpret_cast<const unsigned char *>(plaintext.constData()), int(plaintext.size()));
    EVP_EncryptFinal_ex(ctx, nullptr, &length);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, k, n);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(back.data()), &length,
                      reinterpret_cast<const unsigned char *>(buffer.constData()), int(plaintext.size()));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, tag);
    if (EVP_DecryptFinal_ex(ctx, nullptr, &length) != 1)
        std::abort();
    EVP_CIPHER_CTX_free(ctx);
}

// A request sealed into its envelope and opened again.
void sealedRoundTrip(const RelayChannel &channel, const QByteArray &plaintext)
{
    const RelayCrypto::Envelope envelope = RelayCrypto::sealEnvelope(channel, plaintext);
    // The host opens the sealed part where it lies in the envelope.
    const QByteArray sealed = QByteArray::fromRawData(envelope.bytes.constData() + 29, envelope.bytes.size() - 29);
    const QByteArray opened =
        RelayCrypto::open(sealed, channel.requestKey, envelope.nonce,
                          RelayCrypto::aad(channel.hostID, channel.deviceID, RelayCrypto::requestWord));
    if (opened.size() != plaintext.size())
        std::abort();
}

// A reply written as records of at most 64 KiB, as the host writes them, and
// read back through the record reader.
void replyRoundTrip(const RelayChannel &channel, const QByteArray &plaintext, const QByteArray &nonce)
{
    constexpr qsizetype recordPayload = 64 * 1024;
    const QByteArray key = RelayCrypto::recordKey(channel, nonce);
    QByteArray stream;
    quint64 counter = 0;
    for (qsizetype at = 0; at < plaintext.size(); at += recordPayload) {
        const bool final = at + recordPayload >= plaintext.size();
        stream += RelayCrypto::sealRecord(plaintext.mid(at, recordPayload), counter++, final, key, channel);
    }
    RelayRecordReader reader(channel, nonce);
    qsizetype opened = 0;
    for (const QByteArray &part : reader.feed(stream))
        opened += part.size();
    if (opened != plaintext.size() || !reader.finished())
        std::abort();
}

int compare(const char *what, qsizetype size, int rounds, double bound)
{
    const RelayChannel channel = benchChannel();
    const QByteArray plaintext = Crypto::randomBytes(size);
    const QByteArray nonce = Crypto::randomBytes(12);
    QByteArray buffer(size, '\0');
    QByteArray back(size, '\0');
    const double bare = fastestOf(7, [&] {
        for (int i = 0; i < rounds; ++i)
            bareRoundTrip(plaintext, channel.requestKey, nonce, buffer, back);
    });
    const double ours = fastestOf(7, [&] {
        for (int i = 0; i < rounds; ++i)
            sealedRoundTrip(channel, plaintext);
    });
    const double reply = fastestOf(7, [&] {
        for (int i = 0; i < rounds; ++i)
            replyRoundTrip(channel, plaintext, nonce);
    });
    // Throughput of ours as a share of the bare cipher's.
    int failures = 0;
    for (const auto &[form, seconds] :
         {std::pair{"request envelope", ours}, std::pair{"reply records", reply}}) {
        const double ratio = bare / seconds;
        const double mibPerSecond = double(size) * rounds / seconds / (1024.0 * 1024.0);
        const bool ok = ratio >= bound;
        std::printf("%s, %s: sealed and opened %.1f MiB/s, throughput ratio to bare ChaCha20-Poly1305 %.3f "
                    "(at least %.2f) %s\n",
                    what, form, mibPerSecond, ratio, bound, ok ? "OK" : "TOO SLOW");
        failures += ok ? 0 : 1;
    }
    return failures;
}
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T> &out, std::exception_ptr &error, QEventLoop &loop)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    loop.quit();
}

template <class T> T run(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    auto driver = drive(std::move(task), out, error, loop);
    if (!out && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

int startProcess(QProcess &process, const QString &program, const QProcessEnvironment &env)
{
    process.setProcessEnvironment(env);
    process.start(program, {});
    QByteArray output;
    while (!output.contains('\n') && process.waitForReadyRead(15000))
        output += process.readAllStandardOutput();
    const auto match = QRegularExpression(QStringLiteral("listening on http://[^:]+:(\\d+)"))
                           .match(QString::fromUtf8(output));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

double medianMs(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2) * 1000.0;
}

// Sealed through the relay against direct, same host, same request.
void latency()
{
    const QString hostProgram = qEnvironmentVariable("VR_HOST_EXECUTABLE");
    const QString relayProgram = qEnvironmentVariable("VR_RELAY_EXECUTABLE");
    if (hostProgram.isEmpty() || relayProgram.isEmpty()) {
        std::printf("latency: set VR_HOST_EXECUTABLE and VR_RELAY_EXECUTABLE to measure the sealed route\n");
        return;
    }
    QProcess relay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOSTNAME"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("PORT"), QStringLiteral("0"));
    const int relayPort = startProcess(relay, relayProgram, env);
    const QUrl relayBase(QStringLiteral("http://127.0.0.1:%1").arg(relayPort));
    QTemporaryDir dir;
    QProcess host;
    env.insert(QStringLiteral("VANTORO_TOKEN"), QStringLiteral("bench-token"));
    env.insert(QStringLiteral("VANTORO_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("VIRUREVOR_RELAY_BASE"), relayBase.toString());
    const int hostPort = startProcess(host, hostProgram, env);
    qputenv("VIRUREVOR_KNOWN_RELAYS", relayBase.toString().toUtf8());
    KnownRelays::reload();

    const Pairing direct(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hostPort)),
                         QStringLiteral("bench-token"));
    const HostReply created = run(HostClient(direct).request(
        {QStringLiteral("pair")},
        HostRequestOptions{QStringLiteral("POST"), {{QStringLiteral("action"), QStringLiteral("create")}}}));
    const QJsonObject invite = QJsonDocument::fromJson(created.body).object();
    RelayPairingOffer offer{relayBase, invite.value("hostID").toString(),
                            QByteArray::fromBase64(invite.value("publicKey").toString().toLatin1()),
                            invite.value("invite").toString()};
    QThread::msleep(1500); // the host registers with the relay
    const RelayRedemption redeemed =
        run(redeemRelayInvite(offer, QStringLiteral("bench"), HostClient::transport()));
    const Pairing sealed = Pairing::relayed(offer.address(), redeemed.token, redeemed.channel);

    QList<double> directTimes;
    QList<double> sealedTimes;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer timer;
        timer.start();
        run(HostClient(direct).request({QStringLiteral("bootstrap")}));
        directTimes.append(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        run(HostClient(sealed).request({QStringLiteral("bootstrap")}));
        sealedTimes.append(double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("latency over loopback (median of 60 GET bootstrap): direct %.2f ms, sealed through the "
                "relay %.2f ms, "
                "added %.2f ms\n",
                medianMs(directTimes), medianMs(sealedTimes), medianMs(sealedTimes) - medianMs(directTimes));
    host.terminate();
    relay.terminate();
    host.waitForFinished(3000);
    relay.waitForFinished(3000);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += compare("1 MiB bodies", 1024 * 1024, 40, 0.8);
    failures += compare("4 KiB bodies", 4 * 1024, 4000, 0.5);
    try {
        latency();
    } catch (const std::exception &e) {
        std::printf("latency: not measured (%s)\n", e.what());
    }
    return failures;
}
