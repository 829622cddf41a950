/*
 * Turns parsed markdown blocks into styled paragraphs and measures their laid-out size, keeping
 * both results in two process-wide caches that are reached only through g_store. composedProse
 * builds each paragraph's text and FormatRange list from a block's runs, takes the spacing from
 * TranscriptRhythm and the extra line spacing from cachedLineSpacing, and caches the result under
 * composeKey. measure fills a QTextDocument through ComposedProse::fill, lays it out at a width
 * and caches the size under measureKey. measureKey adds hugging, monospace and the width in
 * half-pixels, and leaves out the dark flag and ink fingerprint that composeKey carries.
 */
#include "transcript/TextLayoutCache.h"

#include "platform/CostCache.h"
#include "platform/SharedInstance.h"
#include "transcript/core/FastContentHash.h"
#include "transcript/core/ReadingResource.h"
#include "ui-kit/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <limits>

using Block = TranscriptMarkdown::Block;

// Both caches sit in one object, so whatever g_store hands out switches the composed and measured
// caches together.
struct TextLayoutCache::Store
{
    // composedProse inserts here with a cost of max(64, 4 × length): 1000 UTF-16 units cost 4000
    // and an empty section costs 64.
    CostCache<QString, ComposedProsePtr> composed{800, 24 * 1024 * 1024};
    // measure inserts sizes without passing a cost.
    CostCache<QString, QSizeF> sizes{4000, 0};
};

namespace {
// A function-local static, built on first use. g_store is constructed with a pointer to this
// function.
TextLayoutCache::Store &processStore()
{
    static TextLayoutCache::Store store;
    return store;
}

// attributedCache and sizeCache read through g_store.get() on every call and never hold a
// reference of their own. TextLayoutCache::Scope holds its FreshInstance over this same object.
constinit SharedInstance<TextLayoutCache::Store> g_store(&processStore);

CostCache<QString, ComposedProsePtr> &attributedCache()
{
    return g_store.get().composed;
}

CostCache<QString, QSizeF> &sizeCache()
{
    return g_store.get().sizes;
}

// Packs a color as 0xRRGGBBAA, each channel scaled to 0..255 with halves rounded away from zero.
// Opaque red gives 0xFF0000FF, and an invalid color gives 0.
quint64 colorValue(const QColor &color)
{
    const QColor srgb = color.isValid() ? color.toRgb() : QColor(0, 0, 0, 0);
    // Clamping keeps out-of-range floats inside one byte. A channel of 0.5 gives 127.5, which
    // rounds to 128.
    const auto component = [](double value) { return quint64(std::clamp(roundAway(value * 255), 0, 255)); };
    if (!color.isValid())
        return 0;
    return (component(srgb.redF()) << 24) | (component(srgb.greenF()) << 16) |
           (component(srgb.blueF()) << 8) | component(srgb.alphaF());
}

// A block counts as a list item if it has a marker or is nested at least one level. Only
// TranscriptRhythm uses this, to tighten the gap between consecutive items.
bool isListItem(const Block &block)
{
    return !block.prefix.isEmpty() || block.depth >= 1;
}

// FontPropertiesAll makes every font property of the format come from font, instead of only the
// ones that font sets explicitly.
QTextCharFormat charFormat(const QFont &font, const QColor &color)
{
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(color);
    return format;
}

// A link keeps the normal text color and is underlined in linkUnderline. Because this overrides
// the foreground, inline code that becomes a link loses inlineCodeFg.
void setLink(QTextCharFormat &format, const QString &href, const TextLayoutCache::ResolvedColors &colors)
{
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setForeground(colors.text);
    format.setFontUnderline(true);
    format.setUnderlineColor(colors.linkUnderline);
}
} // namespace

// Last block: nothing after it, and 0.45 × size before it if it is a heading. Heading with a
// follower: 0.35 × size after and 0.45 × size before. Any other block gets nothing before it.
// After it, the block gets 0.3 × size when it and the next block are both list items, and 0.75 ×
// size otherwise. At size 16 that is 4.8 between two items and 12 after a paragraph.
TranscriptRhythm::TranscriptRhythm(const Block &block, const Block *next, double size)
{
    if (!next) {
        after = 0;
        before = block.heading ? 0.45 * size : 0;
        return;
    }
    if (block.heading) {
        after = 0.35 * size;
        before = 0.45 * size;
        return;
    }
    before = 0;
    after = isListItem(block) && isListItem(*next) ? 0.3 * size : 0.75 * size;
}

