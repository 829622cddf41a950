#pragma once

#include "transcript/ReadingBrowser.h"
#include "ui-kit/Typography.h"

#include <QWidget>

class MarkdownSurface;

// A reply shown through the web reader surface: its size from the role, the
// size step and the reading zoom; the palette's colours; a starting height
// from the height cache or a line-count estimate until the page measures.
class ReplyProse final : public QWidget
{
    Q_OBJECT
public:
    ReplyProse(const QString &content, const TextRole &role = TextRole::of(TextRole::Kind::reply),
               ReaderActions actions = desktopReaderActions(), QWidget *parent = nullptr);
    MarkdownSurface *surface() const { return m_surface; }
    double fontSize() const;
    // The height to show now.
    double shownHeight() const;

private:
    void refresh();
    QString m_content;
    TextRole m_role;
    MarkdownSurface *m_surface;
};
