#pragma once

#include "handoff/core/HandoffRecords.h"
#include "runs/core/RunFailure.h"
#include "ui-kit/Look.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QScrollArea;

// Why a handoff failed, and that the conversation it came from is untouched.
// No buttons: the sheet around it offers the way on.
class HandoffRunFailureCard final : public KitWidget
{
    Q_OBJECT
public:
    explicit HandoffRunFailureCard(QWidget *parent = nullptr);
    void setFailure(const RunFailure &failure);
    QString title() const;
    QString guidance() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_guidance;
    QLabel *m_untouched;
};

// One account that can take a conversation over: its name and engine, its
// recommendation (or why the last handoff to it failed) and its usage. A
// signed-out account is listed but cannot be chosen.
class HandoffCandidateRow final : public QAbstractButton
{
    Q_OBJECT
public:
    HandoffCandidateRow(HandoffCandidateAccount candidate, std::function<void()> onSelect,
                      QWidget *parent = nullptr);
    const HandoffCandidateAccount &candidate() const { return m_candidate; }
    void setState(bool selected, bool isSource, const std::optional<QString> &problem, bool locked);
    bool selected() const { return m_selected; }
    QString statusText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    HandoffCandidateAccount m_candidate;
    bool m_selected = false;
    bool m_isSource = false;
    bool m_locked = false;
    std::optional<QString> m_problem;
    QWidget *m_mark;
    QLabel *m_label;
    QLabel *m_engine;
    QLabel *m_current;
    QLabel *m_status;
    QLabel *m_usage;
};

// A column of candidate rows, rebuilt only when the candidates change.
class HandoffCandidateList final : public QWidget
{
    Q_OBJECT
public:
    explicit HandoffCandidateList(std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);
    void setCandidates(const QList<HandoffCandidateAccount> &candidates);
    void setStates(const QString &selected, const std::optional<QString> &source,
                   const QHash<QString, QString> &problems, bool locked);
    QList<HandoffCandidateRow *> rows() const { return m_rows; }

private:
    std::function<void(const QString &)> m_onSelect;
    QList<HandoffCandidateAccount> m_candidates;
    QList<HandoffCandidateRow *> m_rows;
    QVBoxLayout *m_layout;
};

namespace handoffsheetparts {
// A headline-styled section heading.
QLabel *heading(const QString &text, QWidget *parent);
} // namespace handoffsheetparts
