// Folding a streamed reply: the cost must grow with the number of events,
// not with its square (no rebuilding of the whole text per event).
#include "BenchTiming.h"
#include "model/JobEvent.h"

#include <QCoreApplication>
#include <QList>

namespace {
QList<QByteArray> appendEvents(int count)
{
    QList<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral(R"({"type":"reply","id":"r1","append":"token %1 of the reply, 回复 ","revision":%2,"seq":%2})")
                         .arg(i)
                         .arg(i + 2)
                         .toUtf8());
    return lines;
}

Job runningJob()
{
    Job job;
    job.id = QStringLiteral("j");
    job.accountId = QStringLiteral("a");
    job.kind = QStringLiteral("prompt");
    job.status = QStringLiteral("running");
    job.revision = 1;
    job.liveReply = Job::LiveReply{QStringLiteral("r1"), QString()};
    return job;
}

double fold(const QList<QByteArray> &lines, qsizetype &sink)
{
    return fastestOf(1, [&] {
        JobEventFold folder(QStringLiteral("j"), runningJob());
        double now = 0;
        for (const QByteArray &line : lines)
            folder.apply(line, now += 0.001);
        sink += folder.held()->liveReply->text.size();
    });
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto small = appendEvents(10000);
    const auto large = appendEvents(20000);
    qsizetype sink = 0;
    fold(small, sink); // the allocator's first pages are no part of either figure
    // The two sizes are timed in turns, so that a change in the machine's
    // load between them does not decide the ratio.
    std::vector<double> smallRuns;
    std::vector<double> largeRuns;
    for (int i = 0; i < 15; ++i) {
        smallRuns.push_back(fold(small, sink));
        largeRuns.push_back(fold(large, sink));
    }
    const double t10 = median(smallRuns);
    const double t20 = median(largeRuns);
    std::printf("10,000 events %.1f ms, 20,000 events %.1f ms (%lld)\n", t10 * 1e3, t20 * 1e3, qlonglong(sink));
    return reportRatio("20,000 / 10,000 append events", t20 / t10, 2.2);
}
