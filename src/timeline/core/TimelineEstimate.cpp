/*
 * Guesses row heights from fixed per-kind values plus wrapped-line counts. lines() turns a
 * character count into lines at a width and font size, and height() applies it per row kind with
 * that kind's padding and scale.
 */
#include "timeline/core/TimelineEstimate.h"

#include <algorithm>
#include <cmath>

namespace TimelineEstimate {
int lines(qsizetype characters, int width, double size)
{
    if (characters <= 0)
        return 0;
    // Each character is taken as 0.62 of the font size wide, with at least one per line, so a tiny
    // width still yields a count. Example: width 620 and size 10 give 100 per line, so 250
    // characters make 3 lines.
    const double perLine = std::max(1.0, width / (size * 0.62));
    return int(std::ceil(double(characters) / perLine));
}

int height(const ChatTimelineRow &row, int width, double size)
{
    using Kind = ChatTimelineRow::Kind;
    const double line = size * 1.5;
    switch (row.kind) {
    case Kind::timeDivider:
        return 36;
    case Kind::collapsedRound:
        return 40;
    case Kind::roundHeader:
        return 22;
    case Kind::userMessage: {
        const PreparedUserTurn &turn = row.as<ChatTimelineRow::UserMessage>().payload();
        // The bubble takes at most about three quarters of the column.
        const int text = int(lines(turn.text.size(), width * 3 / 4 - 28, size * 0.95) * line * 0.95);
        return 36 + text + (turn.images.isEmpty() ? 0 : 132);
    }
    case Kind::roundActivity:
        return 44;
    case Kind::noticeMessage:
        return 20 + lines(row.as<ChatTimelineRow::NoticeMessage>().turn().text.size(), width, 12) * 18;
    case Kind::assistantAuthor:
        return 22;
    case Kind::proseSection: {
        const auto &section = row.as<ChatTimelineRow::ProseSection>();
        if (!section.document)
            return int(line);
        int total = 0;
        for (const TranscriptMarkdown::Block &block : section.blocks())
            total +=
                std::max(1, lines(block.plain().size(), width - 24 * block.depth, size)) * int(line) + 10;
        return std::max(total, int(line));
    }
    case Kind::codeSection: {
        const auto &section = row.as<ChatTimelineRow::CodeSection>();
        // Lines are newlines plus one. Without a document, 3 lines are assumed, as 3 rows are for
        // tables.
        const qsizetype count = section.document ? section.block().plainCode().count(u'\n') + 1 : 3;
        return 48 + int(count * size * 1.35);
    }
    case Kind::tableSection: {
        const auto &section = row.as<ChatTimelineRow::TableSection>();
        const qsizetype count = section.document ? section.block().rows.size() : 3;
        return 16 + int(count * line * 1.3);
    }
    case Kind::assistantFooter:
        return 26;
    case Kind::truncatedNotice:
        return 20;
    case Kind::tailCards:
    case Kind::tailStatus:
        return 0;
    }
    // Reached only for a kind value outside the enumerators.
    return int(line);
}
} // namespace TimelineEstimate
