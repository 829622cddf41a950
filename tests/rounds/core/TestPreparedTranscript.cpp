/*
 * Checks how PreparedRound::build and PreparedTranscriptBundle::build turn a list of transcript
 * turns into rounds ready for display: time dividers between rounds, duration notes, the split of
 * user turns from the rest with attachment rendering, and bundle totals. Every build call gets a
 * running flag and the constant zone m_zone, so day boundaries do not depend on the machine's own
 * zone. Each test function runs inside a fresh TestEnvironment set to Chinese, which sets the
 * language of the expected duration notes. Turn lists come from the fixtures helpers or from
 * timedRounds, whose time pairs drive the divider table.
 */
#include "../ConversationFixtures.h"
#include "TestEnvironment.h"
#include "rounds/core/PreparedTranscript.h"
#include "rounds/core/UserTurnAttachments.h"

#include <QTest>

namespace testpreparedtranscript {

using namespace fixtures;

namespace {
using Times = QList<std::pair<QString, QString>>;

// Rounds of "u a" pairs with the given prompt and reply times ("" for none).
QList<Transcript::Turn> timedRounds(const QList<std::pair<QString, QString>> &times)
{
    QList<Transcript::Turn> list;
    int n = 0;
    for (const auto &[start, end] : times) {
        // ++n numbers the pairs from 1, so the second pair yields turns u2 and a2.
        Transcript::Turn u = turn(u"u"_qs + QString::number(++n), u"user"_qs, u"q"_qs);
        Transcript::Turn a = turn(u"a"_qs + QString::number(n), u"assistant"_qs, u"r"_qs);
        // An empty string leaves the timestamp as turn() gave it, and the rows without any time
        // depend on that giving no usable time.
        if (!start.isEmpty())
            u.timestamp = start;
        if (!end.isEmpty())
            a.timestamp = end;
        list << u << a;
    }
    return list;
}
} // namespace

class TestPreparedTranscript : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    const QTimeZone m_zone = QTimeZone(3600); // days of a zone one hour east of UTC

private slots:
    // Runs before each test function; the fresh environment sets the Chinese wording of notes, and
    // cleanup drops it so no state carries into the next test.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // Each row gives one (prompt time, reply time) pair per round and whether that round should
    // carry a divider. Together they pin the rules: the first timed round gets one, and so does a
    // gap of 900 s or more after the previous round's end or a new calendar day in m_zone, while a
    // negative gap or a day change only in UTC gives none.
    void dividers_data()
    {
        QTest::addColumn<Times>("times");
        QTest::addColumn<QList<bool>>("dividers");
        using P = std::pair<QString, QString>;
        QTest::newRow("first round with a start")
            << QList{P{u"2026-03-01T10:00:00Z"_qs, u""_qs}} << QList{true};
        QTest::newRow("first round without any time") << QList{P{u""_qs, u""_qs}} << QList{false};
        // 10:01:00 to 10:15:59 is 899 s, one short of the 900 s of the next row, so the threshold
        // includes 900.
        QTest::newRow("899 s after the previous end")
            << QList{P{u"2026-03-01T10:00:00Z"_qs, u"2026-03-01T10:01:00Z"_qs},
                     P{u"2026-03-01T10:15:59Z"_qs, u""_qs}}
            << QList{true, false};
        QTest::newRow("900 s after the previous end")
            << QList{P{u"2026-03-01T10:00:00Z"_qs, u"2026-03-01T10:01:00Z"_qs},
                     P{u"2026-03-01T10:16:00Z"_qs, u""_qs}}
            << QList{true, true};
        // 22:59 and 23:00 UTC are 23:59 and 00:00 in the zone: a new day there.
        QTest::newRow("one minute later on the next day of the zone")
            << QList{P{u"2026-03-01T22:58:00Z"_qs, u"2026-03-01T22:59:00Z"_qs},
                     P{u"2026-03-01T23:00:00Z"_qs, u""_qs}}
            << QList{true, true};
        // 23:55 and 00:05 UTC are 00:55 and 01:05 in the zone, the same day there and only 10
        // minutes apart.
        QTest::newRow("same day in the zone although another in UTC")
            << QList{P{u"2026-03-01T23:50:00Z"_qs, u"2026-03-01T23:55:00Z"_qs},
                     P{u"2026-03-02T00:05:00Z"_qs, u""_qs}}
            << QList{true, false};
        // Starting at 10:30, before the 11:00 end, gives a negative gap, which produces no
        // divider.
        QTest::newRow("start before the previous end")
            << QList{P{u"2026-03-01T10:00:00Z"_qs, u"2026-03-01T11:00:00Z"_qs},
                     P{u"2026-03-01T10:30:00Z"_qs, u""_qs}}
            << QList{true, false};
        // An untimed first round offers nothing to measure from, so the second round is treated
        // like a first timed one.
        QTest::newRow("previous without any time does not suppress")
            << QList{P{u""_qs, u""_qs}, P{u"2026-03-01T10:30:00Z"_qs, u""_qs}} << QList{false, true};
        // With no reply time the previous start, 10:00, is measured from: 600 s later is below 900
        // s.
        QTest::newRow("previous start serves without an end")
            << QList{P{u"2026-03-01T10:00:00Z"_qs, u""_qs}, P{u"2026-03-01T10:10:00Z"_qs, u""_qs}}
            << QList{true, false};
    }
    void dividers()
    {
        QFETCH(Times, times);
        QFETCH(QList<bool>, dividers);
        // The false argument means no round is running.
        const auto prepared = PreparedRound::build(timedRounds(times), false, m_zone);
        QCOMPARE(prepared.size(), dividers.size());
        for (int i = 0; i < prepared.size(); ++i) {
            // Dividers are optional per round; when present the divider's time equals the round's
            // start.
            QCOMPARE(prepared[i].divider.has_value(), dividers[i]);
            if (dividers[i])
                QCOMPARE(*prepared[i].divider, *prepared[i].round.startedAt);
        }
    }

