#pragma once

#include "transcript/core/ReaderActions.h"
#include "ui-kit/Look.h"

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class ReadingActionButton;

// The thin line under a reply: copy and quote of the whole reply, then, on
// the last reply of a round, how long the round took. Dimmed until the
// pointer is over it; its context menu is the message's.
class ConversationAssistantFooterView final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationAssistantFooterView)
public:
    static constexpr double restingOpacity = 0.55;

    ConversationAssistantFooterView(QString turnID, QString content, std::optional<QString> footnote,
                              ReaderActions actions, QWidget *parent = nullptr);

    void setFooter(QString turnID, QString content, std::optional<QString> footnote, ReaderActions actions);
    bool hovered() const { return m_hovered; }
    double opacity() const;
    QMenu *contextMenu();

protected:
    void refresh() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_turnID;
    QString m_content;
    std::optional<QString> m_footnote;
    ReaderActions m_actions;
    bool m_hovered = false;
    ReadingActionButton *m_copy;
    ReadingActionButton *m_quote;
    QLabel *m_note;
    QGraphicsOpacityEffect *m_opacity;
};
