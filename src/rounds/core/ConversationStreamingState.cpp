/*
 * Holds the live reply of one open conversation and how healthy its event stream is. update()
 * takes each raw reply and hands non-empty text to the pacer. The noteEventReceived,
 * markReconnecting and markStalled calls move the health state, and the failure count they keep
 * drives the reconnect back-off and the fallback poll. An optional network monitor turns path
 * reports into epoch bumps that tell callers to open a new stream. Setters emit a change signal
 * only when a value really changes.
 */
#include "rounds/core/ConversationStreamingState.h"

#include "platform/Clock.h"
#include "relay/NetworkPath.h"

#include <QRandomGenerator>
#include <array>
#include <cmath>

namespace {
// Back-off steps in milliseconds, indexed by consecutive failures less one; failure counts past
// the end reuse the last step.
constexpr std::array<int, 5> kBackoffMilliseconds{250, 600, 1200, 2400, 4500};

// Tests pass an explicit time; otherwise the shared clock's uptime is read.
double uptime(std::optional<double> now)
{
    return now ? *now : Clock::shared().uptime();
}
} // namespace

ConversationStreamingState::ConversationStreamingState(RandomUnit random, NetworkPath *path, QObject *parent)
    : QObject(parent), m_random(std::move(random)), m_path(path)
{
    // With no injected source, the global Qt generator supplies the jitter.
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
}

ConversationStreamingState::~ConversationStreamingState()
{
    // Deletes the path listener, which disconnects it from the path.
    stopNetworkMonitor();
}

std::optional<Job::LiveReply> ConversationStreamingState::displayedReply() const
{
    // The paced text wins only once the pacer has a reply and has shown at least one character;
    // before that the raw reply is shown unchanged.
    if (m_pacer.replyID() && !m_pacer.displayedText().isEmpty())
        return Job::LiveReply{*m_pacer.replyID(), m_pacer.displayedText()};
    return m_rawReply;
}

std::optional<quint64> ConversationStreamingState::displayedLineage() const
{
    if (m_pacer.replyID() && !m_pacer.displayedText().isEmpty())
        return m_pacer.lineage();
    return std::nullopt;
}

std::optional<ConversationStreamingState::ResumePoint> ConversationStreamingState::resumePoint() const
{
    if (!m_rawReply || m_rawReply->text.isEmpty())
        return std::nullopt;
    // The offset is the raw text's length in UTF-16 units, not the paced length, so a resumed
    // stream continues after everything already received.
    return ResumePoint{m_rawReply->id, m_rawReply->text.size()};
}

void ConversationStreamingState::update(const std::optional<Job::LiveReply> &rawReply, bool running,
                                  bool reduceMotion)
{
    // Running is set before the reply so that listeners of rawReplyChanged already see the new
    // running state.
    setRunning(running);
    setRawReply(rawReply);
    // Non-empty text goes to the pacer and health is left alone; only events and reconnects change
    // health here.
    if (rawReply && !rawReply->text.isEmpty()) {
        m_pacer.ingest(rawReply->id, rawReply->text, running, reduceMotion, Clock::shared().uptime());
        return;
    }
    // An empty reply while still running keeps the pacer's text; once the job stops, everything
    // goes back to idle.
    if (!running) {
        m_pacer.reset();
        setHealth(Health::idle);
    }
}

void ConversationStreamingState::noteStreamAttempt(std::optional<double> now)
{
    m_lastEventUptime = uptime(now);
}

void ConversationStreamingState::noteEventReceived(std::optional<double> now)
{
    m_lastEventUptime = uptime(now);
    m_consecutiveFailures = 0;
    m_pacer.setStalled(false);
    // The pacer's measured network pace decides between jittery and live.
    setHealth(m_pacer.networkPace() == NetworkPace::jittery ? Health::jittery : Health::live);
}

