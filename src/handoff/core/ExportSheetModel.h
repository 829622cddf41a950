#pragma once

#include "handoff/core/HandoffPhase.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffRun.h"
#include "handoff/core/HandoffSheetEnvironment.h"
#include "handoff/core/HandoffSheetRules.h"

#include <QDateTime>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of the export sheet and what it does: one export of the
// conversation serves every format; a direct import hands the conversation
// to a chosen account and follows it until it has taken over. Main thread
// only.
class ExportSheetModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportSheetModel)
public:
    ExportSheetModel(std::shared_ptr<HandoffSheetEnvironment> environment, Conversation session,
                     std::optional<QString> upToTurnId, QObject *parent = nullptr);
    ~ExportSheetModel() override;

    const Conversation &session() const { return m_session; }
    const std::optional<QString> &upToTurnId() const { return m_upToTurnId; }
    exportsheet::Format format() const { return m_format; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // A failed direct import; shown above the preview, cleared by the next.
    const std::optional<QString> &importError() const { return m_importError; }
    const std::optional<HandoffExportBundleResponse> &bundle() const { return m_bundle; }
    bool copied() const { return m_copied; }
    const QString &selectedTargetAccountId() const { return m_selectedTargetAccountId; }
    bool seamlessSubmitting() const { return m_handoff.submitting(); }
    bool handoffIsLong() const { return m_handoff.isLong(); }
    HandoffPhase handoffPhase() const { return m_handoff.phase(); }
    const QDateTime &handoffStartedAt() const { return m_handoff.startedAt(); }
    const std::optional<RunFailure> &handoffFailure() const { return m_handoff.failure(); }
    const QString &handoffRequestID() const { return m_handoff.requestId(); }
    // The account the running (or last) import went to, for its cards.
    const QString &importTargetName() const { return m_importTargetName; }

    QString title() const;
    QList<Account> signedInAccounts() const;
    QString activeContent() const;
    QString targetEngineName() const;
    QString sourceName() const;
    bool canImport() const { return !m_handoff.submitting() && !m_selectedTargetAccountId.isEmpty(); }

    void setFormat(exportsheet::Format format);
    void setSelectedTargetAccountId(const QString &accountId);
    // Puts the active content on the clipboard through `copy`.
    void copy(const std::function<void(const QString &)> &copy);

    // Chooses the default target and loads the export once.
    QCoro::Task<> load();
    QCoro::Task<> exportAndDirectlyImport();
    void stop();

signals:
    void changed();
    void opened();

private:
    const std::shared_ptr<HandoffSheetEnvironment> m_env;
    Conversation m_session;
    std::optional<QString> m_upToTurnId;
    exportsheet::Format m_format = exportsheet::Format::handoff;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<QString> m_importError;
    std::optional<HandoffExportBundleResponse> m_bundle;
    bool m_copied = false;
    QString m_selectedTargetAccountId;
    QString m_importTargetName;
    HandoffRun m_handoff;
};
