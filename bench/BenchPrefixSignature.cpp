// The prefix signature against the SHA-256 of the same per-turn lines.
#include "BenchTiming.h"
#include "TranscriptFixture.h"
#include "model/Transcript.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"

#include <QCoreApplication>

namespace {

// The line of one turn built the obvious way: each member through Qt's own
// encoder into a byte array of its own. What the signature's line writer is
// measured against.
QByteArray plainLine(const Transcript::Turn &turn)
{
    const char nul = '\0';
    auto utf8 = [](const std::optional<QString> &text) { return text ? text->toUtf8() : QByteArray(); };
    QByteArray line = turn.id.toUtf8();
    line.append(nul).append(turn.role.toUtf8()).append(nul);
    line.append(QByteArray::number(turn.text.size())).append(nul);
    line.append(QByteArray::number(turn.thinking ? turn.thinking->size() : 0)).append(nul);
    line.append(QByteArray::number(turn.tools.size())).append(nul);
    line.append(utf8(turn.delivery))
        .append(nul)
        .append(utf8(turn.phase))
        .append(nul)
        .append(utf8(turn.requestId));
    QStringList agents;
    for (const auto *name : {&turn.authorAgent, turn.handoff ? &turn.handoff->fromAgent : nullptr,
                             turn.handoff ? &turn.handoff->toAgent : nullptr})
        if (name && *name && !(*name)->isEmpty())
            agents.append(**name);
    if (!agents.isEmpty())
        line.append(nul).append(agents.join(u'/').toUtf8());
    return line.append('\n');
}

} // namespace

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
    // The three are measured in turns, so a busy moment of the machine falls
    // on all alike; the medians are compared. The signature's slowest round
    // shows whether the two threads ever wait long for each other.
    std::vector<double> hashLines;
    std::vector<double> signature;
    std::vector<double> plain;
    for (int round = 0; round < 101; ++round) {
        // The lines fed to the digest one by one, already built.
        hashLines.push_back(fastestOf(1, [&] {
            Crypto::Sha256 digest;
            for (const QByteArray &line : lines)
                digest.add(line);
            sink = digest.finish();
        }));
        signature.push_back(fastestOf(1, [&] {
            sink = Transcript::prefixSignature(transcript.turns, transcript.turns.size()).toLatin1();
        }));
        plain.push_back(fastestOf(1, [&] {
            Crypto::Sha256 digest;
            for (const auto &turn : transcript.turns)
                digest.add(plainLine(turn));
            sink = digest.finish();
        }));
    }
    std::printf("medians: SHA-256 of the lines %.3f ms, signature %.3f ms, lines built one by one and "
                "hashed %.3f ms\n",
                median(hashLines) * 1e3, median(signature) * 1e3, median(plain) * 1e3);
    std::printf("signature: fastest %.3f ms, slowest %.3f ms\n",
                *std::min_element(signature.begin(), signature.end()) * 1e3,
                *std::max_element(signature.begin(), signature.end()) * 1e3);
    // The writer thread hides writing the lines behind hashing them, so the
    // signature costs little more than the digest alone (medians 0.9-1.1 of
    // it with idle cores here); without it writing adds about a third (1.16-1.42).
    return reportRatio("signature / SHA-256 of the lines", median(signature) / median(hashLines), 1.2);
}
