/*
 * Reveals a growing reply on screen at an even pace, whatever bursts the text arrives in. ingest
 * records each arrival and keeps a moving average of the gaps between arrivals, which sets the
 * network pace and the reveal speed. It also starts a QTimer, and each tick of that timer calls
 * step. step grows the shown prefix at a rate proportional to the backlog, carries fractional
 * characters from tick to tick, and jumps ahead when the backlog is very large. Every cut goes
 * through safeAdvanceBoundaryUTF16, and setDisplayed is the only writer of the shown text and of
 * lineage's shrink increments.
 */
#include "rounds/core/StreamingTextPacer.h"

#include "platform/Clock.h"

#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace {
constexpr double kInitialInterval = 0.06;
// A new reply shorter than this many UTF-16 units is shown whole at once instead of being
// revealed.
constexpr qsizetype kShortReply = 25;
// When more than this many units wait, step jumps ahead so that about kJumpKeep units remain to be
// revealed.
constexpr qsizetype kJumpBacklog = 1800;
constexpr qsizetype kJumpKeep = 240;
// Floor on the reveal rate in units per second: at an 8 ms tick this is about 0.4 units per tick,
// so at least one unit every three ticks even with a tiny backlog.
constexpr double kMinimumRate = 48;
// Below U+0300 there are no combining marks, joiners or surrogates: between
// two such units a text may always be cut, except inside CR LF.
constexpr char16_t kSimpleBelow = 0x300;

// True when a cut between at - 1 and at needs no grapheme lookup; requires 0 < at < text.size().
bool simplePair(const QString &text, qsizetype at)
{
    const char16_t before = text.at(at - 1).unicode();
    const char16_t after = text.at(at).unicode();
    return before < kSimpleBelow && after < kSimpleBelow && !(before == u'\r' && after == u'\n');
}

// Character boundaries are found in a window around the position, bounded by
// places that are boundaries whatever surrounds them, so a tick costs the
// same for a long reply as for a short one.
struct Window
{
    // First index of the window; a position that is always a boundary, or 0.
    qsizetype begin;
    // One past the window; a position that is always a boundary, or the text's size.
    qsizetype end;
};

// Scans left from `from` and right from past `to`, each for at most kReach units, until a simple
// pair is found. When the reach runs out first, the edge falls back to the text's start or end, so
// both edges are still certain boundaries. Example: in ASCII text with from = 100 and to = 105,
// begin stays 100 and end becomes 106.
Window windowAround(const QString &text, qsizetype from, qsizetype to)
{
    constexpr qsizetype kReach = 512;
    qsizetype begin = from;
    while (begin > 0 && !simplePair(text, begin) && from - begin < kReach)
        --begin;
    if (begin > 0 && !simplePair(text, begin))
        begin = 0;
    // Starting past `to` keeps `to` itself inside the window, so it is tested by the finder rather
    // than taken as an edge.
    qsizetype end = std::max(to + 1, from + 1);
    end = std::min(end, text.size());
    while (end < text.size() && !simplePair(text, end) && end - to < kReach)
        ++end;
    if (end < text.size() && !simplePair(text, end))
        end = text.size();
    return {begin, end};
}
} // namespace

StreamingTextPacer::StreamingTextPacer(QObject *parent) : QObject(parent) {}

StreamingTextPacer::~StreamingTextPacer() = default;

qsizetype StreamingTextPacer::safeAdvanceBoundaryUTF16(const QString &text, qsizetype from, qsizetype target)
{
    const qsizetype length = text.size();
    // The end of the text is always a boundary, and any target beyond it is cut to it.
    if (target >= length)
        return length;
    target = std::max<qsizetype>(target, 0);
    from = std::clamp<qsizetype>(from, 0, length);
    // Starting the window at the smaller of from and target lets both the forward scan and the
    // whole-cluster scan stay inside it.
    const Window window = windowAround(text, std::min(from, target), target);
    const QStringView view = QStringView(text).mid(window.begin, window.end - window.begin);
    // Grapheme clusters cover surrogate pairs, combining marks and emoji
    // sequences, so a cluster boundary is also the end of any composed
    // sequence.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, view.data(), view.size());
    // Takes text indices; the finder works on offsets into the window's view, hence the
    // subtraction.
    auto isBoundary = [&](qsizetype at) {
        if (at <= 0 || at >= length)
            return true;
        if (at == window.begin || at == window.end)
            return true; // the window's edges are chosen on certain boundaries
        finder.setPosition(at - window.begin);
        return finder.isAtBoundary();
    };
    qsizetype position = target;
    // Ends at window.end at the latest, because the lambda reports the window's edges as
    // boundaries.
    while (position < length && !isBoundary(position))
        ++position;
    if (from < length && from >= position && isBoundary(from)) {
        // No progress: take the whole character that begins at `from`.
        qsizetype next = from + 1;
        while (next < length && !isBoundary(next))
            ++next;
        position = next;
    }
    return position;
}

