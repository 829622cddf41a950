#include "model/Transcript.h"

#include "model/detail/Members.h"
#include "platform/Crypto.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace members;

// --- Turn -------------------------------------------------------------------

Transcript::Turn::HandoffBanner Transcript::Turn::HandoffBanner::decode(const QJsonObject &json)
{
    HandoffBanner h;
    h.segmentId = string(json, "segmentId");
    h.fromAccountId = string(json, "fromAccountId");
    h.fromAccountLabel = string(json, "fromAccountLabel");
    h.fromEngine = string(json, "fromEngine");
    h.fromSessionId = string(json, "fromSessionId");
    h.toAccountId = string(json, "toAccountId");
    h.toAccountLabel = string(json, "toAccountLabel");
    h.toEngine = string(json, "toEngine");
    h.toSessionId = string(json, "toSessionId");
    h.timestamp = string(json, "timestamp");
    h.summary = string(json, "summary");
    h.handoffMarkdown = string(json, "handoffMarkdown");
    h.fromAgent = optionalString(json, "fromAgent");
    h.toAgent = optionalString(json, "toAgent");
    return h;
}

QJsonObject Transcript::Turn::HandoffBanner::toJson() const
{
    QJsonObject o{{QStringLiteral("segmentId"), segmentId},
                  {QStringLiteral("fromAccountId"), fromAccountId},
                  {QStringLiteral("fromAccountLabel"), fromAccountLabel},
                  {QStringLiteral("fromEngine"), fromEngine},
                  {QStringLiteral("fromSessionId"), fromSessionId},
                  {QStringLiteral("toAccountId"), toAccountId},
                  {QStringLiteral("toAccountLabel"), toAccountLabel},
                  {QStringLiteral("toEngine"), toEngine},
                  {QStringLiteral("toSessionId"), toSessionId},
                  {QStringLiteral("timestamp"), timestamp},
                  {QStringLiteral("summary"), summary},
                  {QStringLiteral("handoffMarkdown"), handoffMarkdown}};
    put(o, "fromAgent", fromAgent);
    put(o, "toAgent", toAgent);
    return o;
}

QString Transcript::Turn::stableID() const
{
    if (requestId)
        return QStringLiteral("request-") + requestId->toLower();
    return id;
}

Transcript::Turn Transcript::Turn::decode(const QJsonObject &json)
{
    Turn t;
    t.model = optionalString(json, "model");
    t.id = string(json, "id");
    t.role = string(json, "role");
    t.text = string(json, "text");
    t.tools = records(json, "tools", &TranscriptTool::decode);
    t.thinking = optionalString(json, "thinking");
    t.delivery = optionalString(json, "delivery");
    t.deliveryTarget = optionalString(json, "deliveryTarget");
    t.interjected = optionalBoolean(json, "interjected");
    t.timestamp = optionalString(json, "timestamp");
    t.endOfTurn = optionalBoolean(json, "endOfTurn");
    t.phase = optionalString(json, "phase");
    t.authorEngine = optionalString(json, "authorEngine");
    t.authorLabel = optionalString(json, "authorLabel");
    t.authorAgent = optionalString(json, "authorAgent");
    t.handoff = optionalRecord(json, "handoff", &HandoffBanner::decode);
    t.requestId = optionalString(json, "requestId");
    return t;
}

Transcript::Turn Transcript::Turn::fromJson(const JsonReader &json)
{
    return decodeUnderReader<Turn>(json);
}

QJsonObject Transcript::Turn::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("role"), role},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("tools"), arrayOf(tools)}};
    put(o, "model", model);
    put(o, "thinking", thinking);
    put(o, "delivery", delivery);
    put(o, "deliveryTarget", deliveryTarget);
    put(o, "interjected", interjected);
    put(o, "timestamp", timestamp);
    put(o, "endOfTurn", endOfTurn);
    put(o, "phase", phase);
    put(o, "authorEngine", authorEngine);
    put(o, "authorLabel", authorLabel);
    put(o, "authorAgent", authorAgent);
    putRecord(o, "handoff", handoff);
    put(o, "requestId", requestId);
    return o;
}

