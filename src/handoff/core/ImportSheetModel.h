#pragma once

#include "handoff/core/HandoffPhase.h"
#include "handoff/core/UnionRecords.h"
#include "handoff/core/UnionRelay.h"
#include "handoff/core/UnionSheetEnvironment.h"
#include "handoff/core/UnionSheetRules.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of the import sheet and what it does: step one chooses a
// conversation or an empty project of any account (the workspace's own list
// at once, the host's when it comes), step two the account that continues
// it, and the relay runs until the new conversation opens. Main thread only.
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

    explicit ImportSheetModel(UnionSheetEnvironment environment, QObject *parent = nullptr);
    ~ImportSheetModel() override;

    Step step() const { return m_step; }
    bool loading() const { return m_loading; }
    bool submitting() const { return m_relay.submitting(); }
    const std::optional<QString> &error() const { return m_error; }
    const QString &searchText() const { return m_searchText; }
    const QList<UnionHandoffSourceSession> &sessions() const { return m_sessions; }
    const QList<UnionHandoffEmptyProject> &emptyProjects() const { return m_emptyProjects; }
    const QList<UnionCandidateAccount> &candidates() const { return m_candidates; }
    const std::optional<RelayItemSelection> &selectedItem() const { return m_selectedItem; }
    const QString &selectedTargetAccountId() const { return m_selectedTargetAccountId; }
    bool relayIsLong() const { return m_relay.isLong(); }
    HandoffPhase relayPhase() const { return m_relay.phase(); }
    const QDateTime &relayStartedAt() const { return m_relay.startedAt(); }
    const std::optional<RunFailure> &relayFailure() const { return m_relay.failure(); }
    const QHash<QString, QString> &failedTargets() const { return m_relay.failedTargets(); }
    const QString &relayRequestID() const { return m_relay.requestId(); }

    QList<UnionHandoffSourceSession> filteredSessions() const;
    // The rows step one draws: the first 50 matching conversations.
    QList<UnionHandoffSourceSession> visibleSessions() const;
    QList<UnionHandoffEmptyProject> filteredEmptyProjects() const;
    // Neither rows nor the loading state: "没有匹配的对话".
    bool showsNoMatch() const;
    std::optional<UnionCandidateAccount> selectedCandidate() const;
    bool isSelected(const RelayItemSelection &item) const;
    QString sourceName() const;
    QString targetName() const;
    QString targetProductName() const;
    bool canContinue() const;

    void setSearchText(const QString &text);
    // A source row was tapped: a selection feedback unless it was chosen.
    void tapSource(const RelayItemSelection &item);
    void selectSource(const RelayItemSelection &item, const QString &sourceAccountId);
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
    QCoro::Task<> continueRelay();
    void stop();

signals:
    void changed();
    // The step changed (the view animates it).
    void stepChanged();
    void opened();

private:
    void setStep(Step step);

    UnionSheetEnvironment m_env;
    Step m_step = Step::selectConversation;
    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_searchText;
    QList<UnionHandoffSourceSession> m_sessions;
    QList<UnionHandoffEmptyProject> m_emptyProjects;
    QList<UnionCandidateAccount> m_candidates;
    std::optional<RelayItemSelection> m_selectedItem;
    QString m_selectedTargetAccountId;
    UnionRelay m_relay;
};