// Rounds `near` forward, never back, to the first boundary at or after it; with from = 0 and near
// > 0, the no-progress branch never applies.
qsizetype StreamingTextPacer::safeBoundaryUTF16(const QString &text, qsizetype near)
{
    if (near <= 0)
        return 0;
    if (near >= text.size())
        return text.size();
    return safeAdvanceBoundaryUTF16(text, 0, near);
}

// Handles three cases: a new reply id, a changed text (either appended or rewritten), and the same
// text again.
void StreamingTextPacer::ingest(const QString &id, const QString &text, bool running, bool reduceMotion,
                                double now)
{
    m_isRunning = running;
    m_reduceMotion = reduceMotion;

    // A new reply resets the pacing state. Replies that are finished, reduced-motion or short are
    // shown whole; others are revealed from zero.
    if (!m_replyID || *m_replyID != id) {
        setReplyID(id);
        m_targetText = text;
        m_ewmaArrivalInterval = kInitialInterval;
        m_lastArrivalAt = now;
        m_carryChars = 0;
        setNetworkPace(NetworkPace::smooth);
        if (!running || reduceMotion || text.size() < kShortReply) {
            snapToTarget();
            return;
        }
        setDisplayed(0);
        startLoop(now);
        return;
    }

    // Only a changed text counts as an arrival for the gap average.
    if (text != m_targetText) {
        // After reset, m_lastArrivalAt is 0, so no gap is measured until a reply has seeded it.
        if (m_lastArrivalAt > 0) {
            const double gap = now - m_lastArrivalAt;
            // Gaps of 2 s or more count as 0.7, and gaps below 0.016 count as 0.016. Example from
            // 0.06 with gaps of 0.5 s: 0.214, then 0.314 (smooth), then 0.379, which exceeds 0.35
            // and turns the pace jittery.
            const double sample = gap < 2 ? std::max(gap, 0.016) : 0.7;
            m_ewmaArrivalInterval = 0.35 * sample + 0.65 * m_ewmaArrivalInterval;
            setNetworkPace(m_ewmaArrivalInterval > 0.35 ? NetworkPace::jittery : NetworkPace::smooth);
        }
        m_lastArrivalAt = now;

        if (text.startsWith(m_targetText) && text.size() >= m_displayedUTF16) {
            m_targetText = text;
        } else {
            // The host rewrote the reply: keep as much shown as before, taken
            // from the new text.
            ++m_lineage;
            m_targetText = text;
            if (!running || reduceMotion) {
                snapToTarget();
                return;
            }
            // Keeps the same number of units shown, rounded forward to a boundary of the new text;
            // lineage was already bumped at 138.
            const qsizetype keep = std::min(text.size(), m_displayedUTF16);
            if (keep <= 0)
                setDisplayed(0);
            else
                setDisplayed(keep == text.size() ? keep : safeBoundaryUTF16(text, keep));
            startLoop(now);
            return;
        }
    }

    // Same or appended text. Reduced motion shows everything. A backlog keeps the timer going, and
    // startLoop restarts tick timing from now. A caught-up reply that has stopped running stops
    // the timer.
    if (reduceMotion)
        snapToTarget();
    else if (m_displayedUTF16 < m_targetText.size())
        startLoop(now);
    else if (!running)
        stopLoop();
}

