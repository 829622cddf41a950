#pragma once

#include "model/Job.h"
#include "runs/core/RunFailure.h"
#include "ui-kit/Look.h"

#include <functional>
#include <optional>

class QVBoxLayout;

// The card of a failed round: the cause naming the CLI, what to do, the run
// time, and retry or hand-off with the recommended one filled.
class RunFailureCard final : public KitWidget
{
    Q_OBJECT
public:
    RunFailureCard(RunFailure failure, std::optional<QString> duration, bool canRetry,
                   std::function<void()> onRetry, std::function<void()> onHandoff,
                   std::function<void()> onDismiss, QWidget *parent = nullptr);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    RunFailure m_failure;
    std::optional<QString> m_duration;
    bool m_canRetry;
    std::function<void()> m_onRetry;
    std::function<void()> m_onHandoff;
    std::function<void()> m_onDismiss;
    QVBoxLayout *m_layout;
};

// The quiet row of a finished, stopped or uncertain job, with its log.
class RunOutcomeRow final : public KitWidget
{
    Q_OBJECT
public:
    RunOutcomeRow(Job job, std::optional<QString> duration, std::function<void()> onDismiss = {},
                  QWidget *parent = nullptr);
    bool logShown() const { return m_logShown; }
    void setLogShown(bool shown);

protected:
    void refresh() override;

private:
    Job m_job;
    std::optional<QString> m_duration;
    std::function<void()> m_onDismiss;
    bool m_logShown = false;
    QVBoxLayout *m_layout;
};
