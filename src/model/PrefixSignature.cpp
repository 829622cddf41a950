// The prefix signature lets a transcript request name the turns the client
// already holds, so that the host answers with only what came after them. It
// is computed on the main thread before each such request, over thousands of
// turns, so the lines are written straight into reusable buffers that go
// to the digest a buffer at a time: no byte array per turn or per member, and
// identifiers (nearly always ASCII) narrowed eight code units at a time.
//
// Hashing is the long pole, so for long prefixes a thread of the process
// writes the later lines into a ring of slots while the caller hashes. Both
// sides wait for each other only a couple of microseconds awake, then asleep
// on the slot counter, so neither burns a core the other needs. On the 5000
// generated turns of bench/BenchPrefixSignature.cpp (294 KB of lines, Release,
// medians on a shared 8-core machine) the signature takes 0.27-0.31 ms where
// hashing the ready lines alone takes 0.31-0.35 and the same code on one
// thread 0.42-0.44; building each line with Qt's encoder and hashing it takes
// 1.7. Confined to one core it writes its lines itself, as when the writer is
// busy with another signature or the prefix is short.
#include "model/Transcript.h"

#include "platform/Crypto.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <sched.h>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        if (_mm_movemask_epi8(
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-128)), _mm_setzero_si128())) != 0xFFFF)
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
    qsizetype units = turn.id.size() + turn.role.size() + optionalSize(turn.delivery) +
                      optionalSize(turn.phase) + optionalSize(turn.requestId) +
                      optionalSize(turn.authorAgent);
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

// Lines are gathered in slots of this size that go to the digest whenever
// the next line would not fit: the prefix as a whole is never held, and the
// digest is not called once per short line.
constexpr qsizetype slotCapacity = 32 * 1024;

// Writes the lines of `turns[from, to)` into slots of `slotCapacity` bytes (a
// slot grows only for a single longer line) and hands each full slot to
// `publish(data, size)`, which returns the next slot to write into. Returns
// how much of the last slot it wrote, which is left to the caller.
template <typename Publish>
qsizetype writeLines(const QList<Transcript::Turn> &turns, qsizetype from, qsizetype to,
                     std::vector<char> *slot, Publish &&publish)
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
    return out - begin;
}

inline void pause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// How many pauses take about two microseconds on this processor (a pause
// lasts from a few to over a hundred cycles, depending on the model).
int calibratedPauses()
{
    constexpr int probe = 2000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < probe; ++i)
        pause();
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return std::clamp(int(probe * 2000.0 / std::max(ns, 1.0)), 16, 4096);
}

// Waits until `ready(value of word)` holds and returns that value. A slot is
// usually a few microseconds away, so it first looks for a moment without
// sleeping; then it sleeps in the kernel until the other side stores into the
// word and notifies, so a thread that is not running (its core is busy, or
// it shares this one) is never waited for by burning the processor.
template <typename Ready>
std::uint32_t waitFor(const std::atomic<std::uint32_t> &word, int pauses, Ready &&ready)
{
    std::uint32_t value = word.load(std::memory_order_acquire);
    for (int i = 0; i < pauses && !ready(value); ++i) {
        pause();
        value = word.load(std::memory_order_acquire);
    }
    while (!ready(value)) {
        word.wait(value, std::memory_order_acquire);
        value = word.load(std::memory_order_acquire);
    }
    return value;
}

// Whether this thread may run on more than one core: on a single one the
// writer would only take turns with the caller.
bool severalCores()
{
#if defined(__linux__)
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return CPU_COUNT(&cores) > 1;
#endif
    return std::thread::hardware_concurrency() > 1;
}

// Who holds the writer. It lives outside the writer, with no destructor, so
// that a signature asked for while the process exits, after the writer is
// gone, finds it closed and writes its lines itself.
enum WriterUse : int
{
    Idle,
    Busy,
    Closed
};
constinit std::atomic<int> writerUse{Idle};

