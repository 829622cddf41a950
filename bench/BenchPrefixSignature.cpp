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
    auto hashLines = [&] {
        // The lines fed to the digest one by one, already built.
        Crypto::Sha256 digest;
        for (const QByteArray &line : lines)
            digest.add(line);
        sink = digest.finish();
    };
    auto signature = [&] {
        sink = Transcript::prefixSignature(transcript.turns, transcript.turns.size()).toLatin1();
    };
    auto plain = [&] {
        Crypto::Sha256 digest;
        for (const auto &turn : transcript.turns)
            digest.add(plainLine(turn));
        sink = digest.finish();
    };
    // One pass of 5000 turns takes a fraction of a millisecond, as short as a
    // core waking up or the writer thread moving to a busy one: single passes
    // swung the reference by more than twice. So each sample times `passes`
    // passes back to back, some milliseconds of work; the rounds alternate
    // which of the two goes first; and the figure is the median of the
    // rounds' own ratios, so that the machine's load, which changes between
    // rounds, falls on both sides of each ratio alike.
    constexpr int passes = 32;
    constexpr int rounds = 81;
    auto timed = [&](const std::function<void()> &work) {
        return fastestOf(1,
                         [&] {
                             for (int i = 0; i < passes; ++i)
                                 work();
                         }) /
               passes;
    };
    for (int i = 0; i < 8; ++i) {
        hashLines();
        signature();
        plain();
    }
    std::vector<double> hashTimes;
    std::vector<double> signatureTimes;
    std::vector<double> plainTimes;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double hashTime = 0;
        double signatureTime = 0;
        if (round % 2 == 0) {
            hashTime = timed(hashLines);
            signatureTime = timed(signature);
        } else {
            signatureTime = timed(signature);
            hashTime = timed(hashLines);
        }
        hashTimes.push_back(hashTime);
        signatureTimes.push_back(signatureTime);
        ratios.push_back(signatureTime / hashTime);
        plainTimes.push_back(timed(plain));
    }
    std::printf(
        "%d rounds of %d passes, medians of one pass: SHA-256 of the lines %.3f ms, signature %.3f ms, "
        "lines built one by one and hashed %.3f ms\n",
        rounds, passes, median(hashTimes) * 1e3, median(signatureTimes) * 1e3, median(plainTimes) * 1e3);
    std::sort(ratios.begin(), ratios.end());
    std::printf("signature / SHA-256 by round: lowest %.3f, quartiles %.3f and %.3f, highest %.3f\n",
                ratios.front(), ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4], ratios.back());
    // The writer thread hides writing the lines behind hashing them, so the
    // signature costs little more than the digest alone; without it writing
    // adds about a third.
    return reportRatio("signature / SHA-256 of the lines", median(ratios), 1.2);
}
