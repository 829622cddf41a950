/*
 * Builds a bottom bar with three stacked pages (a centred notice line, a reopen row with a button,
 * and a holder for a composer widget handed in later) and shows one of them at a time. setContent
 * stores the content kind and the conversation. When either has changed, it calls refresh, which
 * fills the chosen page's symbol and text from the bottombar rules and switches pages through
 * showPage. The reopen button runs the callback given to the constructor. paintEvent paints a
 * background and a top line for every content except the composer.
 */
#include "conversation/ConversationBottomBar.h"

#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using bottombar::Content;

ConversationBottomBar::ConversationBottomBar(std::function<void()> onReopen, QWidget *parent)
    : KitWidget(parent), m_onReopen(std::move(onReopen))
{
    setObjectName(QStringLiteral("conversationBottomBar"));
    // One page shows at a time; hidden pages take no room, so a notice is
    // as tall as its line and not as the composer.
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);

    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("conversationNotice"));
    auto *notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(12, 12, 12, 12);
    notice->setSpacing(6);
    m_noticeSymbol = new PlainLabel(m_notice);
    m_noticeText = new PlainLabel(m_notice);
    m_noticeText->setObjectName(QStringLiteral("conversationNoticeText"));
    m_noticeText->setWordWrap(true);
    // Stretches on both sides keep the symbol and the text centred as one group, and the text
    // wraps within the width left between them.
    notice->addStretch(1);
    notice->addWidget(m_noticeSymbol);
    notice->addWidget(m_noticeText);
    notice->addStretch(1);
    m_stack->addWidget(m_notice);

    m_reopen = new QWidget(this);
    m_reopen->setObjectName(QStringLiteral("conversationReopenRow"));
    auto *reopen = new QHBoxLayout(m_reopen);
    reopen->setContentsMargins(12, 10, 12, 10);
    reopen->setSpacing(8);
    m_reopenSymbol = new PlainLabel(m_reopen);
    m_reopenText = new PlainLabel(m_reopen);
    m_reopenText->setWordWrap(true);
    m_reopenButton = new KitButton(L("Reopen 并继续"), ButtonRole::primary, true, false, m_reopen);
    m_reopenButton->setObjectName(QStringLiteral("reopen-desktop-session"));
    m_reopenButton->setAccessibleName(L("Reopen 并继续"));
    // The callback is checked before it is called, so an empty std::function makes the button do
    // nothing instead of throwing std::bad_function_call.
    connect(m_reopenButton, &QAbstractButton::clicked, this, [this] {
        if (m_onReopen)
            m_onReopen();
    });
    reopen->addWidget(m_reopenSymbol);
    // Stretch factor 1 gives the text all spare width, which pushes the button to the right edge.
    reopen->addWidget(m_reopenText, 1);
    reopen->addSpacing(4);
    reopen->addWidget(m_reopenButton);
    m_stack->addWidget(m_reopen);

    m_composerHolder = new QWidget(this);
    m_composerHolder->setObjectName(QStringLiteral("conversationComposerHolder"));
    auto *holder = new QVBoxLayout(m_composerHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_composerHolder);
    // The composer page is shown first, matching the initial composer value of m_content; refresh
    // then fills the pages for that content.
    showPage(m_composerHolder);
    refresh();
}

void ConversationBottomBar::showPage(QWidget *page)
{
    // Hides every page but the given one; a pointer that is none of the three hides them all.
    for (QWidget *each : {m_notice, m_reopen, m_composerHolder})
        each->setVisible(each == page);
}

void ConversationBottomBar::setContent(Content content, const Conversation &session)
{
    // Unchanged input returns at once, so an owner that redraws often with the same values does
    // not rebuild pixmaps and texts each time.
    if (content == m_content && session == m_session)
        return;
    m_content = content;
    m_session = session;
    refresh();
}

void ConversationBottomBar::setComposer(QWidget *composer)
{
    if (composer == m_composer)
        return;
    // The previous composer is deleted here. m_composer is a QPointer, so if that widget was
    // already destroyed elsewhere it reads as null and the delete does nothing.
    delete m_composer;
    m_composer = composer;
    // A null composer leaves the holder empty; the holder page is still what composer content
    // shows.
    if (composer)
        m_composerHolder->layout()->addWidget(composer);
}

void ConversationBottomBar::refresh()
{
    const QColor muted = color(&Ink::muted);
    const QFont callout = fonts::styledFont(TextStyle::callout);
    // Symbol and text are computed on every refresh, even for composer content, which does not use
    // them.
    const QString symbol = bottombar::noticeSymbol(m_content);
    const QString text = bottombar::noticeText(m_content, m_session);
    switch (m_content) {
    case Content::composer:
        showPage(m_composerHolder);
        break;
    case Content::reopen:
        // Rendered at the widget's device pixel ratio so the symbol stays sharp on high-density
        // screens; the reopen symbol is 16 and the notice symbol 15.
        m_reopenSymbol->setPixmap(Symbols::pixmap(symbol, muted, 16, devicePixelRatioF()));
        m_reopenText->setText(text);
        m_reopenText->setFont(callout);
        // Caps the wrapped text at two lines plus two pixels. For example, with a line spacing of
        // 17 the label may grow to 17 * 2 + 2 = 36 pixels, and longer text is clipped instead of
        // making the row taller.
        m_reopenText->setMaximumHeight(QFontMetrics(callout).lineSpacing() * 2 + 2);
        paint::setTextColor(m_reopenText, muted);
        m_reopenButton->setText(L("Reopen 并继续"));
        showPage(m_reopen);
        break;
    case Content::archiveNotice:
    case Content::desktopNotice:
        m_noticeSymbol->setPixmap(Symbols::pixmap(symbol, muted, 15, devicePixelRatioF()));
        m_noticeText->setText(text);
        m_noticeText->setFont(callout);
        // The accessible name repeats the text so assistive tools announce the whole notice as one
        // element.
        m_notice->setAccessibleName(text);
        paint::setTextColor(m_noticeText, muted);
        showPage(m_notice);
        break;
    }
    // A repaint is needed because paintEvent depends on m_content.
    update();
}

void ConversationBottomBar::paintEvent(QPaintEvent *)
{
    // In composer mode nothing is painted here, so the composer draws its own background.
    if (m_content == Content::composer)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), color(&Ink::paper));
    // A one-pixel line across the top separates the notice or the reopen row from the conversation
    // above it.
    painter.fillRect(QRectF(0, 0, width(), 1), color(&Ink::line));
}
