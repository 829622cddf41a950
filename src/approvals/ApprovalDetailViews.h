#pragma once

#include "approvals/core/ApprovalDetailModel.h"
#include "model/JobApproval.h"
#include "ui-kit/PlainLabel.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>
#include <functional>

class Look;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The command an agent wants to run, after a "$ " prompt, its risky parts
// marked; collapsible when long, with a copy button.
class CommandBlock final : public QWidget
{
    Q_OBJECT
public:
    CommandBlock(const QString &command, const QStringList &highlights, bool *expanded,
                 QWidget *parent = nullptr);
    // The command as rich text: the prompt muted, marked ranges in danger.
    static QString styled(const QString &command, const QStringList &highlights, const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QString m_command;
    QStringList m_highlights;
    bool *m_expanded;
    QLabel *m_text;
    QPushButton *m_expand = nullptr;
};

// Removed and added lines with their counts, collapsible to `collapsed` lines.
class DiffBlock final : public QWidget
{
    Q_OBJECT
public:
    DiffBlock(QList<approvaldetail::DiffLine> lines, std::optional<QString> title, bool *expanded,
              int collapsed = approvaldetail::diffCollapsed, QWidget *parent = nullptr);
    int shownRows() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QList<approvaldetail::DiffLine> m_lines;
    std::optional<QString> m_title;
    bool *m_expanded;
    int m_collapsed;
    QVBoxLayout *m_rows;
};

// The waiting time since a request, ticking every second.
class ApprovalElapsedLabel final : public PlainLabel
{
    Q_OBJECT
public:
    explicit ApprovalElapsedLabel(const QDateTime &since, QWidget *parent = nullptr);
    void tick();

private:
    QDateTime m_since;
    QTimer *m_timer;
};

// The one presentation of an approval without questions that fits it.
class ApprovalDetail final : public QWidget
{
    Q_OBJECT
public:
    explicit ApprovalDetail(const JobApproval &approval, QWidget *parent = nullptr);
    approvaldetail::Presentation presentation() const { return m_presentation; }

private:
    void rebuild();
    JobApproval m_approval;
    approvaldetail::Presentation m_presentation;
    bool m_expanded = false;
    QVBoxLayout *m_layout;
};
