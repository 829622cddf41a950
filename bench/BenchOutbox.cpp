// Stages and drains 1,000 prompts with two small attachments each against
// the stand-in host on loopback. Prints prompts per second of the whole road
// and the cost of staging against a bare atomic write of the same bytes.

#include "BenchTiming.h"
#include "StandInHost.h"
#include "TestEnvironment.h"

#include "host-client/HostClient.h"
#include "model/DraftAttachment.h"
#include "model/PromptJob.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <cstdio>

namespace {
constexpr int kPrompts = 1000;
constexpr int kAttachmentBytes = 2048;

PromptJob promptBody(int index)
{
    PromptJob job;
    job.accountId = QStringLiteral("demo");
    job.prompt = QStringLiteral("Benchmark prompt number %1").arg(index);
    job.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return job;
}

// Makes one attachment under its own folder, named by an uppercase UUID, holding kAttachmentBytes
// copies of `fill` in a file called "contents". If the file cannot be opened it stays empty, but
// the attachment is still returned.
DraftAttachment makeAttachment(const QString &root, char fill)
{
    const QUuid id = QUuid::createUuid();
    const QString folder = root + u'/' + id.toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/contents"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(kAttachmentBytes, fill));
    return DraftAttachment{id, QStringLiteral("file-%1.txt").arg(fill), file.fileName(), false};
}

// QSaveFile writes to a temporary file and only replaces `path` on commit. A failed write is
// reported on stderr and does not stop the timing.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A host executable named in the environment is kept; the built-in path is used only when the
    // variable is empty or unset.
    if (qEnvironmentVariableIsEmpty("VR_HOST_EXECUTABLE"))
        qputenv("VR_HOST_EXECUTABLE", VR_HOST_EXECUTABLE_PATH);
    // XDG_DATA_HOME points at a folder that QTemporaryDir removes when `home` goes out of scope at
    // the end of main.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    TestEnvironment environment;
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_DEMO_STEP_MS"), QStringLiteral("0"));
    StandInHost host(options);
    const HostClient client(host.pairing());
    ReceiptSupport::record(client.localScope(), 2);
    const QString drafts = home.path() + QStringLiteral("/drafts");

    // Staging alone, against the bare atomic write of the same bytes.
    QList<QList<DraftAttachment>> files;
    QList<PromptJob> bodies;
    // Attachments and prompt bodies are made before the clock starts, so the first timing covers
    // only the stage calls.
    for (int i = 0; i < kPrompts; ++i) {
        files.append({makeAttachment(drafts, 'a'), makeAttachment(drafts, 'b')});
        bodies.append(promptBody(i));
    }
    QList<OutboxEntry> entries;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPrompts; ++i)
        entries.append(OutboxStaging::stage(client, bodies.at(i), files.at(i), QStringLiteral("typed"), std::nullopt));
    const double staging = double(timer.nsecsElapsed()) / 1e9;

    const QString bare = home.path() + QStringLiteral("/bare");
    QDir().mkpath(bare);
    const QByteArray attachmentBytes(kAttachmentBytes, 'a');
    // Each entry is serialised to compact JSON before the clock restarts. The bare side then times
    // only the writes: three files per prompt, the record and two 2048-byte attachments.
    QList<QByteArray> records;
    for (const OutboxEntry &entry : std::as_const(entries))
        records.append(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact));
    timer.restart();
    for (int i = 0; i < kPrompts; ++i) {
        const QString base = bare + u'/' + QString::number(i);
        writeAtomically(base + QStringLiteral(".json"), records.at(i));
        writeAtomically(base + QStringLiteral(".a"), attachmentBytes);
        writeAtomically(base + QStringLiteral(".b"), attachmentBytes);
    }
    const double bareWrite = double(timer.nsecsElapsed()) / 1e9;
    // Staged copies are discarded after both timings, so the cleanup costs neither side.
    for (const OutboxEntry &entry : std::as_const(entries))
        OutboxDispatch::discardLocalCopy(client, entry);

    // The whole road: send, stage in the background, drain to the host.
    QList<QList<DraftAttachment>> roadFiles;
    // A second set of attachments, filled with 'c' and 'd', is likewise made before the clock
    // starts.
    for (int i = 0; i < kPrompts; ++i)
        roadFiles.append({makeAttachment(drafts, 'c'), makeAttachment(drafts, 'd')});
    OutboxSender sender;
    timer.restart();
    for (int i = 0; i < kPrompts; ++i)
        sender.send({.client = client, .job = promptBody(i), .files = roadFiles.at(i), .text = QStringLiteral("typed")});
    QEventLoop loop;
    // All items being settled is not enough: the count must also reach kPrompts. With 999 settled
    // items the loop keeps waiting for the last send to show up.
    const auto check = [&] {
        const bool done = std::all_of(sender.items().cbegin(), sender.items().cend(), [](const OutboxSender::Item &item) {
            return item.phase.settled();
        });
        if (done && sender.items().size() == kPrompts)
            loop.quit();
    };
    QObject::connect(&sender, &OutboxSender::itemsChanged, &loop, check);
    // After 600000 ms (ten minutes) the loop quits anyway. `road` then includes the wait, and any
    // prompt not delivered makes the exit code 1.
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    const double road = double(timer.nsecsElapsed()) / 1e9;
    // Items that settled in a phase other than delivered count as failures here.
    const auto delivered = std::count_if(sender.items().cbegin(), sender.items().cend(), [](const OutboxSender::Item &item) {
        return item.phase == OutboxSender::Phase::delivered();
    });

    std::printf("staged %d prompts (2 x %d B attachments each) in %.3f s; bare atomic write of the same bytes %.3f s\n",
                kPrompts, kAttachmentBytes, staging, bareWrite);
    std::printf("send, stage and drain to the host: %lld of %d delivered in %.3f s: %.1f prompts per second\n",
                qlonglong(delivered), kPrompts, road, double(delivered) / road);
    // A nonzero result from reportRatio, checked against the bound 3.0, fails the run through
    // `slow`.
    const int slow = reportRatio("staging / bare atomic write", staging / bareWrite, 3.0);
    if (delivered != kPrompts)
        std::fprintf(stderr, "%lld of %d prompts were delivered\n", qlonglong(delivered), kPrompts);
    // The exit code is 0 only when every prompt was delivered and staging stayed within the ratio
    // bound.
    return delivered == kPrompts && slow == 0 ? 0 : 1;
}
