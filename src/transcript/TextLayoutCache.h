#pragma once

#include "platform/SharedInstance.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/Typography.h"

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <span>

class QTextDocument;

// The space around one block of prose.
struct TranscriptRhythm
{
    static constexpr double lineHeight = 1.5;       // line height as a multiple of the point size
    static constexpr double inlineCodeScale = 0.88; // inline code relative to its text

    double after = 0;
    double before = 0;

    // The spacing around `block` when `next` follows it (null for the last
    // block), for base size `size`.
    TranscriptRhythm(const TranscriptMarkdown::Block &block, const TranscriptMarkdown::Block *next,
                     double size);
};

// One paragraph of composed prose: its characters (line breaks inside it as
// U+2028), the character formats over them, and the paragraph's geometry.
struct ComposedParagraph
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QFont font; // the block font
    double firstLineIndent = 0;
    double headIndent = 0;
    double spacingBefore = 0;
    double spacingAfter = 0;
    double lineSpacing = 0; // extra space between lines
};

// The styled text of one prose section, immutable and shared between views.
struct ComposedProse
{
    QList<ComposedParagraph> paragraphs;
    // Length in UTF-16 units, paragraph breaks counted as one.
    qsizetype length() const;
    QString plainText() const;
    // Fills an empty document with the paragraphs and their formats.
    void fill(QTextDocument &document) const;
};
using ComposedProsePtr = std::shared_ptr<const ComposedProse>;

// Composes prose sections into styled text and measures it, both cached
// process-wide by content hash and style, so a section is composed once and
// measured once per width however often it is drawn. Any thread.
namespace TextLayoutCache {

struct ResolvedColors
{
    QColor text, muted, inlineCodeBg, inlineCodeFg, linkUnderline;
    quint64 fingerprint = 0;

    ResolvedColors(QColor text, QColor muted, QColor inlineCodeBg, QColor inlineCodeFg, QColor linkUnderline);
};

struct StyleKey
{
    int sizeTenths = 0;
    int headingBaseTenths = 0;
    bool dark = false;
    quint64 inkFingerprint = 0;
    ReadingTypeface typeface = ReadingTypeface::system;
    bool hugging = false;
    bool monospace = false;

    StyleKey() = default;
    StyleKey(double size, double fontSizeDelta, bool dark, quint64 inkFingerprint, ReadingTypeface typeface,
             bool hugging, bool monospace);
    bool operator==(const StyleKey &) const = default;
};

using HeadingSize = std::function<double(int level)>;

ComposedProsePtr composedProse(std::span<const TranscriptMarkdown::Block> blocks, quint64 contentHash,
                               double size, const HeadingSize &headingSize, const StyleKey &styleKey,
                               const ResolvedColors &colors);
// The size of composed text at a width; the caller passes the text that
// belongs to the content hash and style key.
QSizeF measure(const ComposedProse &prose, quint64 contentHash, const StyleKey &styleKey, double maxWidth,
               double minHeight);
// The extra line spacing that makes lines of `font` 1.5 times its size tall.
double cachedLineSpacing(const QFont &font);
inline quint64 fingerprint(std::span<const TranscriptMarkdown::Block> blocks)
{
    return proseFingerprint(blocks);
}

// Cache keys, as the caches use them.
QString composeKey(quint64 contentHash, const StyleKey &key);
QString measureKey(quint64 contentHash, const StyleKey &key, double maxWidth);

// A "razedufile:" link for inline code that names a path, if it does.
std::optional<QUrl> fileLink(const QString &code);
// The web addresses (http or https with a host) found in a text, with their
// ranges.
struct FoundLink
{
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl url;
};
QList<FoundLink> webLinks(QStringView text);

// Entries of the two caches, for tests.
qsizetype composedCount();
qsizetype measuredCount();
qint64 composedCost();

struct Store;
// Makes two empty caches the ones compose() and measure() use for as long as
// it lives, and puts back the ones before when it ends: what runs in the
// scope starts cold and leaves the process's caches as they were. Make and
// end it while no other thread composes or measures.
class Scope final
{
public:
    Scope();
    ~Scope();

private:
    FreshInstance<Store> m_store;
};
} // namespace TextLayoutCache

// Rounds halves away from zero.
inline int roundAway(double value)
{
    return int(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}
