#pragma once

#include "automations/core/AutomationEditorRules.h"
#include "model/Account.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class ConversationLibrary;
class RelayTransport;
class Workspace;

// The editor of one automation: its draft, the models of the chosen
// account, the consent to full access and the save. It reports to its
// presenter through `done` at most once: false on Cancel or after an
// existing task was saved, true after a new one was created. A save that
// ends after Cancel only asks the presenter to reload (`reload`), so that it
// never closes or changes an editor opened since.
class AutomationEditorModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutomationEditorModel)
public:
    struct Presenter
    {
        std::function<void(bool created)> done;
        std::function<void()> reload;
    };

    // The accounts, the host's information and relay transport come from
    // `workspace`, the recent folders from `library`'s projects; both outlive
    // the model.
    AutomationEditorModel(Workspace &workspace, ConversationLibrary &library, SavedHost host,
                          std::optional<ScheduledTask> task, QList<AutomationAccount> hostAccounts,
                          std::optional<QString> hostTimeZone, Presenter presenter,
                          QObject *parent = nullptr);
    ~AutomationEditorModel() override;

    const SavedHost &host() const { return m_host; }
    // The relay transport the host is reached through (the folder picker's).
    std::shared_ptr<RelayTransport> relay() const;
    const std::optional<ScheduledTask> &task() const { return m_task; }
    const AutomationDraft &draft() const { return m_draft; }
    const QList<ModelChoice> &models() const { return m_models; }
    bool prepared() const { return m_prepared; }
    bool saving() const { return m_saving; }
    bool finished() const { return m_finished; }
    const std::optional<QString> &error() const { return m_error; }
    int finishedModelLoads() const { return m_finishedModelLoads; }

    // The rules' inputs as they stand now (the pool is read afresh).
    AutomationEditorContext context() const;
    QList<Account> eligible() const { return context().eligible(); }
    std::optional<Account> account() const { return context().account(m_draft.accountId); }
    bool isAPI() const { return context().isAPI(m_draft.accountId); }
    QList<PermissionMode> offeredModes() const;
    std::optional<QString> consentHint() const { return context().consentHint(m_draft); }
    QStringList accountNotes() const { return context().accountNotes(); }
    bool canSave() const { return !m_saving && !m_draft.problem(); }
    QStringList recentFolders() const;

    // Once per editor: the starting draft, then the models of its account.
    void prepare();

    // The controls write the draft through these; each runs the change
    // handler of its field.
    void setTitle(const QString &title);
    void setPrompt(const QString &prompt);
    void setAccountId(const QString &id);
    void setCwd(const QString &cwd);
    void setModel(const std::optional<QString> &model);
    void setPermissionMode(PermissionMode mode);
    void setKind(AutomationKind kind);
    void setTime(const QString &time);
    void setDate(const QString &date);
    void setMaxRuntimeMinutes(int minutes);
    void setDailyRunCap(int cap);

    // Validates, asks for consent when needed (consentRequested), sends.
    void save();
    // The consent dialog's confirmation: consent given, then save.
    void confirmConsent();
    void cancel();

signals:
    void changed();
    void consentRequested();

private:
    QCoro::Task<> loadModels();
    QCoro::Task<> saveTask(QJsonObject body, std::optional<QString> id, bool creating);
    void finish(bool created);
    void setDraft(AutomationDraft draft);

    Workspace &m_workspace;
    ConversationLibrary &m_library;
    SavedHost m_host;
    std::optional<ScheduledTask> m_task;
    QList<AutomationAccount> m_hostAccounts;
    std::optional<QString> m_hostTimeZone;
    Presenter m_presenter;
    AutomationDraft m_draft;
    bool m_prepared = false;
    QList<ModelChoice> m_models;
    bool m_saving = false;
    bool m_finished = false;
    std::optional<QString> m_error;
    int m_modelGeneration = 0;
    int m_finishedModelLoads = 0;
};