// A thread that writes signature lines while the caller hashes the slots
// already written: the digest is the long pole, so a long prefix costs little
// more than hashing its lines. One signature at a time uses it (between
// tryBegin() and the end of hash()); another that comes meanwhile writes its
// lines itself. The writer is destroyed with the other statics at exit, once
// no signature uses it, and its thread is stopped and joined then.
class LineWriterThread final
{
public:
    // True when the caller now holds the writer and must call hash().
    static bool tryBegin()
    {
        int idle = Idle;
        return writerUse.compare_exchange_strong(idle, Busy, std::memory_order_acquire);
    }

    // The writer, for the caller that holds it; nullptr (and released) when
    // it cannot help: it has no thread, or this process is a fork that has
    // none of its parent's threads.
    static LineWriterThread *held()
    {
        static LineWriterThread writer;
        if (writer.m_thread.joinable() && writer.m_owner == getpid())
            return &writer;
        end();
        return nullptr;
    }

    ~LineWriterThread()
    {
        // Waits for a signature that is using the writer to finish, which it
        // does in bounded time since the thread is still running; any later
        // one finds the writer closed.
        for (int idle = Idle; !writerUse.compare_exchange_weak(idle, Closed, std::memory_order_acquire);
             idle = Idle) {
            if (idle == Busy)
                writerUse.wait(Busy, std::memory_order_relaxed);
        }
        if (!m_thread.joinable())
            return;
        if (m_owner != getpid()) {
            m_thread.detach(); // a fork: the thread was never here
            return;
        }
        m_thread.request_stop();
        m_job.fetch_add(1, std::memory_order_release);
        m_job.notify_one();
        m_thread.join();
    }

    // Hashes the lines of `turns[0, count)` into `digest` and releases the
    // writer. The caller writes and hashes the first part itself while the
    // thread wakes up and starts on the rest; if the thread has not started
    // by then (every core is busy), the caller takes the rest back and writes
    // it too rather than wait for the thread to be scheduled.
    void hash(const QList<Transcript::Turn> &turns, qsizetype count, Crypto::Sha256 &digest)
    {
        const qsizetype split = count / 3;
        m_turns = &turns;
        m_from = split;
        m_count = count;
        m_written.store(0, std::memory_order_relaxed);
        m_hashed.store(0, std::memory_order_relaxed);
        m_claim.store(Posted, std::memory_order_release);
        m_job.fetch_add(1, std::memory_order_release);
        m_job.notify_one();

        std::vector<char> own(static_cast<std::size_t>(slotCapacity));
        const qsizetype last = writeLines(turns, 0, split, &own, [&](const char *data, qsizetype size) {
            digest.add(data, size);
            return &own;
        });
        digest.add(own.data(), last);

        std::uint32_t posted = Posted;
        if (m_claim.compare_exchange_strong(posted, TakenBack, std::memory_order_relaxed)) {
            const qsizetype rest =
                writeLines(turns, split, count, &own, [&](const char *data, qsizetype size) {
                    digest.add(data, size);
                    return &own;
                });
            digest.add(own.data(), rest);
            end();
            return;
        }
        for (std::uint32_t next = 0;; ++next) {
            const std::uint32_t written = waitFor(m_written, m_pauses, [next](std::uint32_t value) {
                return slotsIn(value) > next || (value & finishedBit);
            });
            if (slotsIn(written) <= next)
                break; // finished, and every slot is hashed
            const Slot &slot = m_slots[next % slotCount];
            digest.add(slot.bytes.data(), slot.size);
            m_hashed.store(next + 1, std::memory_order_release);
            m_hashed.notify_one();
        }
        end();
    }

private:
    static constexpr std::uint32_t slotCount = 8;
    // Whose the posted job is: the thread claims it when it wakes, unless the
    // caller has taken it back first.
    enum Claim : std::uint32_t
    {
        Posted,
        Claimed,
        TakenBack
    };
    // m_written holds twice the slots written, plus this once the last is.
    static constexpr std::uint32_t finishedBit = 1;
    static std::uint32_t slotsIn(std::uint32_t written) { return written >> 1; }

