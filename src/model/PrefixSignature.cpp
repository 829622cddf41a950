// The prefix signature lets a transcript request name the turns the client
// already holds, so that the host answers with only what came after them. It
// is computed on the main thread before each such request, over thousands of
// turns, so the lines are written straight into reusable buffers that go to
// the digest a chunk of turns at a time: no byte array per turn or per member,
// and members (nearly always short and ASCII) narrowed in a few wide loads.
//
// Hashing is the long pole, and writing the lines of a long prefix costs
// about as much again: their members lie scattered over the heap, each read
// once. So for long prefixes two threads of the process write chunks of lines
// into a ring of slots while the caller hashes them in order. The caller
// writes the first chunks itself while the threads wake, then any chunk it
// needs that no thread has taken, and also one a thread took but has not
// written a moment later (that thread may have lost its core): the threads'
// help is taken when it comes and never waited for, except at the end, for a
// thread still writing a chunk the caller wrote as well. On the 5000
// generated turns of bench/BenchPrefixSignature.cpp (294 KB of lines,
// Release, medians on a shared 8-core machine) the signature takes 1.05 to
// 1.15 times what hashing the ready lines alone takes while cores are to
// spare, where the same code on one thread takes about 1.5 times and
// building each line with Qt's encoder and hashing it 8 times; when every
// core is busy the threads help little. Confined to one core it writes its
// lines itself, as when the writers are busy with another signature or the
// prefix is short.
#include "model/Transcript.h"

#include "platform/Crypto.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sched.h>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#endif

namespace {

// UTF-8 of the code units [p, end) at `out`, which has room for three bytes
// per code unit; returns the end. A lone surrogate is written as U+FFFD.
char *encodeUtf8Units(const char16_t *p, const char16_t *const end, char *out)
{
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

// UTF-8 of `text` written at `out`, which has room for three bytes per code
// unit; returns the end. The members of a line are short and nearly always
// ASCII, so they are first narrowed whole, in a few loads that may overlap
// and with no loop whose length follows the text's (each loop end the
// processor mispredicts costs more than narrowing the member); a text that
// turns out not to be ASCII is written again unit by unit.
[[gnu::always_inline]] inline char *encodeUtf8(QStringView text, char *out)
{
    const char16_t *const p = text.utf16();
    const qsizetype n = text.size();
#if defined(__SSE2__)
    __m128i seen;
    if (n >= 8) {
        seen = _mm_setzero_si128();
        for (qsizetype i = 0; i + 8 < n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            seen = _mm_or_si128(seen, units);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(units, units));
        }
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 8));
        seen = _mm_or_si128(seen, last);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + n - 8), _mm_packus_epi16(last, last));
    } else if (n >= 4) {
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + n - 4));
        seen = _mm_or_si128(first, last);
        const int head = _mm_cvtsi128_si32(_mm_packus_epi16(first, first));
        const int tail = _mm_cvtsi128_si32(_mm_packus_epi16(last, last));
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
    } else {
        if (n == 0)
            return out;
        // One to three units: the first, the middle and the last cover them.
        const char16_t a = p[0], b = p[n / 2], c = p[n - 1];
        if ((a | b | c) < 0x80) {
            out[0] = char(a);
            out[n / 2] = char(b);
            out[n - 1] = char(c);
            return out + n;
        }
        return encodeUtf8Units(p, p + n, out);
    }
    // Any unit of 0x80 or above has a bit set outside the low seven.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(seen, _mm_set1_epi16(-128)), _mm_setzero_si128())) ==
        0xFFFF) [[likely]]
        return out + n;
#endif
    return encodeUtf8Units(p, p + n, out);
}

