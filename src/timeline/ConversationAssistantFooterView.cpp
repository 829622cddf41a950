/*
 * Builds the strip under a reply: copy and quote buttons and an optional plain-text footnote,
 * dimmed to a resting opacity until hovered. The constructor lays out the row and then calls
 * refresh(), which re-reads the translated titles, the footnote and the colours. setFooter swaps
 * in new values and refreshes the same widgets instead of rebuilding them. Hover changes the
 * opacity effect through setHovered, and a new context menu is built on each request.
 */
#include "timeline/ConversationAssistantFooterView.h"

#include "text/Localization.h"
#include "timeline/ConversationMessageContextMenu.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

ConversationAssistantFooterView::ConversationAssistantFooterView(QString turnID, QString content,
                                                     std::optional<QString> footnote, ReaderActions actions,
                                                     QWidget *parent)
    : KitWidget(parent), m_turnID(std::move(turnID)), m_content(std::move(content)),
      m_footnote(std::move(footnote)), m_actions(std::move(actions)), m_note(new PlainLabel(this)),
      m_opacity(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("assistantFooter"));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The lambdas read m_content and m_actions at click time, so values passed later through
    // setFooter take effect without reconnecting.
    m_copy = new ReadingActionButton(
        L("复制"), QStringLiteral("doc.on.doc"), [this] { copyToClipboard(m_content, true); }, this);
    m_quote = new ReadingActionButton(
        L("引用追问"), QStringLiteral("quote.bubble"),
        [this] {
            // The quote action may be unset; then a click does nothing.
            if (m_actions.quote)
                m_actions.quote(m_content);
        },
        this);
    row->addWidget(m_copy);
    row->addWidget(m_quote);
    m_note->setObjectName(QStringLiteral("roundDuration"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setContentsMargins(4, 0, 0, 0);
    row->addWidget(m_note);
    row->addStretch(1);

    // Each right-click builds a new menu, and WA_DeleteOnClose deletes it when it closes, so menus
    // do not accumulate as children.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = contextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(position));
    });
    // The effect starts at restingOpacity (0.55); setHovered raises it to 1.0 while the pointer is
    // over the strip.
    m_opacity->setOpacity(restingOpacity);
    setGraphicsEffect(m_opacity);
    refresh();
}

void ConversationAssistantFooterView::setFooter(QString turnID, QString content, std::optional<QString> footnote,
                                          ReaderActions actions)
{
    m_turnID = std::move(turnID);
    m_content = std::move(content);
    m_footnote = std::move(footnote);
    m_actions = std::move(actions);
    refresh();
}

double ConversationAssistantFooterView::opacity() const
{
    return m_opacity->opacity();
}

QMenu *ConversationAssistantFooterView::contextMenu()
{
    return ConversationMessageContextMenu::create(m_turnID, m_content, m_actions, this);
}

void ConversationAssistantFooterView::setHovered(bool hovered)
{
    m_hovered = hovered;
    m_opacity->setOpacity(hovered ? 1.0 : restingOpacity);
}

void ConversationAssistantFooterView::enterEvent(QEnterEvent *event)
{
    KitWidget::enterEvent(event);
    setHovered(true);
}

void ConversationAssistantFooterView::leaveEvent(QEvent *event)
{
    KitWidget::leaveEvent(event);
    setHovered(false);
}

void ConversationAssistantFooterView::refresh()
{
    // The titles are set here as well as in the constructor, so a refresh after a language change
    // shows them in the new language.
    m_copy->setTitle(L("复制"));
    m_quote->setTitle(L("引用追问"));
    // With no footnote the label is hidden and its text and accessible name are cleared.
    m_note->setVisible(m_footnote.has_value());
    m_note->setText(m_footnote.value_or(QString()));
    m_note->setAccessibleName(m_footnote.value_or(QString()));
    m_note->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    QPalette palette = m_note->palette();
    palette.setColor(QPalette::WindowText, color(&Ink::muted));
    m_note->setPalette(palette);
    updateGeometry();
}
