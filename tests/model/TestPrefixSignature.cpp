#include "model/Transcript.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

namespace testprefixsignature {

namespace {

// Varied turns: identifiers of every UTF-8 length (ASCII runs longer and
// shorter than the eight units narrowed at once, accents, Chinese, emoji),
// optional members present and absent, agent paths with empty names.
Transcript::Turn variedTurn(int i)
{
    static const QString tails[] = {QString(),
                                    QStringLiteral("é"),
                                    QStringLiteral("abcdefghij"),
                                    QStringLiteral("构建修复"),
                                    QStringLiteral("\U0001F600x"),
                                    QStringLiteral("abcdefgh\u00e9abcdefgh"),
                                    QStringLiteral("a")};
    Transcript::Turn t;
    t.id = QStringLiteral("turn-%1-").arg(i) + tails[i % 7];
    t.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
    t.text = QString(i % 300, u'x');
    if (i % 2)
        t.thinking = QString(i % 13, u'y');
    t.tools.resize(i % 3);
    if (i % 5 == 0)
        t.delivery = QStringLiteral("queue");
    if (i % 4 == 0)
        t.phase = QStringLiteral("commentary");
    if (i % 3 == 0)
        t.requestId = QStringLiteral("5F0C2A4E-3B1D-4C8A-9E7F-%1").arg(i, 12, 10, QLatin1Char('0'));
    if (i % 6 == 1)
        t.authorAgent = i % 12 == 1 ? QString() : QStringLiteral("Reviewer");
    if (i % 10 == 0) {
        t.handoff.emplace();
        t.handoff->fromAgent = i % 20 == 0 ? QStringLiteral("Codex") : QString();
        t.handoff->toAgent = QStringLiteral("Claude 构建");
    }
    return t;
}

QByteArray utf8(const std::optional<QString> &text)
{
    return text ? text->toUtf8() : QByteArray();
}

// The line of one turn spelled out member by member with Qt's own encoder.
QByteArray referenceLine(const Transcript::Turn &t)
{
    const char nul = '\0';
    QByteArray line = t.id.toUtf8();
    line.append(nul).append(t.role.toUtf8()).append(nul);
    line.append(QByteArray::number(t.text.size())).append(nul);
    line.append(QByteArray::number(t.thinking ? t.thinking->size() : 0)).append(nul);
    line.append(QByteArray::number(t.tools.size())).append(nul);
    line.append(utf8(t.delivery)).append(nul).append(utf8(t.phase)).append(nul).append(utf8(t.requestId));
    QStringList agents;
    for (const auto *name : {&t.authorAgent, t.handoff ? &t.handoff->fromAgent : nullptr,
                             t.handoff ? &t.handoff->toAgent : nullptr})
        if (name && *name && !(*name)->isEmpty())
            agents.append(**name);
    if (!agents.isEmpty())
        line.append(nul).append(agents.join(u'/').toUtf8());
    return line.append('\n');
}

QString referenceSignature(const QList<Transcript::Turn> &turns, qsizetype count)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (qsizetype i = 0; i < std::min(count, turns.size()); ++i)
        digest.addData(referenceLine(turns.at(i)));
    return QString::fromLatin1(digest.result().toHex().left(16));
}

} // namespace