// --- Union chain, plan, delta -----------------------------------------------

Transcript::UnionSegment Transcript::UnionSegment::decode(const QJsonObject &json)
{
    UnionSegment s;
    s.segmentId = string(json, "segmentId");
    s.accountId = string(json, "accountId");
    s.accountLabel = string(json, "accountLabel");
    s.engine = string(json, "engine");
    s.nativeSessionId = string(json, "nativeSessionId");
    s.startedAt = string(json, "startedAt");
    s.handedOffAt = optionalString(json, "handedOffAt");
    s.handoffSummary = optionalString(json, "handoffSummary");
    s.agent = optionalString(json, "agent");
    return s;
}

QJsonObject Transcript::UnionSegment::toJson() const
{
    QJsonObject o{{QStringLiteral("segmentId"), segmentId},     {QStringLiteral("accountId"), accountId},
                  {QStringLiteral("accountLabel"), accountLabel}, {QStringLiteral("engine"), engine},
                  {QStringLiteral("nativeSessionId"), nativeSessionId}, {QStringLiteral("startedAt"), startedAt}};
    put(o, "handedOffAt", handedOffAt);
    put(o, "handoffSummary", handoffSummary);
    put(o, "agent", agent);
    return o;
}

Transcript::UnionChain Transcript::UnionChain::decode(const QJsonObject &json)
{
    UnionChain c;
    c.logicalId = string(json, "logicalId");
    c.unionMode = boolean(json, "unionMode");
    c.activeSegmentId = string(json, "activeSegmentId");
    c.segments = records(json, "segments", &UnionSegment::decode);
    return c;
}

Transcript::UnionChain Transcript::UnionChain::fromJson(const JsonReader &json)
{
    return decodeUnderReader<UnionChain>(json);
}

QJsonObject Transcript::UnionChain::toJson() const
{
    return QJsonObject{{QStringLiteral("logicalId"), logicalId},
                       {QStringLiteral("unionMode"), unionMode},
                       {QStringLiteral("activeSegmentId"), activeSegmentId},
                       {QStringLiteral("segments"), arrayOf(segments)}};
}

Transcript::Plan Transcript::Plan::decode(const QJsonObject &json)
{
    Plan p;
    p.items = records(json, "items", &TranscriptTool::TaskChange::decode);
    p.fromEarlierMessage = boolean(json, "fromEarlierMessage");
    p.closed = boolean(json, "closed");
    p.updatedAt = optionalString(json, "updatedAt");
    return p;
}

QJsonObject Transcript::Plan::toJson() const
{
    QJsonObject o{{QStringLiteral("items"), arrayOf(items)},
                  {QStringLiteral("fromEarlierMessage"), fromEarlierMessage},
                  {QStringLiteral("closed"), closed}};
    put(o, "updatedAt", updatedAt);
    return o;
}

Transcript::Delta Transcript::Delta::decode(const QJsonObject &json)
{
    return Delta{integer(json, "replaceFrom")};
}

QJsonObject Transcript::Delta::toJson() const
{
    return QJsonObject{{QStringLiteral("replaceFrom"), replaceFrom}};
}

// --- Transcript -------------------------------------------------------------

Transcript Transcript::decode(const QJsonObject &json)
{
    Transcript t;
    t.id = string(json, "id");
    t.title = string(json, "title");
    t.turns = records(json, "turns", &Turn::decode);
    t.truncated = boolean(json, "truncated");
    t.updatedAt = optionalString(json, "updatedAt");
    t.gitBranch = optionalString(json, "gitBranch");
    t.version = optionalString(json, "version");
    t.desktopSession = optionalBoolean(json, "desktopSession");
    t.desktopPermissionMode = optionalString(json, "desktopPermissionMode");
    t.inputTokens = optionalInteger(json, "inputTokens");
    t.outputTokens = optionalInteger(json, "outputTokens");
    t.taskPlan = optionalRecord(json, "taskPlan", &Plan::decode);
    t.unionChain = optionalRecord(json, "unionChain", &UnionChain::decode);
    t.delta = optionalRecord(json, "delta", &Delta::decode);
    return t;
}

