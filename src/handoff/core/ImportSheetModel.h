#pragma once

#include "handoff/core/HandoffPhase.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffRun.h"
#include "handoff/core/HandoffSheetEnvironment.h"
#include "handoff/core/HandoffSheetRules.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of the import sheet and what it does: step one chooses a
// conversation or an empty project of any account (the workspace's own list
// at once, the host's when it comes), step two the account that continues
// it, and the handoff runs until the new conversation opens. Main thread only.
class ImportSheetModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportSheetModel)
public:
    enum class Step
    {
        selectConversation,
        selectCLI
    };

    explicit ImportSheetModel(std::shared_ptr<HandoffSheetEnvironment> environment,
                              QObject *parent = nullptr);
    ~ImportSheetModel() override;

    Step step() const { return m_step; }
    bool loading() const { return m_loading; }
    bool submitting() const { return m_handoff.submitting(); }
    const std::optional<QString> &error() const { return m_error; }
    const QString &searchText() const { return m_searchText; }
    const QList<HandoffSourceSession> &sessions() const { return m_sessions; }
    const QList<HandoffEmptyProject> &emptyProjects() const { return m_emptyProjects; }
    const QList<HandoffCandidateAccount> &candidates() const { return m_candidates; }
    const std::optional<HandoffItemSelection> &selectedItem() const { return m_selectedItem; }
    const QString &selectedTargetAccountId() const { return m_selectedTargetAccountId; }
    bool handoffIsLong() const { return m_handoff.isLong(); }
    HandoffPhase handoffPhase() const { return m_handoff.phase(); }
    const QDateTime &handoffStartedAt() const { return m_handoff.startedAt(); }
    const std::optional<RunFailure> &handoffFailure() const { return m_handoff.failure(); }
    const QHash<QString, QString> &failedTargets() const { return m_handoff.failedTargets(); }
    const QString &handoffRequestID() const { return m_handoff.requestId(); }

    QList<HandoffSourceSession> filteredSessions() const;
    // The rows step one draws: the first 50 matching conversations.
    QList<HandoffSourceSession> visibleSessions() const;
    QList<HandoffEmptyProject> filteredEmptyProjects() const;
    // Neither rows nor the loading state: "没有匹配的对话".
    bool showsNoMatch() const;
    std::optional<HandoffCandidateAccount> selectedCandidate() const;
    bool isSelected(const HandoffItemSelection &item) const;
    QString sourceName() const;
    QString targetName() const;
    QString targetProductName() const;
    bool canContinue() const;

    void setSearchText(const QString &text);
    // A source row was tapped: a selection feedback unless it was chosen.
    void tapSource(const HandoffItemSelection &item);
    void selectSource(const HandoffItemSelection &item, const QString &sourceAccountId);
    void autoSelectDefault();
    void tapCandidate(const QString &accountId);
    void setSelectedTargetAccountId(const QString &accountId);
    // The header's chips, the bottom bar's next button and step two's back
    // and change buttons.
    void showStepOne();
    void showStepTwo();
    void next();

    // The workspace's lists at once, then the host's.
    QCoro::Task<> loadSources();
    QCoro::Task<> continueHandoff();
    void stop();

signals:
    void changed();
    // The step changed (the view animates it).
    void stepChanged();
    void opened();

private:
    void setStep(Step step);

    const std::shared_ptr<HandoffSheetEnvironment> m_env;
    Step m_step = Step::selectConversation;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_searchText;
    QList<HandoffSourceSession> m_sessions;
    QList<HandoffEmptyProject> m_emptyProjects;
    QList<HandoffCandidateAccount> m_candidates;
    std::optional<HandoffItemSelection> m_selectedItem;
    QString m_selectedTargetAccountId;
    HandoffRun m_handoff;
};
