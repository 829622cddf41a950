// The prefix signature against the SHA-256 of the same per-turn lines.
#include "BenchTiming.h"
#include "TranscriptFixture.h"
#include "model/Transcript.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Transcript transcript = decodeJson<Transcript>(generatedTranscript(5000));
    QList<QByteArray> lines;
    qsizetype bytes = 0;
    for (const auto &turn : transcript.turns) {
        lines.append(Transcript::signatureLine(turn));
        bytes += lines.last().size();
    }
    std::printf("5000 turns, %lld bytes of signature lines\n", qlonglong(bytes));

    QByteArray sink;
    // The two are measured in turns, so a busy moment of the machine falls on
    // both alike; the fastest of each counts.
    double hashLines = 1e300;
    double signature = 1e300;
    for (int round = 0; round < 41; ++round) {
        // The lines fed to the digest one by one, already built.
        hashLines = std::min(hashLines, fastestOf(1, [&] {
            Crypto::Sha256 digest;
            for (const QByteArray &line : lines)
                digest.add(line);
            sink = digest.finish();
        }));
        signature = std::min(signature, fastestOf(1, [&] {
            sink = Transcript::prefixSignature(transcript.turns, transcript.turns.size()).toLatin1();
        }));
    }
    std::printf("SHA-256 of the lines %.3f ms, signature %.3f ms\n", hashLines * 1e3, signature * 1e3);
    return reportRatio("signature / SHA-256 of the lines", signature / hashLines, 1.2);
}
