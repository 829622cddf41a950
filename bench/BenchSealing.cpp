// Sealing and opening throughput of the sealed transport against the bare
// ChaCha20-Poly1305 of OpenSSL on the same bytes, in the same run; and the
// added latency of a sealed request through the stand-in relay over loopback
// against a direct request to the same stand-in host (the executables built
// with this benchmark, or VR_HOST_EXECUTABLE and VR_RELAY_EXECUTABLE).
// Meant for a Release build: -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_BENCH=ON.

#include <QElapsedTimer>
#include "platform/Crypto.h"
#include "relay/RelayCrypto.h"

#include "host-client/HostClient.h"
#include "relay/RelayPairingOffer.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"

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
#include <stdexcept>
#include <string>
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

// One-shot seal and open with a fresh context each, as any caller would,
// into buffers the caller keeps: the least the library itself can do with
// these bytes.
void bareRoundTrip(const QByteArray &plaintext, const QByteArray &key, const QByteArray &nonce, QByteArray &buffer,
                   QByteArray &back)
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

// A request body sealed into its envelope and opened again as the host
// opens it. Both sides keep their buffers from one body to the next.
struct RequestSides
{
    RelayCrypto::Envelope envelope;
    QByteArray opened;
};

void sealedRoundTrip(const RelayChannel &channel, const QByteArray &plaintext, RequestSides &sides)
{
    RelayCrypto::sealEnvelope(channel, plaintext, sides.envelope);
    RelayCrypto::openEnvelope(channel, sides.envelope.bytes, sides.opened);
    if (sides.opened.size() != plaintext.size())
        std::abort();
}

// A reply written as records of at most 64 KiB, as the host writes them
// (its record key derived for the reply), and read back through the record
// reader in the pieces a connection delivers. Both sides keep their buffers.
struct ReplySides
{
    QByteArray stream;
    QByteArray opened;
};

void replyRoundTrip(const RelayChannel &channel, const QByteArray &plaintext, const QByteArray &nonce,
                    qsizetype piece, ReplySides &sides)
{
    constexpr qsizetype recordPayload = 64 * 1024;
    const QByteArray key = RelayCrypto::recordKey(channel, nonce);
    sides.stream.resize(0);
    quint64 counter = 0;
    for (qsizetype at = 0; at < plaintext.size(); at += recordPayload) {
        const qsizetype size = std::min(recordPayload, plaintext.size() - at);
        RelayCrypto::appendRecord(sides.stream, plaintext.constData() + at, size, counter++,
                                  at + size >= plaintext.size(), key, channel);
    }
    RelayRecordReader reader(channel, nonce);
    sides.opened.resize(0);
    for (qsizetype at = 0; at < sides.stream.size(); at += piece)
        reader.feed(QByteArray::fromRawData(sides.stream.constData() + at,
                                            std::min(piece, sides.stream.size() - at)),
                    sides.opened);
    if (sides.opened.size() != plaintext.size() || !reader.finished())
        std::abort();
}

