#pragma once

#include "conversation/core/ConversationBottomBarRules.h"
#include "ui-kit/Look.h"

#include <QPointer>
#include <functional>

class QLabel;
class QVBoxLayout;
class KitButton;

// The foot of a conversation: the composer area the screen hands in, or a
// one-line notice for a conversation that cannot take messages here
// (archived, recently deleted, open in the desktop application), or the row
// that continues an archived desktop conversation.
class ConversationBottomBar final : public KitWidget
{
    Q_OBJECT
public:
    explicit ConversationBottomBar(std::function<void()> onReopen, QWidget *parent = nullptr);

    void setContent(bottombar::Content content, const Conversation &session);
    bottombar::Content content() const { return m_content; }
    // The composer area; the bar takes ownership and shows it while the
    // content is the composer.
    void setComposer(QWidget *composer);
    QWidget *composer() const { return m_composer; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(QWidget *page);
    bottombar::Content m_content = bottombar::Content::composer;
    Conversation m_session;
    std::function<void()> m_onReopen;
    QVBoxLayout *m_stack;
    QWidget *m_notice;
    QLabel *m_noticeSymbol;
    QLabel *m_noticeText;
    QWidget *m_reopen;
    QLabel *m_reopenSymbol;
    QLabel *m_reopenText;
    KitButton *m_reopenButton;
    QWidget *m_composerHolder;
    QPointer<QWidget> m_composer;
};
