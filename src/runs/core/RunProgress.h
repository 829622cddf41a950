#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct EditorSession;
struct Job;
struct Transcript;

// The agent round running in the open conversation, as a plain value: the
// thread screen derives one on every redraw and the progress line turns it
// into what the user sees at a given moment. It also says when that display
// will change next, so the line redraws exactly then and not on a timer.
struct RunProgress
{
    enum class Phase
    {
        working,
        streaming,
        waiting,
        stopping
    };

    struct Display
    {
        Phase phase = Phase::working;
        QString title;
        std::optional<QString> elapsed;
        std::optional<QString> note;
        bool offline = false;

        bool operator==(const Display &) const = default;
    };

    std::optional<QDateTime> started;
    std::optional<QDateTime> lastOutput;
    std::optional<QDateTime> textDelta;
    std::optional<QDateTime> confirmed; // far in the future: never turns stale
    bool disconnected = false;
    QString step;
    bool waitingForUser = false;
    bool stopping = false;

    bool operator==(const RunProgress &) const = default;

    // The progress of the latest job and the editor session, or none when
    // neither runs. `changed`, `delta` and `confirmed` are the moments of the
    // last job change, the last growth of the streamed text and the host's
    // last confirmation of the job.
    static std::optional<RunProgress>
    current(const std::optional<Job> &job, const std::optional<EditorSession> &editor,
            const std::optional<Transcript> &transcript, const std::optional<QDateTime> &changed,
            const std::optional<QDateTime> &delta, const std::optional<QDateTime> &confirmed,
            bool disconnected, bool stopping);
    // While a message is on its way and no running job is known for it.
    static RunProgress starting(const QString &step, const std::optional<QDateTime> &started);
    static RunProgress starting(const std::optional<QDateTime> &started);

    Display display(const QDateTime &now) const;
    // `now` first, then the moments just after a threshold of display()
    // passes (3 s of quiet text, 12 s without output, 22 s unconfirmed), ascending.
    QList<QDateTime> phaseTransitionDates(const QDateTime &now) const;

    // A run time in words ("59 秒", "1 小时 0 分"), for the failure card and
    // the outcome row.
    static QString duration(double seconds);
    // "m:ss", or "h:mm:ss" above 3599 seconds; negative counts as 0.
    static QString clock(double seconds);

    // The date that never comes: a starting progress is confirmed until then.
    static QDateTime distantFuture();

private:
    std::optional<QDateTime> reference() const { return lastOutput ? lastOutput : started; }
};
