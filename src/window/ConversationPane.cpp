/*
 * Builds the middle column for one conversation. A header with title, project, time and an
 * inspector toggle sits above either the window's conversation screen or a selectable preview of
 * the conversation's record. The window is reached only through the ConversationPaneWindow
 * callbacks, so the toggle changes the window's inspector state and holds none of its own. refresh
 * re-reads the record and that state and restyles fonts and colours. It runs once at construction
 * and again on every Look change.
 */
#include "window/ConversationPane.h"

#include "ui-kit/Look.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

ConversationPane::ConversationPane(Conversation session, ConversationPaneWindow window)
    : QWidget(nullptr), m_window(std::move(window)), m_session(std::move(session))
{
    setObjectName(QStringLiteral("desktopChatPane-") + m_session.id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(24, 14, 14, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new PlainLabel(m_header);
    m_title->setObjectName(QStringLiteral("chatPaneTitle"));
    m_detail = new PlainLabel(m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_detail);
    header->addLayout(titles, 1);
    m_toggle = new QToolButton(m_header);
    m_toggle->setObjectName(QStringLiteral("inspectorToggle"));
    m_toggle->setAccessibleName(L("运行详情"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCheckable(true);
    connect(m_toggle, &QToolButton::clicked, this,
            [this] { m_window.setShowInspector(!m_window.showInspector()); });
    header->addWidget(m_toggle, 0, Qt::AlignTop);
    layout->addWidget(m_header);

    // The body is chosen only here. A pane built while the conversation is still starting never
    // asks for a screen, and it keeps the preview even after the start completes.
    if (!m_session.startingRequestID())
        m_body = m_window.conversation(m_session);
    if (m_body) {
        layout->addWidget(m_body, 1);
    } else {
        // The conversation's own record, until the conversation screen is there.
        m_preview = new PlainLabel(this);
        m_preview->setObjectName(QStringLiteral("chatPanePreview"));
        m_preview->setWordWrap(true);
        m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(24, 18, 24, 18);
        holder->addWidget(m_preview);
        holder->addStretch(1);
        layout->addLayout(holder, 1);
    }
    connect(&Look::shared(), &Look::changed, this, &ConversationPane::refresh);
    refresh();
}

void ConversationPane::refresh()
{
    // An empty title falls back to a localized placeholder.
    m_title->setText(m_session.title.isEmpty() ? L("新对话") : m_session.title);
    m_title->setFont(fonts::styledFont(17, FontWeight::semibold));
    paint::setTextColor(m_title, ink(&Ink::text));
    QString detail = m_session.projectDisplayName();
    const QString time = shortTime(m_session.updatedAt);
    // The separator and time are added only when shortTime returns text, so a record without a
    // usable time shows the project name alone.
    if (!time.isEmpty())
        detail += QStringLiteral(" · ") + time;
    m_detail->setText(detail);
    m_detail->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    paint::setTextColor(m_detail, ink(&Ink::muted));
    // The toolbar item exists for a real conversation when a run inspector can show.
    const bool toggle = !m_session.startingRequestID() && m_window.inspectorAvailable();
    m_toggle->setVisible(toggle);
    m_toggle->setChecked(m_window.showInspector());
    setPlainToolTip(m_toggle, m_window.showInspector() ? L("收起运行详情") : L("显示运行详情"));
    m_toggle->setIcon(Symbols::icon(QStringLiteral("sidebar.right"), ink(&Ink::muted), 16));
    // m_preview exists only when no conversation screen was given, so the preview text is restyled
    // only in that case.
    if (m_preview) {
        m_preview->setText(m_session.startingRequestID() ? L("正在开始对话…") : m_session.preview);
        m_preview->setFont(fonts::textRoleFont(TextRole::Kind::body));
        paint::setTextColor(m_preview, ink(&Ink::text, 0.84));
    }
    update();
}

void ConversationPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::page));
    // A one-pixel line at the header's bottom edge separates it from the body. It is painted on
    // the pane itself, beneath the child widgets.
    painter.fillRect(QRectF(0, m_header->geometry().bottom(), width(), 1), ink(&Ink::border, 0.6));
}
