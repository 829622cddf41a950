// Preparing a transcript and building its timeline rows, for a short and a
// long conversation: the cost should grow with the rounds, not faster, and a
// long conversation should prepare in less time than its JSON takes to decode.
#include "BenchTiming.h"
#include "TranscriptFixture.h"
#include "model/Transcript.h"
#include "platform/JsonReader.h"
#include "rounds/core/ChatTimelineRow.h"
#include "rounds/core/PreparedTranscript.h"
#include "rounds/core/TimelineDocuments.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

namespace {
struct Measured
{
    double build = 0;     // bundle and rows
    double bundle = 0;    // the bundle alone
    double rows = 0;      // the rows alone, from a prepared bundle
    double decode = 0;    // the transcript's JSON into records
    double firstRows = 0; // the rows of the first draw, every message parsed
    qsizetype rowCount = 0;
};

// One conversation and the parsed messages the timeline keeps for it from
// draw to draw.
struct Conversation
{
    explicit Conversation(int rounds)
        : rounds(rounds), bytes(generatedTranscript(rounds * 2)), transcript(decodeJson<Transcript>(bytes))
    {}
    QList<ChatTimelineRow> rowsOf(const PreparedTranscriptBundle &bundle)
    {
        ChatTimelineBuilder::Input input;
        input.documents = &documents;
        input.preparedRounds = &bundle.prepared;
        input.defaultAgent = QStringLiteral("Claude");
        input.liveReply =
            Job::LiveReply{QStringLiteral("live"), QStringLiteral("Streaming **reply** so far")};
        input.running = true;
        return ChatTimelineBuilder::build(input);
    }
    // The bundle and the rows, built once.
    double build()
    {
        return fastestOf(1, [&] {
            const PreparedTranscriptBundle bundle = PreparedTranscriptBundle::build(transcript, true);
            sink += rowsOf(bundle).size();
        });
    }

    int rounds;
    QByteArray bytes;
    Transcript transcript;
    TimelineDocuments documents;
    qsizetype sink = 0;
};

Measured measure(Conversation &conversation)
{
    const int rounds = conversation.rounds;
    const QByteArray &bytes = conversation.bytes;
    const Transcript &transcript = conversation.transcript;
    Measured m;
    qsizetype &sink = conversation.sink;
    auto rowsOf = [&conversation](const PreparedTranscriptBundle &bundle) {
        return conversation.rowsOf(bundle);
    };
    m.decode = fastestOf(5, [&] { sink += decodeJson<Transcript>(bytes).turns.size(); });
    m.bundle =
        fastestOf(5, [&] { sink += PreparedTranscriptBundle::build(transcript, true).prepared.size(); });
    const PreparedTranscriptBundle prepared = PreparedTranscriptBundle::build(transcript, true);
    if (qEnvironmentVariableIsSet("VR_BENCH_PROFILE_ROWS")) { // a long loop for a profiler
        fastestOf(200, [&] { sink += rowsOf(prepared).size(); });
        return m;
    }
    {
        QElapsedTimer first;
        first.start();
        sink += rowsOf(prepared).size(); // the first draw parses every message
        m.firstRows = double(first.nsecsElapsed()) / 1e9;
    }
    m.rows = fastestOf(15, [&] { sink += rowsOf(prepared).size(); });
    m.build = fastestOf(15, [&] { conversation.build(); });
    m.rowCount = rowsOf(prepared).size();
    std::printf("%5d rounds (%5.1f MB JSON, %6lld rows): decode %7.2f ms, bundle %7.2f ms, rows %7.2f ms "
                "(first draw %7.2f ms), bundle and rows %7.2f ms (%lld)\n",
                rounds, bytes.size() / 1e6, qlonglong(m.rowCount), m.decode * 1e3, m.bundle * 1e3,
                m.rows * 1e3, m.firstRows * 1e3, m.build * 1e3, qlonglong(sink));
    return m;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Conversation short_(200);
    Conversation long_(2000);
    measure(short_);
    const Measured large = measure(long_);
    // The ratio takes the medians of builds timed in turns, so that a change
    // in the machine's load between the two sizes does not decide it.
    std::vector<double> small;
    std::vector<double> large_;
    for (int i = 0; i < 15; ++i) {
        small.push_back(short_.build());
        large_.push_back(long_.build());
    }
    const double smallBuild = median(small);
    const double largeBuild = median(large_);
    std::printf("in turns: bundle and rows %.2f ms for 200 rounds, %.2f ms for 2000 rounds\n",
                smallBuild * 1e3, largeBuild * 1e3);
    int failures = 0;
    failures += reportRatio("2000-round build / 200-round build", largeBuild / smallBuild, 11.0);
    failures += reportRatio("2000-round build / decoding its JSON", largeBuild / large.decode, 0.5);
    return failures ? 1 : 0;
}