// Counts each paragraph's text plus one for the break after it, then drops the last break.
// Paragraphs "ab" and "cde" give 2+1+3+1−1 = 5. With no paragraphs the sum is 0, and the clamp
// keeps −1 from coming back. The result equals plainText().size().
qsizetype ComposedProse::length() const
{
    qsizetype n = 0;
    for (const ComposedParagraph &p : paragraphs)
        n += p.text.size() + 1;
    return std::max<qsizetype>(0, n - 1);
}

// Joining with '\n' gives the same count of breaks that length() assumes.
QString ComposedProse::plainText() const
{
    QStringList texts;
    for (const ComposedParagraph &p : paragraphs)
        texts.append(p.text);
    return texts.join(u'\n');
}

// After clear() the document already holds one empty block. The first paragraph therefore restyles
// that block, and each later paragraph opens a new block with insertBlock.
void ComposedProse::fill(QTextDocument &document) const
{
    document.clear();
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const ComposedParagraph &p = paragraphs[i];
        QTextBlockFormat block;
        block.setTopMargin(p.spacingBefore);
        block.setBottomMargin(p.spacingAfter);
        block.setLeftMargin(p.headIndent);
        // Qt adds textIndent to the left margin for the first line only. This makes the first line
        // start at firstLineIndent and wrapped lines start at headIndent. For a depth-1 item with
        // an 18-wide marker: left margin 34, text indent −18, so the first line starts at 16.
        block.setTextIndent(p.firstLineIndent - p.headIndent);
        // LineDistanceHeight adds lineSpacing as extra space between lines, on top of the font's
        // own height.
        block.setLineHeight(p.lineSpacing, QTextBlockFormat::LineDistanceHeight);
        QTextCharFormat base;
        base.setFont(p.font, QTextCharFormat::FontPropertiesAll);
        if (i == 0) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(base);
        } else {
            cursor.insertBlock(block, base);
        }
        // Only characters inside a format range are inserted. composedProse emits ranges that
        // cover each paragraph's text end to end with no gaps.
        for (const QTextLayout::FormatRange &range : p.formats)
            cursor.insertText(p.text.mid(range.start, range.length), range.format);
    }
}

