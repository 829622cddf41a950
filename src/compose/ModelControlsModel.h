#pragma once

#include "compose/core/ModelControlsRules.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class CancelToken;
class ModelListMemory;
class RelayTransport;
class Workspace;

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
    // The controls read the workspace and write back to it: the selected
    // host and account decide whose profile a choice lands on, the host's
    // information which modes exist, its composer memory the remembered
    // choices. The workspace is held weakly: once it is gone nothing is
    // selected or remembered. `lists` keeps the last good model list of each
    // host and account.
    ModelControlsModel(Workspace &workspace, ModelControlsInputs inputs, ModelListMemory &lists,
                       QObject *parent = nullptr);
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

    // What the workspace answers, and what is answered once it is gone.
    std::optional<SavedHost> selectedHost() const;
    std::optional<Account> account() const;
    QList<Account> accounts() const;
    std::optional<ModelSelection> modelSelection() const;

    QPointer<Workspace> m_workspace;
    // The relay transport the host's model list is asked through.
    const std::shared_ptr<RelayTransport> m_relay;
    ModelListMemory &m_lists;
    ModelControlsInputs m_inputs;
    ModelControlsState m_state;
    bool m_active = false;
    bool m_loading = false;
    QString m_catalogIdentity;
    QString m_noticeIdentity;
    std::shared_ptr<CancelToken> m_catalogCancel;
};