    void durationNotes()
    {
        // The w turns carry a work call, so rounds 1 and 2 have steps and round 3 has none.
        auto list = turns(u"u1 a2w a3 u4 a5w a6 u7 a8"_qs);
        const QStringList stamps{u"2026-03-01T10:00:00Z"_qs,
                                 u""_qs,
                                 u"2026-03-01T10:01:15Z"_qs,
                                 u"2026-03-01T11:00:00Z"_qs,
                                 u""_qs,
                                 u"2026-03-01T11:00:00.500Z"_qs,
                                 u"2026-03-01T12:00:00Z"_qs,
                                 u"2026-03-01T12:10:00Z"_qs};
        // stamps lines up with list by index; the empty entries leave those turns' timestamps
        // alone.
        for (int i = 0; i < list.size(); ++i)
            if (!stamps[i].isEmpty())
                list[i].timestamp = stamps[i];
        // Round 1: 75 s with steps; round 2: under a second; round 3: no steps.
        auto prepared = PreparedRound::build(list, false, m_zone);
        // Round 1 runs from u1 at 10:00:00 to a3 at 10:01:15, 75 s, shown as 1 minute 15 seconds.
        // Round 2 spans 0.5 s, under one second, so it has no note, and round 3's 600 s go unnoted
        // for lack of steps.
        QCOMPARE(prepared[0].durationNote, std::optional<QString>(u"用时 1 分 15 秒"_qs));
        QVERIFY(!prepared[1].durationNote);
        QVERIFY(!prepared[2].durationNote);

        // While the newest round runs it has no note; older ones keep theirs.
        list.append(turn(u"a9"_qs, u"assistant"_qs, u"x"_qs));
        // The Bash call on a9 gives round 3 the step its note was missing.
        list.last().tools.append(call(u"t9"_qs, u"Bash"_qs));
        // true marks the newest round as running.
        prepared = PreparedRound::build(list, true, m_zone);
        QVERIFY(prepared[0].durationNote);
        QVERIFY(!prepared[2].durationNote);
        // Once ended, round 3 gets its note: a9 has no time, so the span stays 12:00 to a8's
        // 12:10, 600 s, or 10 minutes 0 seconds.
        prepared = PreparedRound::build(list, false, m_zone);
        QCOMPARE(prepared[2].durationNote, std::optional<QString>(u"用时 10 分 0 秒"_qs));
    }

