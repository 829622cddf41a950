#pragma once

#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;
class Workspace;

// Moves the workspace to another saved host once the user confirms it over
// `content`: "切换连接？" names the host; while it connects the content takes
// no input under a "连接中" sign; a failure is shown in "连接未成功" and
// handed to `error`. Owned by `content`.
class SavedConnectionSwitch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavedConnectionSwitch)
public:
    enum class State
    {
        idle,
        asking,
        connecting,
        failed
    };

    struct Callbacks
    {
        // The caller's error text: set on a failure, cleared on success.
        std::function<void(std::optional<QString>)> error;
        std::function<void()> onSwitch;
    };

    SavedConnectionSwitch(Workspace &workspace, QWidget *content, Callbacks callbacks);
    ~SavedConnectionSwitch() override;

    // Asks to move to `host` (the caller's proposed connection).
    void propose(const SavedHost &host);
    State state() const;
    const std::optional<SavedHost> &proposed() const { return m_proposed; }
    const std::optional<SavedHost> &connecting() const { return m_connecting; }
    const std::optional<QString> &failure() const { return m_failure; }
    // The open alert (confirmation or failure), null when none.
    KitSheet *alert() const { return m_alert; }
    QWidget *overlay() const { return m_overlay; }

signals:
    void stateChanged();

private:
    void confirm(const SavedHost &host);
    void showFailure(const QString &text);
    void showAlert(KitSheet *sheet);
    void placeOverlay();
    static QCoro::Task<> run(QPointer<SavedConnectionSwitch> self, SavedHost host, quint64 generation);
    bool eventFilter(QObject *watched, QEvent *event) override;

    Workspace &m_workspace;
    QPointer<QWidget> m_content;
    Callbacks m_callbacks;
    std::optional<SavedHost> m_proposed;
    std::optional<SavedHost> m_connecting;
    std::optional<QString> m_failure;
    QPointer<KitSheet> m_alert;
    QWidget *m_overlay = nullptr;
    quint64 m_generation = 0;
};