Transcript Transcript::fromJson(const JsonReader &json)
{
    return decodeUnderReader<Transcript>(json);
}

QJsonObject Transcript::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("turns"), arrayOf(turns)},
                  {QStringLiteral("truncated"), truncated}};
    put(o, "updatedAt", updatedAt);
    put(o, "gitBranch", gitBranch);
    put(o, "version", version);
    put(o, "desktopSession", desktopSession);
    put(o, "desktopPermissionMode", desktopPermissionMode);
    put(o, "inputTokens", inputTokens);
    put(o, "outputTokens", outputTokens);
    putRecord(o, "taskPlan", taskPlan);
    putRecord(o, "unionChain", unionChain);
    putRecord(o, "delta", delta);
    return o;
}

// --- Prefix signature -------------------------------------------------------

namespace {

// UTF-8 of `text` written at `out`, which has room for three bytes per code
// unit; returns the end. Identifiers are nearly always ASCII, so eight code
// units at a time are checked and narrowed together. A lone surrogate is
// written as U+FFFD.
inline char *encodeUtf8(QStringView text, char *out)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
#if defined(__SSE2__)
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Any unit of 0x80 or above has a bit set outside the low seven.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-128)), _mm_setzero_si128())) !=
            0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
        p += 8;
        out += 8;
    }
#endif
    while (p < end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            const char16_t v = (u >= 0xD800 && u <= 0xDFFF) ? char16_t(0xFFFD) : u;
            *out++ = char(0xE0 | (v >> 12));
            *out++ = char(0x80 | ((v >> 6) & 0x3F));
            *out++ = char(0x80 | (v & 0x3F));
        }
    }
    return out;
}

inline char *writeNumber(qsizetype value, char *out)
{
    if (value < 10) {
        *out++ = char('0' + value);
        return out;
    }
    return std::to_chars(out, out + 24, value).ptr;
}

constexpr qsizetype prefetchDistance = 8;

inline void prefetchText(const QString &text)
{
#if defined(__GNUC__)
    __builtin_prefetch(text.constData());
#else
    Q_UNUSED(text);
#endif
}

inline void prefetchLine(const Transcript::Turn &turn)
{
#if defined(__GNUC__)
    __builtin_prefetch(&turn.phase);
    __builtin_prefetch(&turn.authorAgent);
    __builtin_prefetch(&turn.handoff);
    __builtin_prefetch(reinterpret_cast<const char *>(&turn.handoff) + sizeof(turn.handoff) - 1);
#endif
    prefetchText(turn.id);
    prefetchText(turn.role);
    if (turn.delivery)
        prefetchText(*turn.delivery);
    if (turn.requestId)
        prefetchText(*turn.requestId);
}

inline qsizetype optionalSize(const std::optional<QString> &text)
{
    return text ? text->size() : 0;
}

// The most bytes the line of `turn` can take.
inline qsizetype lineBound(const Transcript::Turn &turn)
{
    qsizetype units = turn.id.size() + turn.role.size() + optionalSize(turn.delivery) + optionalSize(turn.phase) +
                      optionalSize(turn.requestId) + optionalSize(turn.authorAgent);
    if (turn.handoff)
        units += optionalSize(turn.handoff->fromAgent) + optionalSize(turn.handoff->toAgent);
    return 3 * units + 3 * 21 + 16;
}

