#pragma once

#include "focus/FocusWidgets.h"
#include "model/FocusInbox.h"
#include "ui-kit/Look.h"

class QLabel;
class QVBoxLayout;

// Above the list and the board: the one-time hint and the count of
// scheduled tasks the host paused on its own.
class FocusHeader final : public KitWidget
{
    Q_OBJECT
public:
    FocusHeader(FocusEnvironment environment, bool board, QWidget *parent = nullptr);
    int paused() const { return m_paused->paused(); }

protected:
    void refresh() override;

private:
    void rebuild();
    FocusEnvironment m_env;
    bool m_board;
    PausedAutomations *m_paused;
    QVBoxLayout *m_layout;
    std::optional<QString> m_countedHost;
};

// The host's warnings, each message once.
class FocusWarnings final : public KitWidget
{
    Q_OBJECT
public:
    explicit FocusWarnings(QWidget *parent = nullptr);
    void setWarnings(const QList<FocusInbox::Warning> &warnings);

private:
    QVBoxLayout *m_layout;
    QStringList m_shown;
};
