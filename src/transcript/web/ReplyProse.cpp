/*
 * Wraps one MarkdownSurface and keeps it in step with the look. refresh builds the colour map,
 * font size and typeface from Look and passes them to update. It runs at construction, whenever
 * the look changes, and whenever the stored font scale changes. Until the page reports a height,
 * the surface gets a starting height from the cache or from the line-count estimate.
 */
#include "transcript/web/ReplyProse.h"

#include "platform/Defaults.h"
#include "transcript/TranscriptProse.h"
#include "transcript/web/MarkdownHeightCache.h"
#include "transcript/web/MarkdownSurface.h"
#include "ui-kit/Look.h"

#include <QVBoxLayout>
#include <cmath>

ReplyProse::ReplyProse(const QString &content, const TextRole &role, ReaderActions actions, QWidget *parent)
    : QWidget(parent), m_content(content), m_role(role)
{
    setObjectName(QStringLiteral("replyProse"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_surface = new MarkdownSurface(std::move(actions), this);
    layout->addWidget(m_surface);
    connect(&Look::shared(), &Look::changed, this, &ReplyProse::refresh);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == transcriptprose::fontScaleKey)
            refresh();
    });
    refresh();
}

double ReplyProse::fontSize() const
{
    const Look &look = Look::shared();
    // The role's size plus the step for the chosen font size, times the text scale and the stored
    // reading scale, is kept at 11 or above: a result of 8 becomes 11.
    return std::max((m_role.size() + readingsize::delta(look.fontSize())) * look.textScale() *
                        transcriptprose::storedScale(),
                    11.0);
}

double ReplyProse::shownHeight() const
{
    // A measured height comes first, then a cached one for the same text, size and typeface, and
    // the estimate only when neither exists.
    if (m_surface->contentHeight() > 0)
        return m_surface->contentHeight();
    if (auto cached = MarkdownHeightCache::height(
            MarkdownHeightCache::key(m_content, fontSize(), Look::shared().typeface())))
        return *cached;
    return replyprose::estimatedHeight(m_content, fontSize());
}

void ReplyProse::refresh()
{
    const Look &look = Look::shared();
    const bool dark = look.dark();
    const Ink &ink = look.ink();
    const QMap<QString, QString> colors{
        {QStringLiteral("text"), replyprose::cssColor(ink.text.resolve(dark))},
        {QStringLiteral("muted"), replyprose::cssColor(ink.muted.resolve(dark))},
        {QStringLiteral("paper"), replyprose::cssColor(ink.paper.resolve(dark))},
        {QStringLiteral("line"), replyprose::cssColor(ink.line.resolve(dark))},
        {QStringLiteral("surface"), replyprose::cssColor(ink.surface.resolve(dark))},
        {QStringLiteral("accent"), replyprose::cssColor(ink.accent.resolve(dark))}};
    // The starting height is set only before the first measurement; after that, the page's
    // reported height stays.
    if (m_surface->contentHeight() <= 0)
        m_surface->setFixedHeight(int(std::ceil(shownHeight())));
    m_surface->update(m_content, fontSize(), dark, colors, look.typeface());
}