void ConversationStreamingState::markReconnecting()
{
    ++m_consecutiveFailures;
    // The first failure after a live event shows reconnecting. A second failure in a row, or any
    // failure while already stalled, stalls the pacer.
    if (m_health == Health::stalled || m_consecutiveFailures > 1) {
        m_pacer.setStalled(true);
        setHealth(Health::stalled);
    } else {
        setHealth(Health::reconnecting);
    }
}

void ConversationStreamingState::markStalled()
{
    m_pacer.setStalled(true);
    setHealth(Health::stalled);
}

std::chrono::milliseconds ConversationStreamingState::nextReconnectDelay() const
{
    // Example: 3 failures give index 2, which is 1200 ms. A unit of 0.5 gives jitter 1.0, so 1200
    // ms. A unit of 1 gives 1.15, so 1380 ms. Zero failures clamp to index 0 and give 250 ms.
    const int index = std::clamp(m_consecutiveFailures - 1, 0, int(kBackoffMilliseconds.size()) - 1);
    const double unit = std::clamp(m_random(), 0.0, 1.0);
    const double jitter = 0.85 + 0.3 * unit;
    return std::chrono::milliseconds(qint64(std::round(kBackoffMilliseconds.at(index) * jitter)));
}

double ConversationStreamingState::secondsSinceLastEvent(std::optional<double> now) const
{
    const double at = uptime(now);
    // A zero uptime means no event or attempt has been noted yet. A time earlier than the last
    // event also gives 0 rather than a negative value.
    if (m_lastEventUptime == 0 || m_lastEventUptime > at)
        return 0;
    return at - m_lastEventUptime;
}

void ConversationStreamingState::flushOnDisappear()
{
    m_pacer.flushImmediately();
    stopNetworkMonitor();
}

void ConversationStreamingState::reset()
{
    setRawReply(std::nullopt);
    setRunning(false);
    m_consecutiveFailures = 0;
    m_lastEventUptime = 0;
    setHealth(Health::idle);
    m_pacer.reset();
}

void ConversationStreamingState::startNetworkMonitor()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    // Monitoring counts as on even without a path, so a second start stays a no-op.
    if (!m_path)
        return;
    // The path reports on this (the main) thread, so the comparison and the
    // epoch bump need no hop.
    m_pathListener = new QObject(this);
    connect(m_path, &NetworkPath::reported, m_pathListener,
            [this](bool satisfied, const QString &signature) { pathReported(satisfied, signature); });
    // Replays the path as it stands. This first report only records the signature, because there
    // is no earlier one to compare with.
    if (const std::optional<NetworkPath::Path> path = m_path->current())
        pathReported(path->satisfied, path->signature);
}

void ConversationStreamingState::stopNetworkMonitor()
{
    delete m_pathListener;
    m_pathListener = nullptr;
    m_monitoring = false;
}

void ConversationStreamingState::pathReported(bool satisfied, const QString &signature)
{
    pathUpdated((satisfied ? QStringLiteral("satisfied-") : QStringLiteral("unsatisfied-")) + signature,
                satisfied);
}

void ConversationStreamingState::pathUpdated(const QString &signature, bool satisfied)
{
    // A change bumps the epoch only when the new path is usable. Example: "unsatisfied-x" followed
    // by "satisfied-x" bumps it, but the reverse does not.
    if (m_lastInterfaceSignature && *m_lastInterfaceSignature != signature && satisfied) {
        ++m_networkEpoch;
        emit networkEpochChanged();
    }
    m_lastInterfaceSignature = signature;
}

void ConversationStreamingState::setRawReply(const std::optional<Job::LiveReply> &reply)
{
    // Equal replies emit nothing, so repeated identical updates do not redraw.
    if (reply == m_rawReply)
        return;
    m_rawReply = reply;
    emit rawReplyChanged();
}

void ConversationStreamingState::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void ConversationStreamingState::setHealth(Health health)
{
    if (health == m_health)
        return;
    m_health = health;
    emit healthChanged();
}
