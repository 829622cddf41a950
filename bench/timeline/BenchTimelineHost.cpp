// The timeline host with a long conversation: the time from a decoded
// transcript to the first painted frame of its bottom, against the time to
// decode its JSON (at most 1.5x); the cost of one pacer tick with its repaint
// while a reply streams at the end of 2,000 rounds, against the same tick at
// the end of 10 (at most 1.3x); and the peak resident memory of a process
// showing 2,000 rounds against one showing 10 (each view in a process of its
// own, started by this program with "--view <rounds>"). Every figure is the
// median of runs that alternate between the two conversations.
#include "BenchTiming.h"
#include "TranscriptFixture.h"
#include "model/Transcript.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "rounds/core/AttachmentPhotos.h"
#include "rounds/core/PreparedTranscript.h"
#include "rounds/core/StreamingTextPacer.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/TimelineHost.h"
#include "timeline/core/TimelineRowSource.h"
#include "timeline/TimelineRowViews.h"
#include "ui-kit/Look.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
// Notes the first paint of the list's viewport.
struct PaintWatch final : QObject
{
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

std::shared_ptr<const TimelineRowContext> rowContext()
{
    auto context = std::make_shared<TimelineRowContext>();
    context->sizes = TimelineListPlan::sizes(1.0, ReadingSize::standard);
    context->toggleRound = [](const QString &) {};
    // Kept: the row views live to the end.
    context->photoCache = new AttachmentPhotoCache;
    context->imageCache = new AttachmentImageCache;
    return context;
}

// One open conversation: its decoded transcript, prepared rounds and host.
struct Open
{
    ConversationScrollController controller;
    QList<PreparedRound> rounds;
    ChatTimelineBuilder::Input input;
    std::unique_ptr<ConversationTimelineHost> host;
    double seconds = 0; // from the decoded transcript to the first frame at the bottom

    explicit Open(const Transcript &transcript)
    {
        QElapsedTimer timer;
        timer.start();
        rounds = PreparedTranscriptBundle::build(transcript, false).prepared;
        input.preparedRounds = &rounds;
        input.defaultAgent = QStringLiteral("Claude");
        host = std::make_unique<ConversationTimelineHost>(controller, ConversationTimelineHost::rowViews(rowContext()));
        host->setVoiceOver(false);
        host->resize(960, 900);
        PaintWatch watch;
        host->viewport()->installEventFilter(&watch);
        host->setContent(input);
        host->show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        host->viewport()->removeEventFilter(&watch);
        if (!host->atBottom())
            std::fprintf(stderr, "the first frame is not at the bottom\n");
    }
};

double decodeSeconds(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    const Transcript transcript = decodeJson<Transcript>(bytes);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (transcript.turns.isEmpty())
        std::fprintf(stderr, "nothing decoded\n");
    return seconds;
}

// A reply streaming at the end of an open conversation, one pacer tick at a
// time, each followed by its repaint.
struct Stream
{
    Open &open;
    StreamingTextPacer pacer;
    double now = 1000;
    QString target;

