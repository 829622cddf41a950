// Prose composition: composing and measuring a screenful of prose that is
// already cached against composing and measuring it cold.
#include "BenchTiming.h"
#include "MarkdownFixture.h"

#include "transcript/TextLayoutCache.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QApplication>
#include <optional>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // About a screenful: the prose sections of a 6 KB reply.
    const TranscriptMarkdown document(markdownReply(6 * 1024));
    const TextLayoutCache::ResolvedColors colors(Qt::black, Qt::gray, Qt::lightGray, Qt::darkRed, Qt::gray);
    const TextLayoutCache::StyleKey key(16, 0, false, colors.fingerprint, ReadingTypeface::system, false,
                                        false);
    const auto heading = [](int level) { return level == 1 ? 18.5 : 17.0; };
    int sections = 0;
    const auto screenful = [&] {
        sections = 0;
        for (const auto &section : document.sections()) {
            if (section.kind != TranscriptMarkdown::Section::Kind::prose)
                continue;
            const ComposedProsePtr prose = TextLayoutCache::composedProse(
                document.blocks(section), section.contentHash, 16, heading, key, colors);
            TextLayoutCache::measure(*prose, section.contentHash, key, 672, 16);
            ++sections;
        }
    };
    screenful(); // fonts and line spacings loaded once, as in a running application
    // Cold and cached are timed in turns and compared by their medians.
    std::vector<double> colds;
    std::vector<double> warms;
    std::optional<TextLayoutCache::Scope> fresh;
    for (int i = 0; i < 15; ++i) {
        fresh.emplace();
        colds.push_back(fastestOf(1, screenful));
        warms.push_back(fastestOf(1, screenful));
    }
    const double cold = median(colds);
    const double warm = median(warms);
    std::printf("%d prose sections: cold %.1f us, cached %.1f us\n", sections, cold * 1e6, warm * 1e6);
    return reportRatio("cached prose / cold prose", warm / cold, 0.1);
}