class TestPrefixSignature final : public QObject
{
    Q_OBJECT

private slots:
    // The signature is written through a bounded buffer handed to the digest
    // piecewise; whatever the sizes, the value is that of the plain lines.
    void matchesReference_data()
    {
        QTest::addColumn<int>("turns");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("longLineAt"); // -1: none
        QTest::newRow("empty") << 0 << 0 << -1;
        QTest::newRow("one turn") << 1 << 1 << -1;
        QTest::newRow("count past the end") << 10 << 25 << -1;
        QTest::newRow("prefix of a longer list") << 700 << 512 << -1;
        QTest::newRow("511") << 511 << 511 << -1;
        QTest::newRow("512") << 512 << 512 << -1;
        QTest::newRow("513") << 513 << 513 << -1;
        QTest::newRow("many buffers") << 5000 << 5000 << -1;
        // Long prefixes are written by a second thread into a ring of slots
        // while the caller hashes: enough lines to go round it several times.
        QTest::newRow("ring reused") << 30000 << 30000 << -1;
        QTest::newRow("long line where the second thread starts") << 1500 << 1500 << 500;
        QTest::newRow("long line in a reused slot") << 30000 << 30000 << 25000;
        QTest::newRow("long line first") << 3 << 3 << 0;
        QTest::newRow("long line mid-prefix") << 1200 << 1200 << 700;
        QTest::newRow("long line last") << 600 << 600 << 599;
        QTest::newRow("long line just past the prefix") << 600 << 599 << 599;
    }
    void matchesReference()
    {
        QFETCH(int, turns);
        QFETCH(int, count);
        QFETCH(int, longLineAt);
        QList<Transcript::Turn> list;
        for (int i = 0; i < turns; ++i)
            list.append(variedTurn(i));
        if (longLineAt >= 0)
            list[longLineAt].requestId = QString(40000, u'界'); // 120 000 bytes: more than one buffer holds
        QCOMPARE(Transcript::prefixSignature(list, count), referenceSignature(list, count));
    }

    // With three threads on two cores the writers lose their cores in the
    // middle of chunks: the caller writes those chunks too, and waits at the
    // end only for a writer still busy with one. Every signature stays right.
    void rightWhileTheWritersLoseTheirCores()
    {
#if defined(__linux__)
        cpu_set_t before;
        CPU_ZERO(&before);
        QCOMPARE(sched_getaffinity(0, sizeof(before), &before), 0);
        if (CPU_COUNT(&before) < 2)
            QSKIP("needs two cores");
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &two);
                ++kept;
            }
        }
        QCOMPARE(sched_setaffinity(0, sizeof(two), &two), 0);
        const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof(before), &before); });
        QList<Transcript::Turn> list;
        for (int i = 0; i < 3000; ++i)
            list.append(variedTurn(i));
        const QString expected = referenceSignature(list, list.size());
        for (int round = 0; round < 40; ++round)
            QCOMPARE(Transcript::prefixSignature(list, list.size() - round % 7),
                     referenceSignature(list, list.size() - round % 7));
        QCOMPARE(Transcript::prefixSignature(list, list.size()), expected);
#else
        QSKIP("confines the process to two cores with Linux's affinity calls");