    explicit Stream(Open &o) : open(o)
    {
        for (int i = 0; i < 400; ++i)
            target +=
                QStringLiteral("The reply grows word by word while the user watches, 第 %1 句。 ").arg(i);
        pacer.ingest(QStringLiteral("live-reply"), target, true, false, now);
        open.input.running = true;
    }
    double tick()
    {
        QElapsedTimer timer;
        timer.start();
        now += StreamingTextPacer::kTickMicroseconds / 1e6;
        pacer.step(now);
        open.input.liveReply = Job::LiveReply{QStringLiteral("live-reply"), pacer.displayedText()};
        open.host->setContent(open.input);
        open.host->viewport()->repaint();
        // What the tick leaves for the event loop (the rows' own size requests).
        QCoreApplication::processEvents();
        return double(timer.nsecsElapsed()) / 1e9;
    }
};

// The peak resident memory of this process so far, from the kernel's
// record of it (VmHWM, kept for the process's own image since it started).
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Opens a view in a process of its own, which prints its peak.
long peakOfView(const char *self, int rounds)
{
    const QByteArray count = QByteArray::number(rounds);
    char *argv[] = {const_cast<char *>(self), const_cast<char *>("--view"),
                    const_cast<char *>(count.constData()), nullptr};
    FILE *out = std::tmpfile();
    if (!out)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    long peak = -1;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        std::rewind(out);
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, out))
            peak = std::atol(buffer);
    }
    std::fclose(out);
    return peak;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<Defaults> defaults = Defaults::inMemory();
    Defaults::setShared(defaults.get());
    Look look;
    Look::setShared(&look);

    if (argc == 3 && qstrcmp(argv[1], "--view") == 0) {
        // One view in a process of its own, for its peak memory.
        const Transcript transcript = decodeJson<Transcript>(generatedTranscript(atoi(argv[2]) * 2));
        Open open(transcript);
        std::printf("%ld\n", peakKiB());
        return open.host->atBottom() ? 0 : 1;
    }

    const int runs = 5;
    const QByteArray longJson = generatedTranscript(4000);
    const QByteArray shortJson = generatedTranscript(20);
    const Transcript longTranscript = decodeJson<Transcript>(longJson);
    const Transcript shortTranscript = decodeJson<Transcript>(shortJson);

    // Opening: the decoding and the first frame, alternating.
    std::vector<double> decode, first;
    for (int run = 0; run < runs; ++run) {
        decode.push_back(decodeSeconds(longJson));
        first.push_back(Open(longTranscript).seconds);
        decodeSeconds(shortJson);
        const Open warm(shortTranscript);
    }
    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) { // where the first frame's time goes
        QElapsedTimer timer;
        timer.start();
        const QList<PreparedRound> rounds = PreparedTranscriptBundle::build(longTranscript, false).prepared;
        const double bundle = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        TimelineRowSource source;
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &rounds;
        source.update(input);
        std::printf("bundle %.1f ms, rows %.1f ms\n", bundle, double(timer.nsecsElapsed()) / 1e6);
    }
    const double decodeMedian = median(decode);
    const double firstMedian = median(first);
    std::printf("2000 rounds: decoding the JSON %.1f ms, first frame at the bottom %.1f ms\n",
                decodeMedian * 1e3, firstMedian * 1e3);

    // Streaming: ticks of the two conversations alternate.
    Open longOpen(longTranscript);
    Open shortOpen(shortTranscript);
    Stream longStream(longOpen);
    Stream shortStream(shortOpen);
    std::vector<double> longTicks, shortTicks;
    for (int i = 0; i < 20; ++i) { // warm both
        longStream.tick();
        shortStream.tick();
    }
    for (int i = 0; i < 300; ++i) {
        longTicks.push_back(longStream.tick());
        shortTicks.push_back(shortStream.tick());
    }
    const double longTick = median(longTicks);
    const double shortTick = median(shortTicks);
    std::printf("a pacer tick with its repaint: %.3f ms at the end of 2000 rounds, %.3f ms at the end of 10 "
                "(%lld and %lld rows)\n",
                longTick * 1e3, shortTick * 1e3, qlonglong(longOpen.host->rows().size()),
                qlonglong(shortOpen.host->rows().size()));
    // A view that left the bottom measured ticks that no longer follow the
    // reply: its figure says nothing, and the run fails.
    const bool followed = longOpen.host->atBottom() && shortOpen.host->atBottom();
    if (!followed)
        std::fprintf(stderr, "a streaming view left the bottom\n");

    // Memory: each view in a process of its own, alternating.
    std::vector<long> longPeak, shortPeak;
    for (int run = 0; run < runs; ++run) {
        longPeak.push_back(peakOfView(argv[0], 2000));
        shortPeak.push_back(peakOfView(argv[0], 10));
    }
    const long longKiB = median(longPeak);
    const long shortKiB = median(shortPeak);
    std::printf("peak resident memory: %.1f MB with 2000 rounds, %.1f MB with 10 (ratio %.2f)\n",
                longKiB / 1024.0, shortKiB / 1024.0, shortKiB > 0 ? double(longKiB) / double(shortKiB) : 0.0);

    int failures = 0;
    failures += reportRatio("first frame at the bottom / decoding the JSON (2000 rounds)",
                            firstMedian / decodeMedian, 1.5);
    failures += reportRatio("streaming tick, 2000 rounds / 10 rounds", longTick / shortTick, 1.3);
    return failures || !followed ? 1 : 0;
}
