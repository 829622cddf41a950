// Markdown parsing: a 2 MB document into blocks against cmark-gfm's own parse
// of the same text, and the cost of one streamed append to a 200 KB reply
// against the same append to a 2 KB reply.
#include "BenchTiming.h"
#include "MarkdownFixture.h"

#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QCoreApplication>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <malloc.h>
#include <optional>

namespace {
void cmarkAlone(const QByteArray &utf8)
{
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *root = cmark_parser_finish(parser);
    cmark_node_free(root);
    cmark_parser_free(parser);
}

// The mean cost of one 40-character append while a reply grows through its
// last `window` characters, the earlier text streamed before the clock runs:
// the least disturbed of `rounds` rounds.
double appendCost(const QString &reply, qsizetype window)
{
    constexpr qsizetype step = 40;
    {
        const IncrementalMarkdownCache::Scope cold;
        const qsizetype from = reply.size() - window;
        TranscriptMarkdownPtr shown;
        for (qsizetype end = std::max<qsizetype>(0, from - 20 * step); end < from; end += step)
            shown = IncrementalMarkdownCache::parseAppended(reply.left(end), shown);
        QList<QString> texts;
        for (qsizetype end = from; end <= reply.size(); end += step)
            texts.append(reply.left(end));
        QElapsedTimer timer;
        timer.start();
        // Each text grew from the one before, as a streamed reply does.
        for (const QString &text : texts)
            shown = IncrementalMarkdownCache::parseAppended(text, shown);
        return double(timer.nsecsElapsed()) / 1e9 / double(texts.size());
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The allocator keeps the memory it is given back: otherwise every run
    // of either parse pays the kernel for fresh pages, a cost that follows
    // the machine's other work more than the code measured.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    cmark_gfm_core_extensions_ensure_registered();
    int failures = 0;

    const QString document = markdownReply(2 * 1024 * 1024);
    const QByteArray utf8 = document.toUtf8();
    // The two are timed in turns, so that a change in the machine's load
    // between them does not decide the ratio.
    std::vector<double> trees;
    std::vector<double> parses;
    // Each parse starts from an empty cache; the one before is dropped
    // before the clock runs.
    std::optional<IncrementalMarkdownCache::Scope> cold;
    for (int i = 0; i < 9; ++i) {
        trees.push_back(fastestOf(1, [&] { cmarkAlone(utf8); }));
        cold.emplace();
        parses.push_back(fastestOf(1, [&] { IncrementalMarkdownCache::parse(document, false); }));
    }
    const double tree = median(trees);
    const double blocks = median(parses);
    std::printf("2 MB document: cmark-gfm tree %.1f ms, blocks and sections %.1f ms\n", tree * 1e3,
                blocks * 1e3);
    failures += reportRatio("parse into blocks / cmark-gfm tree", blocks / tree, 1.3);

    // The same 2 KB reply alone and at the end of 198 KB of earlier text, so
    // both appends parse the same tail.
    const QString small = markdownReply(2 * 1024);
    const QString large = markdownReply(198 * 1024) + small;
    const qsizetype window = 1200;
    if (qEnvironmentVariableIsSet("VR_BENCH_PROFILE_APPEND")) { // a long loop for a profiler
        for (int round = 0; round < 3; ++round) {
            cold.emplace();
            TranscriptMarkdownPtr shown;
            for (qsizetype end = large.size() / 2; end <= large.size(); end += 40)
                shown = IncrementalMarkdownCache::parseAppended(large.left(end), shown);
        }
        return 0;
    }
    std::vector<double> smallCosts;
    std::vector<double> largeCosts;
    for (int i = 0; i < 15; ++i) { // in turns, as above
        smallCosts.push_back(appendCost(small, window));
        largeCosts.push_back(appendCost(large, window));
    }
    const double smallCost = median(smallCosts);
    const double largeCost = median(largeCosts);
    std::printf("one 40-character append: %.1f us at %lld KB, %.1f us at %lld KB\n", smallCost * 1e6,
                static_cast<long long>(small.toUtf8().size() / 1024), largeCost * 1e6,
                static_cast<long long>(large.toUtf8().size() / 1024));
    failures += reportRatio("streaming append 200 KB / 2 KB", largeCost / smallCost, 1.5);
    return failures;
}
