// Opening a file in the preview, against what its first screen cannot be
// cheaper than: a 30 MiB text file shown in the source view (its prefix read,
// its lines found, the lines on the first screen decoded, laid out and drawn)
// against reading that 1,000,000-byte prefix from disk, and a 2 MB Markdown
// file rendered (its first screen drawn) against the reading view's parse of it.
//
// "From disk" is taken at its word: before each run of either side the file's
// pages are dropped from the page cache, so both read the disk. The same pair
// is also timed warm (pages cached), where the read is a copy in memory that
// drawing a screen of pixels cannot come near; it is printed, not bounded.
#include "BenchTiming.h"
#include "MarkdownFixture.h"

#include "platform/Defaults.h"
#include "preview/SourceView.h"
#include "preview/core/PreviewRules.h"
#include "transcript/TranscriptProse.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/MarkdownParseCoordinator.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmark-gfm-core-extensions.h>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Drops the file's pages from the page cache (any user may, for a file they
// can read), so that the next read of it comes from the disk.
void dropPages(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        std::abort();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// How many pages of the file's first `bytes` are in the page cache.
qint64 cachedPages(const QString &path, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    void *map = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident(size_t((bytes + page - 1) / page));
    qint64 count = -1;
    if (::mincore(map, size_t(bytes), resident.data()) == 0) {
        count = 0;
        for (const unsigned char flag : resident)
            count += flag & 1;
    }
    ::munmap(map, size_t(bytes));
    return count;
}

// Drops the prefix's pages until none is cached, and says how many stayed: a
// page just read may sit in a queue the first drop does not reach.
qint64 dropCachedPages(const QString &path)
{
    qint64 left = -1;
    for (int attempt = 0; attempt < 20 && left != 0; ++attempt) {
        dropPages(path);
        left = cachedPages(path, previewrules::textPrefixBytes);
    }
    return left;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cmark_gfm_core_extensions_ensure_registered();
    // The fixture lives beside the program, on the build's disk: a temporary
    // folder may be in memory, where nothing is read from a disk at all.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/preview-open-XXXXXX"));
    int failures = 0;

    // A 30 MiB source file of ordinary lines, on the disk before timing.
    const QString path = folder.filePath(QStringLiteral("big.ts"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QByteArray line = "const value = compute(index) + offset; // keeps the running total of the rows\n";
        QByteArray chunk;
        while (chunk.size() < 1 << 20)
            chunk += line;
        for (qint64 written = 0; written < 30 << 20; written += chunk.size())
            file.write(chunk);
        file.flush();
        if (::fsync(file.handle()) != 0)
            return 2;
    }
    const QString notice = QStringLiteral("notice");
    const auto readPrefix = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.read(previewrules::textPrefixBytes);
        if (bytes.size() != previewrules::textPrefixBytes)
            std::abort();
    };
    const auto openSource = [&] {
        const previewrules::PreviewText text = previewrules::readPreviewText(path, notice);
        SourceView view(text.lines, std::nullopt, {});
        view.resize(900, 700);
        QPixmap screen(view.size());
        view.render(&screen);
    };
    openSource(); // fonts loaded once, as in a running application

    // Each drop must leave the prefix uncached, or the figures from disk would
    // time copies in memory: a file system in memory keeps every page.
    qint64 stillCached = 0;
    const auto dropOrNote = [&] {
        if (const qint64 left = dropCachedPages(path); left != 0)
            stillCached = left;
    };
    std::vector<double> coldReads;
    std::vector<double> coldOpens;
    std::vector<double> warmReads;
    std::vector<double> warmOpens;
    for (int i = 0; i < 11; ++i) {
        dropOrNote();
        coldReads.push_back(fastestOf(1, readPrefix));
        dropOrNote();
        coldOpens.push_back(fastestOf(1, openSource));
        warmReads.push_back(fastestOf(1, readPrefix));
        warmOpens.push_back(fastestOf(1, openSource));
    }
    if (stillCached != 0) {
        std::printf(
            "the file's pages stay cached after dropping them (%lld left, -1: not known): no read from "
            "disk to time\n",
            static_cast<long long>(stillCached));
        return 2;
    }
    std::printf(
        "30 MiB file, pages cached: prefix read %.3f ms, source preview first screen %.3f ms (ratio %.2f, "
        "not bounded: a copy in memory)\n",
        median(warmReads) * 1e3, median(warmOpens) * 1e3, median(warmOpens) / median(warmReads));
    std::printf("30 MiB file, read from disk: prefix read %.3f ms, source preview first screen %.3f ms\n",
                median(coldReads) * 1e3, median(coldOpens) * 1e3);
    failures += reportRatio("source preview first screen / prefix read from disk",
                            median(coldOpens) / median(coldReads), 2.0);

    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
        // Where the warm first screen goes: the prefix read with its lines
        // found, the view made and sized, the first screen drawn.
        std::vector<double> read, made, drawn;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            timer.start();
            const previewrules::PreviewText text = previewrules::readPreviewText(path, notice);
            read.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            SourceView view(text.lines, std::nullopt, {});
            view.resize(900, 700);
            QPixmap screen(view.size());
            made.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            view.render(&screen);
            drawn.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf(
            "  breakdown (pages cached): read and lines %.3f ms, view made %.3f ms, first screen drawn "
            "%.3f ms\n",
            median(read), median(made), median(drawn));
    }

    // The 30 MiB file goes now: whatever happens next leaves nothing that size behind.
    folder.remove();

    // A 2 MB Markdown file: the reading view's parse, then the preview's first screen.
    const QString document = markdownReply(2 * 1024 * 1024);
    // Each side is timed until its result is there; what it leaves behind
    // (the parsed blocks, the caches, the view) goes after the clock stops
    // on both. The reading view parses a text this long as the preview does,
    // off the interface thread through the parse coordinator, so both sides
    // parse on the same thread pool with the same memory.
    const auto parse = [&] {
        const IncrementalMarkdownCache::Scope cold;
        const TranscriptMarkdown::CacheScope coldDocuments;
        MarkdownParseCoordinator coordinator;
        TranscriptMarkdownPtr parsed;
        QElapsedTimer timer;
        timer.start();
        coordinator.request(document, false, [&parsed](const QString &, const TranscriptMarkdownPtr &result) {
            parsed = result;
        });
        while (!parsed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return timer.nsecsElapsed() / 1e9;
    };
    const auto render = [&] {
        const IncrementalMarkdownCache::Scope cold;
        const TranscriptMarkdown::CacheScope coldDocuments;
        QElapsedTimer timer;
        timer.start();
        // As the preview shows a file: what is below the first screens waits
        // until it scrolls into sight.
        TranscriptProse prose(TranscriptProse::BuiltInSight{}, document, TextRole::of(TextRole::Kind::reply),
                              desktopReaderActions());
        // A text this long is parsed off the interface thread while its raw
        // beginning shows: the first screen counts once the Markdown is
        // drawn.
        while (prose.showsPlaceholder())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        prose.resize(860, prose.heightForWidth(860));
        QPixmap screen(860, 700);
        prose.render(&screen, QPoint(), QRegion(0, 0, 860, 700));
        return timer.nsecsElapsed() / 1e9;
    };
    // The first rounds of either side grow the heaps of both threads and
    // take twice as long: they are not timed.
    for (int i = 0; i < 3; ++i) {
        parse();
        render();
    }
    std::vector<double> parses;
    std::vector<double> renders;
    for (int i = 0; i < 11; ++i) {
        parses.push_back(parse());
        renders.push_back(render());
    }
    std::printf("2 MB Markdown: reading view parse (off the interface thread) %.1f ms, preview first screen "
                "%.1f ms\n",
                median(parses) * 1e3, median(renders) * 1e3);
    failures += reportRatio("Markdown preview first screen / parse", median(renders) / median(parses), 1.5);

    if (qEnvironmentVariableIsSet("BENCH_BREAKDOWN")) {
        // Where the first screen goes: the view made with its raw beginning,
        // the text parsed and its first sections built, laid out, drawn, and
        // the view gone again.
        std::vector<double> made, parsed, laid, drawn, gone;
        for (int i = 0; i < 7; ++i) {
            const IncrementalMarkdownCache::Scope cold;
            const TranscriptMarkdown::CacheScope coldDocuments;
            QElapsedTimer timer;
            timer.start();
            auto prose = std::make_unique<TranscriptProse>(TranscriptProse::BuiltInSight{}, document,
                                                           TextRole::of(TextRole::Kind::reply),
                                                           desktopReaderActions());
            made.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            while (prose->showsPlaceholder())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            parsed.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            prose->resize(860, prose->heightForWidth(860));
            laid.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            QPixmap screen(860, 700);
            prose->render(&screen, QPoint(), QRegion(0, 0, 860, 700));
            drawn.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            prose.reset();
            gone.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf(
            "  breakdown: made %.1f ms, parsed and built %.1f ms, laid out %.1f ms, drawn %.1f ms, gone "
            "%.1f ms\n",
            median(made), median(parsed), median(laid), median(drawn), median(gone));
    }
    return failures;
}