#endif
    }

    // Signatures of different lengths follow each other with no pause, from
    // several threads at once, each over a turn list of its own that is freed
    // as soon as its signature is back. A writer thread still busy with, or
    // only now starting on, the signature before the current one must leave
    // the current one alone: the value is always the plain one, and under the
    // sanitizers no thread reads a freed list or writes a slot another writes.
    void backToBackFromSeveralCallers()
    {
        QList<Transcript::Turn> pool;
        for (int i = 0; i < 5000; ++i)
            pool.append(variedTurn(i));
        struct Job
        {
            int from;
            int turns;
            int count;
            QString expected;
        };
        // Short lists that the caller finishes before a writer wakes, next to
        // longer ones that go round the ring; each starts elsewhere in the
        // pool, so that the same chunk of two lists differs.
        std::vector<Job> jobs = {
            {0, 512, 512, {}},     {7, 513, 513, {}},    {31, 700, 640, {}},   {100, 1024, 1024, {}},
            {3, 1500, 1500, {}},   {59, 2047, 2047, {}}, {11, 2100, 1900, {}}, {200, 2600, 2600, {}},
            {77, 3300, 3300, {}},  {1, 4500, 4500, {}},  {400, 600, 600, {}},  {13, 511, 511, {}},
            {250, 1800, 1800, {}}, {4, 4996, 4996, {}},  {900, 900, 880, {}},  {2, 1200, 1200, {}},
        };
        for (Job &job : jobs) {
            const QList<Transcript::Turn> list = pool.mid(job.from, job.turns);
            job.expected = referenceSignature(list, job.count);
        }

        constexpr int callers = 8;
        constexpr int rounds = 100;
        std::atomic<int> wrong{0};
        std::mutex firstWrongLock;
        QString firstWrong;
        std::vector<std::thread> threads;
        for (int caller = 0; caller < callers; ++caller) {
            threads.emplace_back([&, caller] {
                for (int round = 0; round < rounds; ++round) {
                    const Job &job = jobs[(caller * 5 + round * 3) % jobs.size()];
                    // A copy of its own, gone when the signature is back.
                    auto list = std::make_unique<QList<Transcript::Turn>>(
                        pool.cbegin() + job.from, pool.cbegin() + job.from + job.turns);
                    const QString signature = Transcript::prefixSignature(*list, job.count);
                    list.reset();
                    if (signature != job.expected && wrong.fetch_add(1) == 0) {
                        const std::lock_guard lock(firstWrongLock);
                        firstWrong = QStringLiteral("%1 of %2 turns from %3: %4, not %5")
                                         .arg(job.count)
                                         .arg(job.turns)
                                         .arg(job.from)
                                         .arg(signature, job.expected);
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY2(wrong.load() == 0,
                 qPrintable(QStringLiteral("%1 wrong; first: %2").arg(wrong.load()).arg(firstWrong)));
    }

    // Line by line, so that a mismatch above points at the kind of turn whose
    // line differs.
    void followsTheReferenceLine()
    {
        for (int i = 0; i < 40; ++i)
            QCOMPARE(Transcript::signatureLine(variedTurn(i)), referenceLine(variedTurn(i)));
    }

    // Members are narrowed in a few loads that overlap, chosen by their
    // length: every length around those loads' sizes, ASCII or with one
    // other unit at its start, middle or end, gives Qt's UTF-8. A lone
    // surrogate is written as U+FFFD.
    void membersOfEveryLength_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("asWritten");
        const QList<std::pair<const char *, QString>> others = {
            {"ascii", QString()},
            {"two bytes", QStringLiteral("é")},
            {"three bytes", QStringLiteral("构")},
            {"four bytes", QStringLiteral("\U0001F600")},
            {"lone high surrogate", QString(QChar(0xD83D))},
            {"lone low surrogate", QString(QChar(0xDE00))},
        };
        for (int length = 0; length <= 40; ++length) {
            const QString ascii =
                QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-ABCDEFGH").left(length);
            for (const auto &[kind, other] : others) {
                const QList<qsizetype> places = other.isEmpty() || length == 0
                                                    ? QList<qsizetype>{0}
                                                    : QList<qsizetype>{0, length / 2, length};
                for (const qsizetype at : places) {
                    QString member = ascii;
                    member.insert(at, other);
                    QString asWritten = ascii;
                    asWritten.insert(at, other.size() == 1 && other[0].isSurrogate() ? QString(QChar(0xFFFD))
                                                                                     : other);
                    QTest::addRow("%d, %s at %lld", length, kind, qlonglong(at)) << member << asWritten;
                }
            }
        }
    }
    void membersOfEveryLength()
    {
        QFETCH(QString, member);
        QFETCH(QString, asWritten);
        Transcript::Turn turn;
        turn.id = member;
        turn.role = member;
        turn.requestId = member;
        turn.authorAgent = member;
        Transcript::Turn expected = turn;
        expected.id = expected.role = asWritten;
        expected.requestId = expected.authorAgent = asWritten;
        QCOMPARE(Transcript::signatureLine(turn), referenceLine(expected));
    }
};

} // namespace testprefixsignature

QTEST_GUILESS_MAIN(testprefixsignature::TestPrefixSignature)
#include "TestPrefixSignature.moc"
