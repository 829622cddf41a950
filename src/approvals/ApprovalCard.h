#pragma once

#include "approvals/core/ApprovalAnswers.h"
#include "model/JobApproval.h"
#include "outbox/ApprovalAnswer.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QShortcut;
class QVBoxLayout;
class KitButton;

// The card of one approval of a job: the open form while the request waits
// (pending or answering), the settled row once answered or lapsed. It
// hands the user's answer to its owner's `respond`, shows what that throws,
// and keeps what the user typed as a draft under `draftScope`.
class ApprovalCard final : public QWidget
{
    Q_OBJECT
public:
    using Respond = std::function<QCoro::Task<>(ApprovalReply reply)>;

    ApprovalCard(JobApproval approval, bool ownsShortcuts, QString draftScope, std::optional<QString> agent,
                 Respond respond, QWidget *parent = nullptr);
    ~ApprovalCard() override;

    // The owner's newer copy of the approval; leaving the open states removes
    // the draft. An equal copy changes nothing, so a hold under way goes on.
    void setApproval(JobApproval approval);
    const JobApproval &approval() const { return m_approval; }
    const AnswerState &state() const { return m_state; }
    bool sending() const { return m_sending; }
    bool explaining() const { return m_explaining; }
    const std::optional<QString> &error() const { return m_error; }
    QString draftKey() const;

    // Sends a reply when the card may (see approvalstate::canSubmit).
    void submit(ApprovalReply reply);
    // The same waiting-time text as the run clock.
    static QString elapsed(double seconds);

signals:
    void submitted(const ApprovalReply &reply);
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void refreshDerived();
    void changed(bool structural);
    void saveDraft();
    void restoreDraft();
    QWidget *buildHeader();
    QWidget *buildQuestions();
    QWidget *buildWarnings();
    QWidget *buildRaw();
    QWidget *buildActions();
    QWidget *buildSettled();
    QWidget *choiceRow(const QString &label, const QString &detail, bool selected, bool multiple,
                       const QString &name, std::function<void()> action);
    static QCoro::Task<> send(QPointer<ApprovalCard> self, Respond respond, ApprovalReply reply,
                              QString operation);

    JobApproval m_approval;
    bool m_ownsShortcuts;
    QString m_draftScope;
    std::optional<QString> m_agent;
    Respond m_respond;
    AnswerState m_state;
    bool m_sending = false;
    std::optional<QString> m_error;
    bool m_explaining = false;
    bool m_showsRaw = false;
    QSet<QString> m_openPreviews; // "question-preview-i-j" expanded
    QString m_focusedField;       // "reason" or "answer-<i>"
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    // Parts that change while the user types, without a rebuild.
    QWidget *m_allow = nullptr;
    QLabel *m_progress = nullptr;
    QList<QLabel *> m_limits;
    QList<QShortcut *> m_shortcuts;
};
