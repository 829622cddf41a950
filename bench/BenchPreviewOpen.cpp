// Opening a file in the preview, against what its first screen cannot be
// cheaper than: a 30 MiB text file shown in the source view (its prefix read,
// its lines found, the lines on the first screen decoded, laid out and drawn)
// against reading that 1,000,000-byte prefix from disk, and a 2 MB Markdown
// file rendered (its first screen drawn) against the reading view's parse of it.
#include "BenchTiming.h"
#include "MarkdownFixture.h"

#include "platform/Defaults.h"
#include "preview/SourceView.h"
#include "preview/core/PreviewRules.h"
#include "transcript/TranscriptProse.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmark-gfm-core-extensions.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cmark_gfm_core_extensions_ensure_registered();
    QTemporaryDir folder;
    int failures = 0;

    // A 30 MiB source file of ordinary lines.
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
    std::vector<double> reads;
    std::vector<double> opens;
    for (int i = 0; i < 9; ++i) {
        reads.push_back(fastestOf(1, readPrefix));
        opens.push_back(fastestOf(1, openSource));
    }
    std::printf("30 MiB file: prefix read %.2f ms, source preview first screen %.2f ms\n", median(reads) * 1e3,
                median(opens) * 1e3);
    failures += reportRatio("source preview first screen / prefix read", median(opens) / median(reads), 2.0);

    // A 2 MB Markdown file: the reading view's parse, then the preview's first screen.
    const QString document = markdownReply(2 * 1024 * 1024);
    const auto parse = [&] {
        const IncrementalMarkdownCache::Scope cold;
        IncrementalMarkdownCache::parse(document, false);
    };
    const auto render = [&] {
        const IncrementalMarkdownCache::Scope cold;
        TranscriptProse prose(document, TextRole::of(TextRole::Kind::reply), false, false);
        prose.resize(860, prose.heightForWidth(860));
        QPixmap screen(860, 700);
        prose.render(&screen, QPoint(), QRegion(0, 0, 860, 700));
    };
    render();
    std::vector<double> parses;
    std::vector<double> renders;
    for (int i = 0; i < 7; ++i) {
        parses.push_back(fastestOf(1, parse));
        renders.push_back(fastestOf(1, render));
    }
    std::printf("2 MB Markdown: reading view parse %.1f ms, preview first screen %.1f ms\n", median(parses) * 1e3,
                median(renders) * 1e3);
    failures += reportRatio("Markdown preview first screen / parse", median(renders) / median(parses), 1.5);
    return failures;
}
