/*
 * Shows one code block as a rounded card, with a tool bar on top built from the language, source
 * and plain text, and a NativeReadingText holding the code below it. setBlock rebuilds the tool
 * bar only when its language, source or plain text changed. Otherwise it passes the new actions to
 * the existing bar. It always hands the code to the reading view. The card's height follows its
 * width through the layout.
 */
#include "timeline/ConversationCodeBlockView.h"

#include "text/Localization.h"
#include "timeline/core/TimelineBlockRules.h"
#include "transcript/NativeReadingText.h"
#include "transcript/TranscriptProse.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ConversationCodeBlockView::ConversationCodeBlockView(TranscriptMarkdown::Block block, QString language, double size,
                                         quint64 contentHash, ReaderActions actions, QWidget *parent)
    : KitWidget(parent), m_block(std::move(block)), m_language(std::move(language)), m_size(size),
      m_contentHash(contentHash), m_actions(std::move(actions)), m_code(new NativeReadingText(this))
{
    setObjectName(QStringLiteral("codeBlock"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width makes the layout ask heightForWidth, so the row's height is computed for
    // the width it is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 14);
    column->setSpacing(6);
    m_code->setObjectName(QStringLiteral("codeText"));
    m_code->setAccessibleName(L("代码"));
    column->addWidget(m_code);
    // The tool bar is made after the code view but inserted at index 0, so it sits above the code.
    rebuildToolBar();
    m_code->setCode(m_block.codeText(), m_contentHash, TimelineBlockRules::codeSize(m_size), m_actions);
}

void ConversationCodeBlockView::setBlock(TranscriptMarkdown::Block block, QString language, double size,
                                   quint64 contentHash, ReaderActions actions)
{
    const bool toolsChanged =
        language != m_language || block.source != m_block.source || block.plain() != m_block.plain();
    m_block = std::move(block);
    m_language = std::move(language);
    m_size = size;
    m_contentHash = contentHash;
    m_actions = std::move(actions);
    if (toolsChanged)
        rebuildToolBar();
    else
        m_tools->setActions(m_actions);
    // The code view recomposes only when its hash or size changed.
    m_code->setCode(m_block.codeText(), m_contentHash, TimelineBlockRules::codeSize(m_size), m_actions);
    updateGeometry();
}

void ConversationCodeBlockView::rebuildToolBar()
{
    // Deleting the old bar also takes it out of the layout. On the first call m_tools is null and
    // the delete does nothing.
    delete m_tools;
    // An empty language is passed as no language at all.
    m_tools = new BlockToolBar(m_language.isEmpty() ? std::nullopt : std::optional<QString>(m_language),
                               m_block.source, m_block.plain(), std::nullopt, QStringLiteral("code"), this);
    m_tools->setActions(m_actions);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_tools);
}

int ConversationCodeBlockView::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

void ConversationCodeBlockView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Corner radius 12; the layout's 14/8/14/14 margins keep the code inside the rounded fill.
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, color(&Ink::surface));
}
