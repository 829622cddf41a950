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
    // The two are measured in turns, so a busy moment of the machine falls on
    // both alike; the fastest of each counts.
    double hashLines = 1e300;
    double signature = 1e300;
    double plain = 1e300;
    for (int round = 0; round < 41; ++round) {
        // The lines fed to the digest one by one, already built.
        hashLines = std::min(hashLines, fastestOf(1, [&] {
                                 Crypto::Sha256 digest;
                                 for (const QByteArray &line : lines)
                                     digest.add(line);
                                 sink = digest.finish();
                             }));
        signature = std::min(
            signature, fastestOf(1, [&] {
                sink = Transcript::prefixSignature(transcript.turns, transcript.turns.size()).toLatin1();
            }));
        plain = std::min(plain, fastestOf(1, [&] {
                             Crypto::Sha256 digest;
                             for (const auto &turn : transcript.turns)
                                 digest.add(plainLine(turn));
                             sink = digest.finish();
                         }));
    }
    std::printf(
        "SHA-256 of the lines %.3f ms, signature %.3f ms, lines built one by one and hashed %.3f ms\n",
        hashLines * 1e3, signature * 1e3, plain * 1e3);
    // Writing the lines costs about a third of hashing them; the bound catches
    // a line writer that has become as slow as building each line on its own.
    return reportRatio("signature / SHA-256 of the lines", signature / hashLines, 1.6);
}
