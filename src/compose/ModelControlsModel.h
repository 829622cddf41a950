#pragma once

#include "compose/core/ModelControlsRules.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class CancelToken;
class ComposerMemory;
class ModelListMemory;
class RelayTransport;

// The state behind the model controls of one composer: it loads the host's
// model list for the account (three attempts, after 0, 2 and 5 seconds),
// reconciles the remembered choice with it, raises the gone-model alert once
// per list key and the engine's one-time mode notice, and stores what the
// user chooses for the workspace's host and account. Main thread only.
class ModelControlsModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelControlsModel)
public:
    // What the controls read of the workspace beyond its composer memory and
    // what they write back: the selected host and account decide whose
    // profile a choice lands on, the host's information which modes exist.
    struct Operations
    {
        std::function<std::optional<SavedHost>()> selectedHost;
        std::function<std::optional<Account>()> account;
        std::function<QList<Account>()> accounts;
        // The current profile's remembered model.
        std::function<std::optional<ModelSelection>()> modelSelection;
        // For an engine, or the current account's without one.
        std::function<PermissionMode(const std::optional<QString> &engine)> permissionMode;
        std::function<QList<PermissionMode>(const std::optional<QString> &engine)> supportedModes;
        std::function<std::optional<PermissionMode>(const std::optional<QString> &engine)> modeNotice;
        std::function<std::optional<QDateTime>()> reachableAt;
        std::function<void(const ModelSelection &)> rememberModel;
        std::function<void(PermissionMode)> rememberPermissionMode;
        std::function<void(const std::optional<QString> &engine)> markModeNoticed;
        // Calls `hostChanged` on `receiver` when the saved hosts or the
        // host's information change, and `reachabilityChanged` when the host
        // answered again.
        std::function<void(QObject *receiver, std::function<void()> hostChanged,
                           std::function<void()> reachabilityChanged)>
            watch;
        // The relay transport the host's model list is asked through.
        std::shared_ptr<RelayTransport> relay;
    };

    // `memory` is the workspace's composer memory, observed for the
    // remembered choices; `lists` keeps the last good model list of each host
    // and account.
    ModelControlsModel(const ComposerMemory &memory, Operations operations, ModelControlsInputs inputs,
                       ModelListMemory &lists, QObject *parent = nullptr);
    ~ModelControlsModel() override;

    const ModelControlsInputs &inputs() const { return m_inputs; }
    // Another host, account or conversation for the same controls.
    void setInputs(ModelControlsInputs inputs);
    const ModelControlsState &state() const { return m_state; }

    // Whether the window is active: lists load only then.
    bool active() const { return m_active; }
    void setActive(bool active);

    ModelControlsView view() const;
    PermissionMode permissionMode() const;
    QList<PermissionMode> supportedModes() const;

    // A choice from the model or thinking menu.
    void remember(const ModelSelection &selection);
    // The refresh entry: loads again, asking the host for a fresh list.
    void requestRefresh();
    // A row of the permission menu: full access asks first.
    void choosePermission(PermissionMode mode);
    // The answer to the full-access question.
    void answerFullAccess(bool confirmed);
    void rememberMode(PermissionMode mode);
    // The mode notice or the gone-model alert was closed.
    void dismissNotice();
    void dismissGone();

    // Whether a list load is under way (for tests).
    bool loading() const { return m_loading; }

signals:
    // Anything the chips or alerts show may have changed.
    void changed();
    void loadFinished();

private:
    void restartCatalog();
    void restartNotice();
    QCoro::Task<> loadCatalog(std::shared_ptr<CancelToken> cancel);
    bool servesCurrentAccount() const;
    void reachabilityChanged();

    Operations m_operations;
    ModelListMemory &m_lists;
    ModelControlsInputs m_inputs;
    ModelControlsState m_state;
    bool m_active = false;
    bool m_loading = false;
    QString m_catalogIdentity;
    QString m_noticeIdentity;
    std::shared_ptr<CancelToken> m_catalogCancel;
};