// Writes the signature line of `turn` (with its line feed) at `out`, which
// has room for lineBound(turn) bytes; returns the end.
inline char *writeLine(const Transcript::Turn &turn, char *out)
{
    out = encodeUtf8(turn.id, out);
    *out++ = '\0';
    out = encodeUtf8(turn.role, out);
    *out++ = '\0';
    out = writeNumber(turn.text.size(), out); // UTF-16 code units
    *out++ = '\0';
    out = writeNumber(optionalSize(turn.thinking), out);
    *out++ = '\0';
    out = writeNumber(turn.tools.size(), out);
    *out++ = '\0';
    if (turn.delivery)
        out = encodeUtf8(*turn.delivery, out);
    *out++ = '\0';
    if (turn.phase)
        out = encodeUtf8(*turn.phase, out);
    *out++ = '\0';
    if (turn.requestId)
        out = encodeUtf8(*turn.requestId, out);

    // The agent path: the named agents, empty names left out, joined by "/".
    char separator = '\0';
    auto agent = [&](const std::optional<QString> &name) {
        if (!name || name->isEmpty())
            return;
        *out++ = separator;
        out = encodeUtf8(*name, out);
        separator = '/';
    };
    agent(turn.authorAgent);
    if (turn.handoff) {
        agent(turn.handoff->fromAgent);
        agent(turn.handoff->toAgent);
    }
    *out++ = '\n';
    return out;
}

} // namespace

