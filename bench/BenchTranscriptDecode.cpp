// Decoding a long transcript into records against parsing the same bytes.
#include "BenchTiming.h"
#include "TranscriptFixture.h"
#include "model/Transcript.h"
#include "platform/JsonReader.h"

#include <QCoreApplication>
#include <QJsonDocument>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = generatedTranscript(5000);
    std::printf("transcript: 5000 turns, %.1f MB of JSON\n", bytes.size() / 1e6);

    // sink adds up a count from every timed run and is printed after, so the parsed document and
    // decoded transcript are used and each run does work that shows in the output.
    qsizetype sink = 0;
    const double parse = fastestOf(7, [&] { sink += QJsonDocument::fromJson(bytes).object().size(); });
    const double decode = fastestOf(7, [&] { sink += decodeJson<Transcript>(bytes).turns.size(); });
    std::printf("parse %.1f ms, parse and decode %.1f ms (%lld)\n", parse * 1e3, decode * 1e3, qlonglong(sink));
    // The exit status is 0 while parsing plus decoding takes at most twice the bare parse of the
    // same bytes.
    return reportRatio("decoding into records / bare parse", decode / parse, 2.0);
}
