#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QTimer;

// How evenly the live reply arrives.
enum class NetworkPace
{
    smooth,
    jittery,
    stalled
};

// Reveals a streamed reply at an even pace: the host sends text in bursts,
// the screen shows a prefix that moves toward the received text on a display
// timer of about 120 Hz, faster with a larger backlog and slower on a bursty
// network. It never cuts inside a character (surrogate pair, combining
// sequence, emoji cluster). Lengths are UTF-16 units. Main thread only; times
// are the shared clock's uptime.
class StreamingTextPacer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StreamingTextPacer)
public:
    explicit StreamingTextPacer(QObject *parent = nullptr);
    ~StreamingTextPacer() override;

    const std::optional<QString> &replyID() const { return m_replyID; }
    const QString &displayedText() const { return m_displayedText; }
    NetworkPace networkPace() const { return m_networkPace; }
    const QString &targetText() const { return m_targetText; }
    qsizetype displayedUTF16() const { return m_displayedUTF16; }
    bool isRunning() const { return m_isRunning; }
    bool reduceMotion() const { return m_reduceMotion; }
    double carryChars() const { return m_carryChars; }
    double ewmaArrivalInterval() const { return m_ewmaArrivalInterval; }
    double lastTickAt() const { return m_lastTickAt; }
    // Whether the display timer runs (text is being revealed).
    bool isRevealing() const { return m_frameTimer != nullptr; }
    // Changes whenever the shown text stops being the text shown before it
    // with more appended (another reply, a rewrite, a reset): while it stays
    // the same, each shown text begins with every earlier one, which a
    // reader can rely on without comparing them.
    quint64 lineage() const { return m_lineage; }

    // The reply as received so far; called on every application of the live
    // reply, also when its text did not change.
    void ingest(const QString &id, const QString &text, bool running, bool reduceMotion, double now);
    // One display tick; true when the shown text grew.
    bool step(double now);
    void setStalled(bool stalled);
    void flushImmediately();
    void reset();

    // A cut of `text` at or after `target` that splits no character, and
    // beyond `from` when `from` itself is a boundary before the end.
    static qsizetype safeAdvanceBoundaryUTF16(const QString &text, qsizetype from, qsizetype target);
    static qsizetype safeBoundaryUTF16(const QString &text, qsizetype near);

    static constexpr int kTickMicroseconds = 8333;

signals:
    void replyIDChanged();
    void displayedTextChanged();
    void networkPaceChanged();

private:
    void startLoop(double now);
    void stopLoop();
    void snapToTarget();
    void setDisplayed(qsizetype length);
    void setNetworkPace(NetworkPace pace);
    void setReplyID(std::optional<QString> id);

    std::optional<QString> m_replyID;
    QString m_displayedText;
    NetworkPace m_networkPace = NetworkPace::smooth;
    QString m_targetText;
    qsizetype m_displayedUTF16 = 0;
    quint64 m_lineage = 0;
    bool m_isRunning = false;
    bool m_reduceMotion = false;
    double m_carryChars = 0;
    double m_lastArrivalAt = 0;
    double m_ewmaArrivalInterval = 0.06;
    double m_lastTickAt = 0;
    std::unique_ptr<QTimer> m_frameTimer;
};
