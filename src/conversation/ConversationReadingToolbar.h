#pragma once

#include "ui-kit/Look.h"

#include <QList>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

// The bar above a conversation's timeline: the project and the conversation
// title, the rounds menu that jumps to a round, the focus switch and the
// reading text size. It draws what the screen hands it; the text-size menu
// writes the reading preferences itself ("app.fontSize",
// "reading.fontScale"), which every open conversation follows.
class ConversationReadingToolbar final : public KitWidget
{
    Q_OBJECT
public:
    struct Round
    {
        QString id;
        int number = 0;
        QString title;
        bool operator==(const Round &) const = default;
    };
    struct State
    {
        QString project;
        QString title;
        QString copyText; // what "复制工作目录" copies
        QList<Round> rounds;
        bool focusMode = false;
        bool operator==(const State &) const = default;
    };
    struct Actions
    {
        std::function<void(const QString &)> chooseRound;
        std::function<void()> toggleFocus;
    };

    explicit ConversationReadingToolbar(Actions actions, QWidget *parent = nullptr);
    void setState(State state);
    const State &state() const { return m_state; }

    // The menus as they open (tests and keyboard use).
    QMenu *roundsMenu() const { return m_roundsMenu; }
    QMenu *textSizeMenu() const { return m_sizeMenu; }
    void copyWorkingFolder() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildRounds();
    void rebuildSizes();
    void storeScale(double scale);

    Actions m_actions;
    State m_state;
    QWidget *m_titles;
    QLabel *m_project;
    QLabel *m_slash;
    QLabel *m_title;
    QToolButton *m_rounds;
    QMenu *m_roundsMenu;
    QToolButton *m_focus;
    QToolButton *m_size;
    QMenu *m_sizeMenu;
};