namespace TextLayoutCache {

// The fingerprint folds the five packed colors in a fixed order. A change in any channel of any
// color, alpha included, changes it.
ResolvedColors::ResolvedColors(QColor textColor, QColor mutedColor, QColor codeBg, QColor codeFg,
                               QColor underline)
    : text(std::move(textColor)), muted(std::move(mutedColor)), inlineCodeBg(std::move(codeBg)),
      inlineCodeFg(std::move(codeFg)), linkUnderline(std::move(underline))
{
    quint64 h = FastContentHash::offsetBasis;
    for (const QColor *color : {&text, &muted, &inlineCodeBg, &inlineCodeFg, &linkUnderline})
        h = FastContentHash::combine(h, colorValue(*color));
    fingerprint = h;
}

// Sizes are kept in tenths, rounded away from zero. 15.04 and 14.96 both become 150, so sizes that
// close share cache entries.
StyleKey::StyleKey(double size, double fontSizeDelta, bool darkLook, quint64 ink, ReadingTypeface face,
                   bool hug, bool mono)
    : sizeTenths(roundAway(size * 10)), headingBaseTenths(roundAway(fontSizeDelta * 10)), dark(darkLook),
      inkFingerprint(ink), typeface(face), hugging(hug), monospace(mono)
{}

// Leaves out hugging, monospace and width, so one composition serves every width and both hugging
// modes. It includes the dark flag and ink fingerprint because colors are baked into the formats.
QString composeKey(quint64 contentHash, const StyleKey &key)
{
    return QStringLiteral("%1-%2-%3-%4-%5-%6")
        .arg(contentHash)
        .arg(key.sizeTenths)
        .arg(key.headingBaseTenths)
        .arg(key.dark ? 1 : 0)
        .arg(key.inkFingerprint)
        .arg(readingtypeface::rawValue(key.typeface));
}

// Leaves out colors and adds what changes the result's size. The width is stored in half-pixels:
// 300.2 gives 600 and 300.3 gives 601.
QString measureKey(quint64 contentHash, const StyleKey &key, double maxWidth)
{
    return QStringLiteral("%1-%2-%3-%4-%5-%6-%7")
        .arg(contentHash)
        .arg(key.sizeTenths)
        .arg(key.headingBaseTenths)
        .arg(readingtypeface::rawValue(key.typeface))
        .arg(key.hugging ? 1 : 0)
        .arg(key.monospace ? 1 : 0)
        .arg(roundAway(maxWidth * 2));
}

double cachedLineSpacing(const QFont &font)
{
    static QMutex lock;
    static QHash<QString, double> table;
    // Design sizes are logical pixels (see fonts::setDesignSize).
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    // The key is family, size in tenths, weight and an italic mark, for example a family name
    // followed by "#160#400".
    const QString key = font.family() + u'#' + QString::number(roundAway(size * 10)) + u'#' +
                        QString::number(font.weight()) + (font.italic() ? QStringLiteral("i") : QString());
    // The static table is shared by every thread that lays out text, so lookup and insert both
    // happen under the lock. Entries are never removed.
    QMutexLocker locker(&lock);
    if (auto found = table.constFind(key); found != table.constEnd())
        return found.value();
    const double spacing =
        std::max(0.0, size * TranscriptRhythm::lineHeight - QFontMetricsF(font).lineSpacing());
    table.insert(key, spacing);
    return spacing;
}

// Matches single-line code that starts with "/", "./", "../", "~/" or a segment of word
// characters, "@", "." or "-" followed by "/". "src/main.cpp" matches; "main.cpp" and anything
// with a newline do not.
std::optional<QUrl> fileLink(const QString &code)
{
    static const QRegularExpression pattern(QStringLiteral("^(?:/|\\.\\.?/|~/|[\\w@.-]+/)[^\\n]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT(pattern.isValid());
    if (!pattern.match(code).hasMatch())
        return std::nullopt;
    // Everything outside the listed path-safe characters is percent-encoded before the custom
    // scheme is prefixed. A URL that StrictMode still rejects yields nothing.
    const QByteArray encoded = QUrl::toPercentEncoding(code, "/!$&'()*+,;=:@-._~");
    QUrl url(QStringLiteral("razedufile:") + QString::fromLatin1(encoded), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Only the end of a match moves; its start stays at the pattern's match. Offsets index into text,
// because toString() copies it without shifting positions. Candidates that
// ReadingResource::website rejects are dropped.
QList<FoundLink> webLinks(QStringView text)
{
    // Addresses end at white space or a character that cannot be part of one;
    // punctuation that closes a sentence is left out.
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s<>\"]+"));
    QList<FoundLink> found;
    auto it = pattern.globalMatch(text.toString());
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        qsizetype start = match.capturedStart();
        qsizetype length = match.capturedLength();
        QStringView candidate = text.mid(start, length);
        while (!candidate.isEmpty() && QStringView(u".,;:!?'").contains(candidate.back()))
            candidate.chop(1);
        if (candidate.endsWith(u')') && candidate.count(u'(') < candidate.count(u')'))
            candidate.chop(1);
        length = candidate.size();
        if (auto url = ReadingResource::website(candidate.toString()))
            found.append(FoundLink{start, length, *url});
    }
    return found;
}

// Returns the cached composition when composeKey finds one. Otherwise it builds one paragraph per
// block and caches it. The caller must pass a contentHash that identifies these blocks, because a
// hit ignores blocks entirely.
ComposedProsePtr composedProse(std::span<const Block> blocks, quint64 contentHash, double size,
                               const HeadingSize &headingSize, const StyleKey &styleKey,
                               const ResolvedColors &colors)
{
    const QString key = composeKey(contentHash, styleKey);
    if (auto hit = attributedCache().object(key))
        return *hit;

    auto prose = std::make_shared<ComposedProse>();
    prose->paragraphs.reserve(qsizetype(blocks.size()));
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        const Block *next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        // Only the font size follows the heading level. Rhythm spacing is computed from the base
        // size.
        const double fontSize = block.heading ? headingSize(*block.heading) : size;
        const QFont blockFont = fonts::native(styleKey.typeface, fontSize, FontWeight::regular);
        const QFont strongFont = fonts::native(styleKey.typeface, fontSize, FontWeight::semibold);
        const TranscriptRhythm rhythm(block, next, size);

        ComposedParagraph p;
        p.font = blockFont;
        p.lineSpacing = cachedLineSpacing(blockFont);
        p.spacingAfter = rhythm.after;
        // The first paragraph never gets space above it, even when it is a heading.
        p.spacingBefore = i >= 1 ? rhythm.before : 0;
        // Each nesting level indents 16 and a quote adds 14, so a quoted depth-2 item starts at
        // 46.
        double indent = 16.0 * block.depth + (block.quote ? 14.0 : 0.0);
        p.firstLineIndent = indent;
        const QColor textColor = block.quote ? colors.muted : colors.text;

        if (!block.prefix.isEmpty()) {
            const QString marker = block.prefix + u' ';
            p.text += marker;
            p.formats.append({0, int(marker.size()), charFormat(blockFont, colors.muted)});
            // Wrapped lines align after the marker. A marker whose advance is 17.3 moves
            // headIndent right by 18.
            indent += std::ceil(QFontMetricsF(blockFont).horizontalAdvance(marker));
        }
        p.headIndent = indent;

        for (const TextRun &run : block.text.runs()) {
            const bool code = run.intents.testFlag(InlineIntent::code);
            // Every run of a heading is semibold, whatever its intents.
            const bool strong = block.heading || run.intents.testFlag(InlineIntent::strong);
            QFont font;
            if (code) {
                // Inline code is set at 0.88 of the block's font size. It keeps bold and italic
                // through setBold and setItalic.
                font = fonts::monospace(fontSize * TranscriptRhythm::inlineCodeScale);
                font.setBold(strong);
            } else {
                font = strong ? strongFont : blockFont;
            }
            if (run.intents.testFlag(InlineIntent::emphasis))
                font.setItalic(true);
            QString piece = block.text.runText(run).toString();
            // U+2028 breaks the line without starting a new QTextDocument block, so the paragraph
            // keeps one margin and indent.
            piece.replace(u'\n', QChar::LineSeparator);

            QTextCharFormat format = charFormat(font, textColor);
            if (run.intents.testFlag(InlineIntent::strikethrough))
                format.setFontStrikeOut(true);
            if (code) {
                format.setBackground(colors.inlineCodeBg);
                format.setForeground(colors.inlineCodeFg);
            }
            const int start = int(p.text.size());
            // An explicit link wins over an image source. Only code without either can become a
            // file link.
            const QString link = !run.link.isEmpty() ? run.link : run.image;
            if (!link.isEmpty()) {
                setLink(format, link, colors);
            } else if (code) {
                if (auto file = fileLink(piece))
                    setLink(format, file->toString(QUrl::FullyEncoded), colors);
            }
            p.text += piece;
            // Plain text that contains "://" is split into ranges around the addresses webLinks
            // finds. The parts between addresses keep the run's format, and each address gets a
            // link format.
            if (!format.isAnchor() && !code && piece.contains(QStringLiteral("://"))) {
                qsizetype at = 0;
                for (const FoundLink &found : webLinks(piece)) {
                    if (found.start > at)
                        p.formats.append({start + int(at), int(found.start - at), format});
                    QTextCharFormat linked = format;
                    setLink(linked, found.url.toString(QUrl::FullyEncoded), colors);
                    p.formats.append({start + int(found.start), int(found.length), linked});
                    at = found.start + found.length;
                }
                if (at < piece.size())
                    p.formats.append({start + int(at), int(piece.size() - at), format});
                // Skipping the append below keeps the run from also being covered by one
                // whole-piece range.
                continue;
            }
            p.formats.append({start, int(piece.size()), format});
        }
        prose->paragraphs.append(std::move(p));
    }
    // Cost grows with text length, at a floor of 64.
    const qint64 cost = std::max<qint64>(64, 4 * prose->length());
    ComposedProsePtr result = std::move(prose);
    attributedCache().insert(key, result, cost);
    return result;
}

// Widths that are zero, negative, NaN or infinite return (0, minHeight) without touching the
// cache. minHeight is not in the key, so a cache hit returns the height computed with the
// minHeight of the first call for that key.
QSizeF measure(const ComposedProse &prose, quint64 contentHash, const StyleKey &styleKey, double maxWidth,
               double minHeight)
{
    // The negated comparison also catches NaN, for which maxWidth > 0 is false.
    if (!(maxWidth > 0) || !std::isfinite(maxWidth))
        return QSizeF(0, minHeight);
    const QString key = measureKey(contentHash, styleKey, maxWidth);
    if (auto hit = sizeCache().object(key))
        return *hit;
    QTextDocument document;
    prose.fill(document);
    document.setTextWidth(maxWidth);
    const QSizeF laidOut = document.documentLayout()->documentSize();
    // The +2 on width and height rounds up past sub-pixel layout. With hugging, text whose ideal
    // width is 180.3 at a maxWidth of 400 measures 183 wide.
    const double ideal = std::ceil(document.idealWidth()) + 2;
    const double width = styleKey.hugging && ideal < maxWidth ? ideal : maxWidth;
    const double height = std::max(minHeight, std::ceil(laidOut.height()) + 2);
    const QSizeF size(width, height);
    sizeCache().insert(key, size);
    return size;
}

// These counts read whichever store g_store currently gives.
qsizetype composedCount()
{
    return attributedCache().count();
}
qsizetype measuredCount()
{
    return sizeCache().count();
}
qint64 composedCost()
{
    return attributedCache().totalCost();
}

// Constructs its FreshInstance from g_store, the same instance that attributedCache and sizeCache
// read.
Scope::Scope() : m_store(g_store) {}

Scope::~Scope() = default;
} // namespace TextLayoutCache