// Returns false and changes nothing when fewer than one whole unit has accumulated in the carry.
bool StreamingTextPacer::step(double now)
{
    const qsizetype total = m_targetText.size();
    const qsizetype shown = m_displayedUTF16;
    if (shown >= total) {
        stopLoop();
        return false;
    }
    const double previous = m_lastTickAt;
    m_lastTickAt = now;
    // The first tick after startLoop assumes 1/60 s. Later ticks clamp the elapsed time to 1/240
    // to 0.05 s, so a late timer does not reveal a large chunk at once.
    const double dt = previous <= 0 ? 1.0 / 60 : std::clamp(now - previous, 1.0 / 240, 0.05);
    const qsizetype backlog = total - shown;

    if (backlog > kJumpBacklog) {
        const qsizetype jump = safeBoundaryUTF16(m_targetText, total - kJumpKeep);
        // The jump may land at or before what is already shown, and then the normal rate applies.
        if (shown < jump) {
            setDisplayed(jump);
            return true;
        }
    }

    // The rate is backlog / tau, so the backlog drains in roughly tau seconds. Example: backlog
    // 300 with average 0.214 gives tau 0.203 and rate 1476 units/s; an 8.3 ms tick adds 12.3
    // units, showing 12 and carrying 0.3. After the stream ends, tau is fixed at 0.055.
    const double tau = m_isRunning ? std::clamp(0.95 * m_ewmaArrivalInterval, 0.085, 0.4) : 0.055;
    const double rate = std::max(double(backlog) / tau, kMinimumRate);
    m_carryChars += dt * rate;
    const double whole = std::floor(m_carryChars);
    if (whole < 1)
        return false;
    m_carryChars -= whole;
    // Compares in double so that a huge carry is never converted to qsizetype.
    const qsizetype wanted = whole >= double(total - shown) ? total : shown + qsizetype(whole);
    // The boundary may land past wanted; the carry is not reduced for the extra units.
    setDisplayed(safeAdvanceBoundaryUTF16(m_targetText, shown, wanted));
    if (m_displayedUTF16 >= total)
        stopLoop();
    return true;
}

// Clearing the stall recomputes the pace from the average, with the same 0.35 threshold that
// ingest uses.
void StreamingTextPacer::setStalled(bool stalled)
{
    if (stalled)
        setNetworkPace(NetworkPace::stalled);
    else
        setNetworkPace(m_ewmaArrivalInterval > 0.35 ? NetworkPace::jittery : NetworkPace::smooth);
}

void StreamingTextPacer::flushImmediately()
{
    snapToTarget();
}

// Stops the timer first, then clears the state. m_lineage and m_reduceMotion are kept, so a reader
// still sees the lineage change.
void StreamingTextPacer::reset()
{
    stopLoop();
    setReplyID(std::nullopt);
    m_targetText.clear();
    setDisplayed(0);
    m_isRunning = false;
    m_carryChars = 0;
    m_lastArrivalAt = 0;
    m_ewmaArrivalInterval = kInitialInterval;
    setNetworkPace(NetworkPace::smooth);
}

void StreamingTextPacer::startLoop(double now)
{
    // Also while running: the next tick measures from the latest arrival.
    m_lastTickAt = now;
    // Only one timer exists per reveal; a later call only moves m_lastTickAt.
    if (m_frameTimer)
        return;
    Q_ASSERT(QThread::currentThread() == thread());
    m_frameTimer = std::make_unique<QTimer>();
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    // Integer division: 8333 µs gives an 8 ms interval.
    m_frameTimer->setInterval(kTickMicroseconds / 1000);
    // The timer belongs to the pacer, so it never outlives it.
    connect(m_frameTimer.get(), &QTimer::timeout, this, [this] { step(Clock::shared().uptime()); });
    m_frameTimer->start();
}

void StreamingTextPacer::stopLoop()
{
    if (m_frameTimer) {
        m_frameTimer->stop();
        // A tick may be the caller: delete after it returns.
        m_frameTimer.release()->deleteLater();
    }
    m_lastTickAt = 0;
}

// The carry is cleared so that a later reveal does not start with leftover fractional units.
void StreamingTextPacer::snapToTarget()
{
    stopLoop();
    setDisplayed(m_targetText.size());
    m_carryChars = 0;
}

// Clamps to the target and bumps lineage whenever the new length is shorter than the text already
// shown.
void StreamingTextPacer::setDisplayed(qsizetype length)
{
    length = std::clamp<qsizetype>(length, 0, m_targetText.size());
    if (length < m_displayedText.size())
        ++m_lineage;
    m_displayedUTF16 = length;
    // Compares contents as well as lengths, because a rewrite can change the target while keeping
    // the same length; only an identical text skips the signal.
    if (m_displayedText.size() == length &&
        QStringView(m_displayedText) == QStringView(m_targetText).left(length))
        return;
    m_displayedText = m_targetText.left(length);
    emit displayedTextChanged();
}

void StreamingTextPacer::setNetworkPace(NetworkPace pace)
{
    if (pace == m_networkPace)
        return;
    m_networkPace = pace;
    emit networkPaceChanged();
}

// Each actual change of id bumps lineage, including a change to none on reset.
void StreamingTextPacer::setReplyID(std::optional<QString> id)
{
    if (id == m_replyID)
        return;
    ++m_lineage;
    m_replyID = std::move(id);
    emit replyIDChanged();
}
