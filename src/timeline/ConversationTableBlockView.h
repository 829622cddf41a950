#pragma once

#include "transcript/core/ReaderActions.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/Look.h"

class BlockToolBar;
class QScrollArea;

// A table of a reply as a row of its own: copy (tab-separated), a menu with
// expanded reading and CSV export, and the grid, which scrolls sideways when
// it is wider than the row and fades out at the trailing edge.
class ConversationTableBlockView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationTableBlockView)
public:
    ConversationTableBlockView(TranscriptMarkdown::Block block, double baseSize, ReaderActions actions,
                         QWidget *parent = nullptr);

    void setBlock(TranscriptMarkdown::Block block, double baseSize, ReaderActions actions);
    QScrollArea *scrollArea() const { return m_scroll; }
    BlockToolBar *toolBar() const { return m_tools; }

    bool hasHeightForWidth() const override { return false; }

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeFade();

    TranscriptMarkdown::Block m_block;
    double m_baseSize;
    ReaderActions m_actions;
    BlockToolBar *m_tools = nullptr;
    QScrollArea *m_scroll;
    QWidget *m_fade;
};
