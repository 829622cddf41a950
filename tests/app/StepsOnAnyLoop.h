#pragma once

// Steps a test takes while the window may hold an event loop of its own (a
// dialog's exec()): each step runs once its condition holds, on a turn of
// whichever loop runs then, the test's own or one nested in it. So a test
// goes through the same moves whether the code under it waits for a question
// in a loop of its own or answers it in a handler, and shows what follows.
// The steps run in order. A step not reached in time fails the lot, and the
// given way out (closing whatever question is open) runs, so that no loop
// waits for ever.
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

class StepsOnAnyLoop final : public QObject
{
public:
    struct Step
    {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit StepsOnAnyLoop(QList<Step> steps, std::function<void()> wayOut = {}, int timeoutMs = 60000)
        : m_steps(std::move(steps)), m_wayOut(std::move(wayOut)), m_timeoutMs(timeoutMs)
    {
        m_clock.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &StepsOnAnyLoop::look);
        m_timer.start();
    }

    bool finished() const { return m_next == m_steps.size(); }
    bool failed() const { return !m_why.isEmpty(); }
    bool over() const { return finished() || failed(); }
    const QString &why() const { return m_why; }

private:
    void look()
    {
        if (over())
            return;
        if (m_clock.elapsed() > m_timeoutMs) {
            m_why = QStringLiteral("never came to: %1").arg(m_steps.at(m_next).name);
            m_timer.stop();
            if (m_wayOut)
                m_wayOut();
            return;
        }
        const Step &step = m_steps.at(m_next);
        if (!step.ready())
            return;
        ++m_next;
        if (finished())
            m_timer.stop();
        // The act may start a loop of its own: the step is counted first.
        if (step.act)
            step.act();
    }

    QList<Step> m_steps;
    std::function<void()> m_wayOut;
    int m_timeoutMs;
    qsizetype m_next = 0;
    QString m_why;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
