#pragma once

#include "model/Transcript.h"
#include "transcript/core/ReaderActions.h"
#include "ui-kit/Look.h"

#include <QList>
#include <functional>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;

// The baton banner: placed in the timeline before a user turn where the
// conversation went from one agent to another, naming both, with the brief
// that went along behind a toggle.
class HandoffBanner final : public KitWidget
{
    Q_OBJECT
public:
    explicit HandoffBanner(Transcript::Turn::HandoffBanner banner, QWidget *parent = nullptr);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitBrief();

    Transcript::Turn::HandoffBanner m_banner;
    bool m_expanded = false;
    QLabel *m_symbol;
    QLabel *m_title;
    QToolButton *m_toggle;
    QWidget *m_divider;
    QPlainTextEdit *m_brief;
};

// The slim bar above the composer while a conversation is in chain mode or
// was handed on: where it came from and a menu to hand it on again. It
// closes itself after `handoffchain::shownForMs` (restarted when the chain's
// key changes); a timer that ran out calls `close` as the button does.
class HandoffChainBar final : public KitWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &accountId)> handoff;
        std::function<void()> options;
        std::function<void()> close;
    };
    HandoffChainBar(Transcript::HandoffChain chain, QList<HandoffTarget> targets, Actions actions,
                  QWidget *parent = nullptr);

    void setChain(Transcript::HandoffChain chain, QList<HandoffTarget> targets);
    // The entries of the hand-on menu as shown, for tests.
    QMenu *menu() const { return m_menu; }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildMenu();
    void restartTimer();

    Transcript::HandoffChain m_chain;
    QList<HandoffTarget> m_targets;
    Actions m_actions;
    QString m_timerKey;
    QLabel *m_symbol;
    QLabel *m_trail;
    QToolButton *m_handoff;
    QMenu *m_menu;
    QToolButton *m_close;
    QTimer *m_timer;
};