    void splitsTurnsAndFindsTheLastReply()
    {
        // The i suffix keeps u4 inside u1's round, so one round holds two user turns; n3 and n6
        // are notices.
        auto list = turns(u"u1 a2 n3 u4i a5 n6"_qs);
        // A request id on the reply must not replace its own id in lastAssistantID.
        list[4].requestId = u"REQ"_qs;
        list[1].phase = u"final"_qs; // a reply, although the prompt below ran a command
        // Text after uploadMarker lists uploaded paths, one per line: the image becomes a file URL
        // in images, the text file a 📎 link in text, and readable names both, here b.txt before
        // a.png.
        list[0].text = u"see"_qs + UserTurnAttachments::uploadMarker + u"/h/a.png\n/h/b.txt"_qs;
        list[0].timestamp = u"2026-03-01T10:00:00Z"_qs;
        list[0].tools = {call(u"b1"_qs, u"bash"_qs)};
        // Only the exact spelling Bash marks a prompt as the user's shell command, as the checks
        // below confirm.
        list[3].tools = {call(u"b2"_qs, u"Bash"_qs)};
        const auto prepared = PreparedRound::build(list, false, m_zone);
        QCOMPARE(prepared.size(), 1);
        const PreparedRound &round = prepared.first();
        QCOMPARE(round.userTurns.size(), 2);
        QCOMPARE(ids(round.otherTurns), u"a2,n3,a5,n6"_qs);
        QCOMPARE(round.lastAssistantID, std::optional<QString>(u"a5"_qs)); // the plain id, not "request-req"
        const PreparedUserTurn &first = round.userTurns.first();
        QCOMPARE(first.text, u"see\n📎 [b.txt](file:///h/b.txt)"_qs);
        QCOMPARE(first.images, QStringList{u"file:///h/a.png"_qs});
        QCOMPARE(first.readable, u"see\n📎 b.txt\n📎 a.png"_qs);
        QVERIFY(!first.isBash); // "bash" in lower case is not the user's shell command
        QVERIFY(round.userTurns[1].isBash);
        // timestampDate is present only for u1, the one user turn given a time.
        QVERIFY(first.timestampDate);
        QVERIFY(!round.userTurns[1].timestampDate);
    }

    void bundle()
    {
        // u3e is an empty prompt and u5i an interjected one, so the rounds are u1 a2 and u3 a4 u5.
        auto list = turns(u"u1 a2 u3e a4 u5i"_qs);
        // Request ids are compared in lower case: Req-A and req-a collapse into one entry of
        // recordedRequests.
        list[0].requestId = u"Req-A"_qs;
        list[2].requestId = u"req-a"_qs;
        list[4].requestId = u"OTHER"_qs;
        Transcript transcript;
        transcript.turns = list;
        const auto bundle = PreparedTranscriptBundle::build(transcript, false, m_zone);
        QCOMPARE(bundle.rounds.size(), 2);
        QCOMPARE(bundle.prepared.size(), 2);
        // bundle.rounds holds the same rounds that the prepared entries wrap.
        QCOMPARE(bundle.rounds[1], bundle.prepared[1].round);
        // userTurnCount counts all three prompts, the empty u3 included.
        QCOMPARE(bundle.userTurnCount, 3);
        QCOMPARE(bundle.lastUserTurn->id, u"u5"_qs);
        QCOMPARE(bundle.recordedRequests, (QSet<QString>{u"req-a"_qs, u"other"_qs}));
        // The empty prompt counts but is no message of its round.
        QVERIFY(bundle.prepared[1].userTurns.size() == 1);

        // An empty transcript, even when flagged as running, yields no rounds, no plan items, no
        // counted prompt and no requests.
        const auto empty = PreparedTranscriptBundle::build(Transcript{}, true, m_zone);
        QVERIFY(empty.rounds.isEmpty());
        QVERIFY(empty.plan.items.isEmpty());
        QCOMPARE(empty.userTurnCount, 0);
        QVERIFY(!empty.lastUserTurn);
        QVERIFY(empty.recordedRequests.isEmpty());
    }
};

} // namespace testpreparedtranscript

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(testpreparedtranscript::TestPreparedTranscript)
#include "TestPreparedTranscript.moc"