    struct Slot
    {
        std::vector<char> bytes = std::vector<char>(std::size_t(slotCapacity));
        qsizetype size = 0;
    };

    LineWriterThread() : m_owner(getpid()), m_pauses(calibratedPauses())
    {
        try {
            m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
        } catch (const std::system_error &) {
            // No thread to be had: every signature writes its own lines.
        }
    }

    static void end()
    {
        writerUse.store(Idle, std::memory_order_release);
        writerUse.notify_all();
    }

    void run(const std::stop_token &stop)
    {
        std::uint32_t job = 0;
        for (;;) {
            // Waiting for work sleeps: it may be minutes until the next one.
            m_job.wait(job, std::memory_order_acquire);
            job = m_job.load(std::memory_order_acquire);
            if (stop.stop_requested())
                return;
            std::uint32_t posted = Posted;
            if (!m_claim.compare_exchange_strong(posted, Claimed, std::memory_order_acquire))
                continue; // taken back, or already done on an earlier wake

            std::uint32_t written = 0;
            auto publish = [&](qsizetype size, std::uint32_t flags) {
                m_slots[written % slotCount].size = size;
                ++written;
                m_written.store(2 * written | flags, std::memory_order_release);
                m_written.notify_one();
            };
            const qsizetype last = writeLines(
                *m_turns, m_from, m_count, &m_slots[0].bytes, [&](const char *data, qsizetype size) {
                    Q_ASSERT(data == m_slots[written % slotCount].bytes.data());
                    Q_UNUSED(data);
                    publish(size, 0);
                    // The next slot is free once the caller has hashed what it held.
                    waitFor(m_hashed, m_pauses,
                            [&](std::uint32_t hashed) { return written - hashed < slotCount; });
                    return &m_slots[written % slotCount].bytes;
                });
            publish(last, finishedBit);
        }
    }

    const pid_t m_owner;
    const int m_pauses;
    // The job: set by the caller before it bumps m_job, read by the thread
    // after it sees the bump.
    const QList<Transcript::Turn> *m_turns = nullptr;
    qsizetype m_from = 0;
    qsizetype m_count = 0;
    Slot m_slots[slotCount];
    std::atomic<std::uint32_t> m_job{0};
    std::atomic<std::uint32_t> m_claim{TakenBack};
    std::atomic<std::uint32_t> m_written{0};
    std::atomic<std::uint32_t> m_hashed{0};
    std::jthread m_thread;
};

// Below this many turns handing the work over costs more than it saves.
constexpr qsizetype pipelineThreshold = 512;

} // namespace

QString Transcript::prefixSignature(const QList<Turn> &turns, qsizetype count)
{
    Q_ASSERT(count >= 0);
    const qsizetype n = std::clamp<qsizetype>(count, 0, turns.size());
    Crypto::Sha256 digest;
    LineWriterThread *writer = nullptr;
    if (n >= pipelineThreshold && severalCores() && LineWriterThread::tryBegin())
        writer = LineWriterThread::held();
    if (writer) {
        writer->hash(turns, n, digest);
    } else {
        std::vector<char> slot(static_cast<std::size_t>(slotCapacity));
        const qsizetype last = writeLines(turns, 0, n, &slot, [&](const char *data, qsizetype size) {
            digest.add(data, size);
            return &slot;
        });
        digest.add(slot.data(), last);
    }
    return QString::fromLatin1(digest.finish().toHex().left(16));
}

QByteArray Transcript::signatureLine(const Turn &turn)
{
    QByteArray line(lineBound(turn), Qt::Uninitialized);
    line.truncate(writeLine(turn, line.data()) - line.constData());
    return line;
}
