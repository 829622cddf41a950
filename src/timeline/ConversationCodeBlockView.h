#pragma once

#include "transcript/core/ReaderActions.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/Look.h"

class BlockToolBar;
class NativeReadingText;

// A fenced code block of a reply as a row of its own: a card with the
// language, a copy button and a menu with expanded reading over the code.
class ConversationCodeBlockView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationCodeBlockView)
public:
    ConversationCodeBlockView(TranscriptMarkdown::Block block, QString language, double size, quint64 contentHash,
                        ReaderActions actions, QWidget *parent = nullptr);

    void setBlock(TranscriptMarkdown::Block block, QString language, double size, quint64 contentHash,
                  ReaderActions actions);
    NativeReadingText *code() const { return m_code; }
    BlockToolBar *toolBar() const { return m_tools; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildToolBar();

    TranscriptMarkdown::Block m_block;
    QString m_language;
    double m_size;
    quint64 m_contentHash;
    ReaderActions m_actions;
    BlockToolBar *m_tools = nullptr;
    NativeReadingText *m_code;
};