template <class Work> double secondsOf(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

int compare(const char *what, qsizetype size, int rounds, int passes, double bound)
{
    const RelayChannel channel = benchChannel();
    const QByteArray plaintext = Crypto::randomBytes(size);
    const QByteArray nonce = Crypto::randomBytes(12);
    QByteArray buffer(size, '\0');
    QByteArray back(size, '\0');
    RequestSides request;
    ReplySides reply;
    // The pieces a loopback connection hands over (Qt reads up to 16 KiB at a
    // time), so records arrive cut as they do from a socket.
    constexpr qsizetype piece = 16 * 1024;
    // Many short interleaved passes, best of each: on a busy machine a short
    // pass is more likely to run undisturbed, and a disturbance hits all
    // three alike.
    double bare = 1e300;
    double ours = 1e300;
    double replies = 1e300;
    double derivations = 1e300;
    for (int pass = 0; pass < passes; ++pass) {
        bare = std::min(bare, secondsOf([&] {
                            for (int i = 0; i < rounds; ++i)
                                bareRoundTrip(plaintext, channel.requestKey, nonce, buffer, back);
                        }));
        ours = std::min(ours, secondsOf([&] {
                            for (int i = 0; i < rounds; ++i)
                                sealedRoundTrip(channel, plaintext, request);
                        }));
        replies = std::min(replies, secondsOf([&] {
                               for (int i = 0; i < rounds; ++i)
                                   replyRoundTrip(channel, plaintext, nonce, piece, reply);
                           }));
        // A reply's record key is derived on each side: what that alone costs.
        derivations = std::min(derivations, secondsOf([&] {
                                   for (int i = 0; i < 2 * rounds; ++i)
                                       RelayCrypto::recordKey(channel, nonce);
                               }));
    }
    // Throughput of ours as a share of the bare cipher's.
    int failures = 0;
    for (const auto &[form, seconds] : {std::pair{"request envelope", ours}, std::pair{"reply records", replies}}) {
        const double ratio = bare / seconds;
        const double mibPerSecond = double(size) * rounds / seconds / (1024.0 * 1024.0);
        const bool ok = ratio >= bound;
        std::printf("%s, %s: sealed and opened %.1f MiB/s (bare %.1f MiB/s), throughput ratio to bare "
                    "ChaCha20-Poly1305 %.3f (at least %.2f) %s\n",
                    what, form, mibPerSecond, double(size) * rounds / bare / (1024.0 * 1024.0), ratio, bound,
                    ok ? "OK" : "TOO SLOW");
        failures += ok ? 0 : 1;
    }
    std::printf("%s, reply records: the two record-key derivations of a reply take %.2f us, the bare cipher's "
                "sealing and opening of the body %.2f us\n",
                what, derivations / rounds * 1e6, bare / rounds * 1e6);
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

QString executable(const char *variable, const char *builtIn)
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    return fromEnvironment.isEmpty() ? QString::fromUtf8(builtIn) : fromEnvironment;
}

double timedRequest(const HostClient &client)
{
    QElapsedTimer timer;
    timer.start();
    const HostReply reply = run(client.request({QStringLiteral("bootstrap")}));
    if (reply.status != 200)
        throw std::runtime_error("bootstrap answered " + std::to_string(reply.status));
    return double(timer.nsecsElapsed()) / 1e9;
}

// Sealed through the relay against direct, same host, same request, both
// over connections already open: first a warm-up of each road (connection
// set-up, the host's first answers), then rounds in which the two roads take
// turns, so a disturbance of the machine falls on both alike.
void latency()
{
    const QString hostProgram = executable("VR_HOST_EXECUTABLE", VR_HOST_EXECUTABLE_PATH);
    const QString relayProgram = executable("VR_RELAY_EXECUTABLE", VR_RELAY_EXECUTABLE_PATH);
    QProcess relay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOSTNAME"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("PORT"), QStringLiteral("0"));
    env.remove(QStringLiteral("VIRUREVOR_HOST_LAN_PORT")); // the sealed road must go through the relay
    const int relayPort = startProcess(relay, relayProgram, env);
    if (relayPort == 0)
        throw std::runtime_error("the stand-in relay did not start");
    const QUrl relayBase(QStringLiteral("http://127.0.0.1:%1").arg(relayPort));
    QTemporaryDir dir;
    QProcess host;
    env.insert(QStringLiteral("VANTORO_TOKEN"), QStringLiteral("bench-token"));
    env.insert(QStringLiteral("VANTORO_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("VIRUREVOR_RELAY_BASE"), relayBase.toString());
    const int hostPort = startProcess(host, hostProgram, env);
    if (hostPort == 0)
        throw std::runtime_error("the stand-in host did not start");
    qputenv("VIRUREVOR_KNOWN_RELAYS", relayBase.toString().toUtf8());
    KnownRelays::reload();

    const HostClient direct(
        Pairing(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hostPort)), QStringLiteral("bench-token")));
    const HostReply created = run(direct.request(
        {QStringLiteral("pair")},
        HostRequestOptions{QStringLiteral("POST"), {{QStringLiteral("action"), QStringLiteral("create")}}}));
    const QJsonObject invite = QJsonDocument::fromJson(created.body).object();
    RelayPairingOffer offer{relayBase, invite.value("hostID").toString(),
                            QByteArray::fromBase64(invite.value("publicKey").toString().toLatin1()),
                            invite.value("invite").toString()};
    std::optional<RelayRedemption> redeemed;
    // The host registers with the relay shortly after it starts.
    for (int attempt = 0; attempt < 50 && !redeemed; ++attempt) {
        try {
            redeemed = run(redeemRelayInvite(offer, QStringLiteral("bench"), HostClient::transport()));
        } catch (const std::exception &) {
            QThread::msleep(100);
        }
    }
    if (!redeemed)
        throw std::runtime_error("the invite could not be redeemed through the relay");
    // A relayed host client goes through the transport the application
    // hands it.
    const HostClient sealed(Pairing::relayed(offer.address(), redeemed->token, redeemed->channel),
                            RelayTransport::make());

    constexpr int warmUp = 20;
    constexpr int rounds = 5;
    constexpr int perRound = 40;
    for (int i = 0; i < warmUp; ++i) {
        timedRequest(direct);
        timedRequest(sealed);
    }
    QList<double> directTimes;
    QList<double> sealedTimes;
    QList<double> roundAdded;
    for (int round = 0; round < rounds; ++round) {
        QList<double> directRound;
        QList<double> sealedRound;
        for (int i = 0; i < perRound; ++i) {
            // Which road goes first alternates too.
            if (i % 2 == 0) {
                directRound.append(timedRequest(direct));
                sealedRound.append(timedRequest(sealed));
            } else {
                sealedRound.append(timedRequest(sealed));
                directRound.append(timedRequest(direct));
            }
        }
        roundAdded.append((medianMs(sealedRound) - medianMs(directRound)) / 1000.0);
        directTimes += directRound;
        sealedTimes += sealedRound;
    }
    std::sort(roundAdded.begin(), roundAdded.end());
    std::printf("latency over loopback, GET bootstrap after %d warm-up requests per road, %d rounds of %d: "
                "median direct %.2f ms, sealed through the relay %.2f ms, added %.2f ms (medians of the rounds: "
                "%.2f to %.2f ms; fastest direct %.2f ms, sealed %.2f ms)\n",
                warmUp, rounds, perRound, medianMs(directTimes), medianMs(sealedTimes),
                medianMs(sealedTimes) - medianMs(directTimes), roundAdded.first() * 1000.0,
                roundAdded.last() * 1000.0, *std::min_element(directTimes.begin(), directTimes.end()) * 1000.0,
                *std::min_element(sealedTimes.begin(), sealedTimes.end()) * 1000.0);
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
    failures += compare("1 MiB bodies", 1024 * 1024, 8, 61, 0.8);
    failures += compare("4 KiB bodies", 4 * 1024, 500, 101, 0.5);
    try {
        latency();
    } catch (const std::exception &e) {
        std::printf("latency: not measured (%s)\n", e.what());
    }
    return failures;
}