inline char *writeNumber(qsizetype value, char *out)
{
    if (value < 10) {
        *out++ = char('0' + value);
        return out;
    }
    return std::to_chars(out, out + 24, value).ptr;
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

// Lines are written and hashed this many turns at a time: a few kilobytes,
// so that the digest is not called once per short line and the threads hand
// work to each other often enough to share it evenly.
constexpr qsizetype chunkTurns = 128;
constexpr std::size_t chunkBytes = 16 * 1024; // room for a chunk of typical lines

// Writes the lines of `turns[from, to)` at the start of `bytes`, which grows
// when they do not fit; returns how many bytes they took.
qsizetype writeChunk(const QList<Transcript::Turn> &turns, qsizetype from, qsizetype to,
                     std::vector<char> &bytes)
{
    char *out = bytes.data();
    char *limit = out + bytes.size();
    for (qsizetype i = from; i < to; ++i) {
        const Transcript::Turn &turn = turns.at(i);
        const qsizetype bound = lineBound(turn);
        if (limit - out < bound) {
            const qsizetype used = out - bytes.data();
            bytes.resize(std::max(2 * bytes.size(), std::size_t(used + bound)));
            out = bytes.data() + used;
            limit = bytes.data() + bytes.size();
        }
        out = writeLine(turn, out);
    }
    return out - bytes.data();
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

// A counter one side moves and the other waits on. A chunk is usually a few
// microseconds away, so a wait first looks for a moment without sleeping;
// then it sleeps in the kernel until the value moves, so that a thread that
// is not running (its core is busy, or it shares this one) is never waited
// for by burning the processor. A sleep lasts a millisecond at most: a wake
// that went astray costs that much, never a hang.
class Progress final
{
public:
    std::uint32_t load() const { return m_value.load(std::memory_order_acquire); }

    // Sets the value and wakes whoever sleeps on it. The store and the look
    // at the sleepers are ordered against a sleeper's announcing itself and
    // looking at the value, so that one of the two sees the other.
    void store(std::uint32_t value)
    {
        m_value.store(value, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) != 0)
            wake();
    }

    // The value once `ready(value)` holds.
    template <typename Ready> std::uint32_t waitFor(int pauses, Ready &&ready)
    {
        std::uint32_t value = load();
        for (int i = 0; i < pauses && !ready(value); ++i) {
            pause();
            value = load();
        }
        while (!ready(value)) {
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            value = m_value.load(std::memory_order_seq_cst);
            if (!ready(value))
                sleep(value);
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            value = load();
        }
        return value;
    }

private:
    void sleep(std::uint32_t value)
    {
#if defined(__linux__)
        const timespec limit{0, 1'000'000};
        syscall(SYS_futex, &m_value, FUTEX_WAIT_PRIVATE, value, &limit, nullptr, 0);
#else
        m_value.wait(value, std::memory_order_acquire);
#endif
    }

    void wake()
    {
#if defined(__linux__)
        syscall(SYS_futex, &m_value, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
#else
        m_value.notify_all();
#endif
    }

    std::atomic<std::uint32_t> m_value{0};
    std::atomic<std::uint32_t> m_sleepers{0};
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// How many cores this thread may run on.
int coreCount()
{
#if defined(__linux__)
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return CPU_COUNT(&cores);
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Who holds the writers. It lives outside them, with no destructor, so that a
// signature asked for while the process exits, after the writers are gone,
// finds them closed and writes its lines itself.
enum WriterUse : int
{
    Idle,
    Busy,
    Closed
};
constinit std::atomic<int> writerUse{Idle};

// Threads that write chunks of signature lines while the caller hashes the
// chunks already written. One signature at a time uses them (between
// tryBegin() and the end of hash()); another that comes meanwhile writes its
// lines itself. They are destroyed with the other statics at exit, once no
// signature uses them, and stopped and joined then.
//
// Every side takes chunks in order from one counter, which also carries the
// number of the signature they belong to. A new signature first gives the
// counter its new number with nothing to take, and only then changes what the
// threads read of it (its turns, their count, the slots' marks); a thread
// writes only after taking a chunk from the counter under the number it
// started from, so a thread still looking at a finished signature can take
// nothing of the next, nor work on the next with what it read of the last
// (help() says why). A thread writes chunk k into slot k % slotCount, and
// takes it only once the chunk that slot held before is hashed and no thread
// writes into the slot any more; the caller writes the chunks it does not
// find written into a buffer of its own. A chunk that is taken is written at
// once, and the caller returns only when every chunk a thread took is
// written, so no thread holds any part of a job that is over.
class LineWriters final
{
public:
    // True when the caller now holds the writers and must call hash().
    static bool tryBegin()
    {
        int idle = Idle;
        return writerUse.compare_exchange_strong(idle, Busy, std::memory_order_acquire);
    }

    // The writers, for the caller that holds them; nullptr (and released)
    // when they cannot help: there are no threads, or this process is a fork
    // that has none of its parent's threads.
    static LineWriters *held()
    {
        static LineWriters writers;
        if (writers.m_threads[0].joinable() && writers.m_owner == getpid())
            return &writers;
        end();
        return nullptr;
    }

    ~LineWriters()
    {
        // Waits for a signature that is using the writers to finish, which it
        // does in bounded time since the caller writes whatever no thread has
        // taken; any later one finds the writers closed.
        for (int idle = Idle; !writerUse.compare_exchange_weak(idle, Closed, std::memory_order_acquire);
             idle = Idle) {
            if (idle == Busy)
                writerUse.wait(Busy, std::memory_order_relaxed);
        }
        if (m_owner != getpid()) {
            for (std::jthread &thread : m_threads) {
                if (thread.joinable())
                    thread.detach(); // a fork: the threads were never here
            }
            return;
        }
        for (std::jthread &thread : m_threads)
            thread.request_stop();
        m_job.fetch_add(1, std::memory_order_release);
        m_job.notify_all();
        for (std::jthread &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
    }

    // Hashes the lines of `turns[0, count)` into `digest` and releases the
    // writers.
    void hash(const QList<Transcript::Turn> &turns, qsizetype count, Crypto::Sha256 &digest)
    {
        const auto chunks = std::uint32_t((count + chunkTurns - 1) / chunkTurns);
        // The caller writes the first chunks itself while the threads wake:
        // about the time a sleeping thread takes to start on a shared machine.
        const std::uint32_t own = std::min(chunks, std::max<std::uint32_t>(1, chunks / 10));
        // First the counter takes this job's number with nothing to take, so
        // that no claim of an earlier job succeeds from here on; then the job
        // is set; then its number is opened for claims.
        const std::uint64_t job = (m_claims.load(std::memory_order_relaxed) >> 32) + 1;
        m_claims.store(job << 32 | closed, std::memory_order_relaxed);
        for (Slot &slot : m_slots)
            slot.written.store(noChunk);
        m_freed.store(0);
        m_turns.store(&turns, std::memory_order_release);
        m_count.store(count, std::memory_order_release);
        m_chunks.store(chunks, std::memory_order_release);
        m_claims.store(job << 32 | own, std::memory_order_release);
        m_job.fetch_add(1, std::memory_order_release);
        m_job.notify_all();

        m_byThread.assign(chunks, false);
        std::uint32_t freed = 0;
        // A chunk is free again once it is hashed and no thread is still
        // writing it into its slot.
        const auto slotFree = [&](std::uint32_t chunk) {
            return !m_byThread[chunk] || m_slots[chunk % slotCount].written.load() == chunk;
        };
        for (std::uint32_t next = 0; next < chunks; ++next) {
            Slot &slot = m_slots[next % slotCount];
            bool written = false;
            if (next >= own) {
                // Write it here when no thread has taken it (they are late, or
                // not running); when one is writing it, wait a moment, then
                // write it here too rather than wait for a thread that may
                // have lost its core.
                std::uint64_t untaken = job << 32 | next;
                m_byThread[next] = !m_claims.compare_exchange_strong(
                    untaken, untaken + 1, std::memory_order_acquire, std::memory_order_relaxed);
                written = m_byThread[next] && slot.written.load() == next;
                for (int i = 0; m_byThread[next] && !written && i < 2 * m_pauses; ++i) {
                    pause();
                    written = slot.written.load() == next;
                }
            }
            if (written) {
                digest.add(slot.bytes.data(), slot.size);
            } else {
                const qsizetype from = qsizetype(next) * chunkTurns;
                digest.add(m_own.data(), writeChunk(turns, from, std::min(count, from + chunkTurns), m_own));
            }
            while (freed <= next && slotFree(freed))
                ++freed;
            m_freed.store(freed);
        }
        // A thread still writing a chunk that was written here as well reads
        // the turns: it finishes before the caller may let them go.
        for (; freed < chunks; ++freed)
            m_slots[freed % slotCount].written.waitFor(m_pauses,
                                                       [&](std::uint32_t) { return slotFree(freed); });
        m_freed.store(freed);
        end();
    }

private:
    static constexpr int threadCount = 2;
    static constexpr std::uint32_t slotCount = 16;
    static constexpr std::uint32_t noChunk = ~std::uint32_t(0);
    // The counter's low half while a job is set up: past any chunk count.
    static constexpr std::uint32_t closed = ~std::uint32_t(0);

    struct alignas(64) Slot
    {
        std::vector<char> bytes = std::vector<char>(chunkBytes);
        qsizetype size = 0;
        // The chunk the bytes hold once written, noChunk before.
        Progress written;
    };

    LineWriters() : m_owner(getpid()), m_pauses(calibratedPauses())
    {
        // One thread less than there are cores, so that the caller keeps one.
        const int threads = std::min(threadCount, coreCount() - 1);
        try {
            for (int i = 0; i < threads; ++i)
                m_threads[i] = std::jthread([this](std::stop_token stop) { run(stop); });
        } catch (const std::system_error &) {
            // No thread to be had: the signatures write their own lines.
        }
    }

    static void end()
    {
        writerUse.store(Idle, std::memory_order_release);
        writerUse.notify_all();
    }

    // Takes the next chunk of signature `job` when there is one and its slot
    // is free, that is when fewer than slotCount chunks are taken past the
    // `freed` first.
    std::optional<std::uint32_t> claim(std::uint64_t job, std::uint32_t chunks, std::uint32_t freed)
    {
        std::uint64_t word = m_claims.load(std::memory_order_relaxed);
        for (;;) {
            const auto chunk = std::uint32_t(word);
            if (word >> 32 != job || chunk >= chunks || chunk - freed >= slotCount)
                return std::nullopt;
            if (m_claims.compare_exchange_weak(word, word + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed))
                return chunk;
        }
    }

    void write(const QList<Transcript::Turn> &turns, qsizetype count, std::uint32_t chunk)
    {
        Slot &slot = m_slots[chunk % slotCount];
        const qsizetype from = qsizetype(chunk) * chunkTurns;
        slot.size = writeChunk(turns, from, std::min(count, from + chunkTurns), slot.bytes);
        slot.written.store(chunk);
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
            help();
        }
    }

    // Writes chunks of the current signature until none is left to take.
    //
    // It never works on another signature than the one whose open number it
    // read. Reading that number (acquire, from the caller's release) makes the
    // job's turns, count, chunk count and freed count, stored before it, the
    // oldest values the reads below can see. A newer value can only come from
    // a later job, which stored it (release) after closing the counter under
    // its own number; a thread that reads it (acquire) therefore sees that
    // closing too, or something after it, at its next look at the counter, and
    // its claim fails. So a claim that succeeds was made with this job's
    // values alone, and the job's caller, which finds the chunk taken, waits
    // for it to be written before it returns: no thread touches the turns or
    // slots of a signature that is over or not yet its own.
    void help()
    {
        const std::uint64_t word = m_claims.load(std::memory_order_acquire);
        if (std::uint32_t(word) == closed)
            return; // being set up: its threads are woken once it is open
        const std::uint64_t job = word >> 32;
        const QList<Transcript::Turn> *turns = m_turns.load(std::memory_order_acquire);
        const qsizetype count = m_count.load(std::memory_order_acquire);
        const std::uint32_t chunks = m_chunks.load(std::memory_order_acquire);
        for (;;) {
            const std::uint32_t freed = m_freed.load();
            if (const std::optional<std::uint32_t> chunk = claim(job, chunks, freed)) {
                write(*turns, count, *chunk);
                continue;
            }
            const std::uint64_t word = m_claims.load(std::memory_order_acquire);
            if (word >> 32 != job || std::uint32_t(word) >= chunks)
                return; // every chunk is taken, or the signature is over
            // The ring is full: the next slot frees once the caller hashes.
            m_freed.waitFor(m_pauses, [freed](std::uint32_t now) { return now != freed; });
        }
    }

    const pid_t m_owner;
    const int m_pauses;
    // The job: set by the caller between closing m_claims under the job's
    // number and opening it; atomic because a thread late from the job before
    // may still read them while they change.
    std::atomic<const QList<Transcript::Turn> *> m_turns{nullptr};
    std::atomic<qsizetype> m_count{0};
    std::atomic<std::uint32_t> m_chunks{0};
    Slot m_slots[slotCount];
    std::vector<char> m_own = std::vector<char>(chunkBytes); // the chunks the caller writes
    std::vector<bool> m_byThread; // of each chunk of the job: whether a thread took it
    // The job's number (high half) and the next chunk to take (low half).
    alignas(64) std::atomic<std::uint64_t> m_claims{0};
    // How many chunks of the job the caller has hashed whose slots no
    // thread writes into any more.
    alignas(64) Progress m_freed;
    alignas(64) std::atomic<std::uint32_t> m_job{0};
    std::jthread m_threads[threadCount];
};

// Below this many turns handing the work over costs more than it saves.
constexpr qsizetype pipelineThreshold = 512;

} // namespace

QString Transcript::prefixSignature(const QList<Turn> &turns, qsizetype count)
{
    Q_ASSERT(count >= 0);
    const qsizetype n = std::clamp<qsizetype>(count, 0, turns.size());
    Crypto::Sha256 digest;
    LineWriters *writers = nullptr;
    if (n >= pipelineThreshold && coreCount() > 1 && LineWriters::tryBegin())
        writers = LineWriters::held();
    if (writers) {
        writers->hash(turns, n, digest);
    } else {
        std::vector<char> bytes(chunkBytes);
        for (qsizetype from = 0; from < n; from += chunkTurns)
            digest.add(bytes.data(), writeChunk(turns, from, std::min(n, from + chunkTurns), bytes));
    }
    return QString::fromLatin1(digest.finish().toHex().left(16));
}

QByteArray Transcript::signatureLine(const Turn &turn)
{
    QByteArray line(lineBound(turn), Qt::Uninitialized);
    line.truncate(writeLine(turn, line.data()) - line.constData());
    return line;
}