namespace {

constexpr qsizetype slotCapacity = 32 * 1024;

// Writes the lines of `turns[from, to)` into slots of `slotCapacity` bytes
// (a slot grows only for a single longer line) and hands each full slot to
// `publish(data, size)`, which returns the next slot to write into.
template<typename Publish>
void writeLines(const QList<Transcript::Turn> &turns, qsizetype from, qsizetype to, std::vector<char> *slot,
                Publish &&publish)
{
    char *begin = slot->data();
    char *out = begin;
    for (qsizetype i = from; i < to; ++i) {
        // The few texts a line reads lie scattered between the large ones:
        // ask for those of a later turn early, so the reads overlap.
        if (i + prefetchDistance < to)
            prefetchLine(turns.at(i + prefetchDistance));
        const Transcript::Turn &turn = turns.at(i);
        const qsizetype bound = lineBound(turn);
        if (out - begin + bound > qsizetype(slot->size())) {
            slot = publish(begin, out - begin);
            if (qsizetype(slot->size()) < bound)
                slot->resize(std::size_t(bound));
            begin = out = slot->data();
        }
        out = writeLine(turn, out);
    }
    publish(begin, out - begin);
}

inline void pause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Waits for `ready()` without sleeping for the first moments (a slot is
// usually a few microseconds away), then gives the processor up between looks.
template<typename Ready>
void waitUntil(Ready &&ready)
{
    for (int spins = 0; !ready(); ++spins) {
        if (spins < 4096)
            pause();
        else
            std::this_thread::yield();
    }
}

// A thread of the process that writes signature lines while the caller
// hashes the slots already written: the digest is the long pole, so a long
// prefix costs little more than hashing its lines. One signature at a time
// uses it; another that comes meanwhile writes its lines itself.
class LineWriterThread final
{
public:
    static LineWriterThread &shared()
    {
        // Never destroyed: the thread waits for work until the process ends.
        static LineWriterThread *const writer = new LineWriterThread;
        return *writer;
    }

    bool tryBegin() { return m_use.try_lock(); }

    // Hashes the lines of `turns[0, count)` into `digest`; between tryBegin()
    // and here the caller holds the writer. The caller writes and hashes the
    // first third itself while the thread wakes up and starts on the rest.
    void hash(const QList<Transcript::Turn> &turns, qsizetype count, Crypto::Sha256 &digest)
    {
        const qsizetype split = count / 3;
        {
            std::lock_guard lock(m_jobLock);
            m_turns = &turns;
            m_from = split;
            m_count = count;
            m_written.store(0, std::memory_order_relaxed);
            m_hashed.store(0, std::memory_order_relaxed);
            m_finished.store(false, std::memory_order_relaxed);
            m_hasJob = true;
        }
        m_jobReady.notify_one();
        std::vector<char> own(static_cast<std::size_t>(slotCapacity));
        writeLines(turns, 0, split, &own, [&](const char *data, qsizetype size) {
            digest.add(data, size);
            return &own;
        });
        for (qint64 next = 0;; ++next) {
            waitUntil([&] {
                return m_written.load(std::memory_order_acquire) > next || m_finished.load(std::memory_order_acquire);
            });
            if (m_written.load(std::memory_order_acquire) <= next)
                break; // finished, and every slot is hashed
            const Slot &slot = m_slots[std::size_t(next % slotCount)];
            digest.add(slot.bytes.data(), slot.size);
            m_hashed.store(next + 1, std::memory_order_release);
        }
        m_use.unlock();
    }

private:
    static constexpr int slotCount = 8;
    struct Slot
    {
        std::vector<char> bytes = std::vector<char>(std::size_t(slotCapacity));
        qsizetype size = 0;
    };

    LineWriterThread() { std::thread([this] { run(); }).detach(); }

    void run()
    {
        for (;;) {
            std::unique_lock lock(m_jobLock);
            m_jobReady.wait(lock, [this] { return m_hasJob; });
            m_hasJob = false;
            const QList<Transcript::Turn> &turns = *m_turns;
            const qsizetype from = m_from;
            const qsizetype count = m_count;
            lock.unlock();

            qint64 written = 0;
            writeLines(turns, from, count, &m_slots[0].bytes, [&](const char *data, qsizetype size) {
                Slot &full = m_slots[std::size_t(written % slotCount)];
                full.size = size;
                Q_ASSERT(data == full.bytes.data());
                ++written;
                m_written.store(written, std::memory_order_release);
                // The next slot is free once the caller has hashed what it held.
                waitUntil([&] { return written - m_hashed.load(std::memory_order_acquire) < slotCount; });
                return &m_slots[std::size_t(written % slotCount)].bytes;
            });
            m_finished.store(true, std::memory_order_release);
        }
    }

    std::mutex m_use;
    std::mutex m_jobLock;
    std::condition_variable m_jobReady;
    bool m_hasJob = false;
    const QList<Transcript::Turn> *m_turns = nullptr;
    qsizetype m_from = 0;
    qsizetype m_count = 0;
    Slot m_slots[slotCount];
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_hashed{0};
    std::atomic<bool> m_finished{false};
};

// Below this many turns handing the work over costs more than it saves.
constexpr qsizetype pipelineThreshold = 512;

} // namespace

QString Transcript::prefixSignature(const QList<Turn> &turns, qsizetype count)
{
    Q_ASSERT(count >= 0);
    const qsizetype n = std::clamp<qsizetype>(count, 0, turns.size());
    // Lines are gathered in bounded slots that go to the digest whenever one
    // fills up: the prefix as a whole is never held, and the digest is not
    // called once per short line.
    Crypto::Sha256 digest;
    LineWriterThread &writer = LineWriterThread::shared();
    if (n >= pipelineThreshold && writer.tryBegin()) {
        writer.hash(turns, n, digest);
    } else {
        std::vector<char> slot(static_cast<std::size_t>(slotCapacity));
        writeLines(turns, 0, n, &slot, [&](const char *data, qsizetype size) {
            digest.add(data, size);
            return &slot;
        });
    }
    return QString::fromLatin1(digest.finish().toHex().left(16));
}

QByteArray Transcript::signatureLine(const Turn &turn)
{
    QByteArray line(lineBound(turn), Qt::Uninitialized);
    line.truncate(writeLine(turn, line.data()) - line.constData());
    return line;
}

// --- Delta merge ------------------------------------------------------------

std::optional<Transcript> Transcript::mergingDelta(const Transcript &base) const &
{
    return Transcript(*this).mergingDelta(base);
}

std::optional<Transcript> Transcript::mergingDelta(const Transcript &base) &&
{
    if (!delta)
        return std::move(*this);
    const qint64 from = delta->replaceFrom;
    if (from < 0 || from > base.turns.size())
        return std::nullopt;
    QList<Turn> merged;
    merged.reserve(from + turns.size());
    merged.append(base.turns.constBegin(), base.turns.constBegin() + from);
    merged.append(std::move(turns));
    turns = std::move(merged);
    delta.reset();
    return std::move(*this);
}
