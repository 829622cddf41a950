/*
 * Checks ReadingRound::group, which cuts a flat list of turns into numbered rounds and sorts each
 * round's turns into shown messages, updates and activity steps, along with title(), the start and
 * end times and duration(). describe() flattens a round into one line with its number, id, message
 * ids, update ids and step ids, so each data row states a whole grouping as strings. Turn specs
 * come from fixtures::turns; as the row names show, suffixes mark work calls (w), plan calls (p),
 * commentary (c), thinking (k), empty text (e), interjected prompts (i) and another phase (o).
 */
#include "../ConversationFixtures.h"
#include "TestEnvironment.h"
#include "rounds/core/ReadingRound.h"

#include <QTest>

namespace testreadinground {

using namespace fixtures;

namespace {
// "#1 u1: turns=u1,a3 updates=a2 steps=update-a2,tool-a2-w"
QString describe(const ReadingRound &round)
{
    // Step ids such as update-a2 or tool-a2-w show both the order of steps and the turns they came
    // from.
    QStringList steps;
    for (const ReadingRound::Step &step : round.steps)
        steps << step.id();
    // The number gets its own arg call, and the four strings go into one multi-argument arg, which
    // fills %2 to %5 in a single pass so that no string's text is substituted again.
    return QStringLiteral("#%1 %2: turns=%3 updates=%4 steps=%5")
        .arg(round.number)
        .arg(round.id, ids(round.turns), ids(round.updates), steps.join(u','));
}

// Builds a UTC time on the single day the stamps below use, so expected starts and ends compare
// exactly with the parsed Z stamps.
QDateTime utc(int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(h, m, s, ms), Qt::UTC);
}
} // namespace

class TestReadingRound : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void cutsAndSortsTurns_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << u""_qs << QStringList{};
        QTest::newRow("two plain rounds") << u"u1 a2 u3 a4"_qs
                                          << QStringList{u"#1 u1: turns=u1,a2 updates= steps="_qs,
                                                         u"#2 u3: turns=u3,a4 updates= steps="_qs};
        // A round can start with an assistant turn, whose id then becomes the round id; the later
        // prompt opens round 2.
        QTest::newRow("starts with the agent")
            << u"a1 u2"_qs
            << QStringList{u"#1 a1: turns=a1 updates= steps="_qs, u"#2 u2: turns=u2 updates= steps="_qs};
        // The interjected u3 stays in round 1. a2, carrying work, becomes an update, and its steps
        // come in the order update then tool.
        QTest::newRow("interjected prompt stays in the round")
            << u"u1 a2w u3i a4 u5"_qs
            << QStringList{u"#1 u1: turns=u1,u3,a4 updates=a2 steps=update-a2,tool-a2-w"_qs,
                           u"#2 u5: turns=u5 updates= steps="_qs};
        // Everything up to a4, the last turn with work, is an update, a2 included although it has
        // no call of its own; a5 and a6 come later and stay messages.
        QTest::newRow("remarks up to the last work are updates, later ones messages")
            << u"u1 a2 a3w a4w a5 a6"_qs
            << QStringList{
                   u"#1 u1: turns=u1,a5,a6 updates=a2,a3,a4 steps=update-a2,update-a3,tool-a3-w,update-a4,tool-a4-w"_qs};
        // The plan call still yields a tool step but does not make a2 an update.
        QTest::newRow("plan calls are no work")
            << u"u1 a2p a3"_qs << QStringList{u"#1 u1: turns=u1,a2,a3 updates= steps=tool-a2-p"_qs};
        QTest::newRow("commentary is an update without any call")
            << u"u1 a2c a3"_qs << QStringList{u"#1 u1: turns=u1,a3 updates=a2 steps=update-a2"_qs};
        // The other phase keeps a2 a message although it comes before a3's work.
        QTest::newRow("another phase is never an update")
            << u"u1 a2o a3w a4"_qs
            << QStringList{u"#1 u1: turns=u1,a2,a4 updates=a3 steps=update-a3,tool-a3-w"_qs};
        // With every remark an update the round would have no reply, so a3, the last one, moves
        // into the messages after n4; its update step goes while its tool step stays.
        QTest::newRow("every remark an update: the last is promoted to the reply")
            << u"u1 a2w a3cw n4"_qs
            << QStringList{u"#1 u1: turns=u1,n4,a3 updates=a2 steps=update-a2,tool-a2-w,tool-a3-w"_qs};
        // Within one turn the steps run thinking, then update, then tool.
        QTest::newRow("thinking, update, tools in one turn")
            << u"u1 a2kw a3"_qs
            << QStringList{u"#1 u1: turns=u1,a3 updates=a2 steps=thinking-a2,update-a2,tool-a2-w"_qs};
        // With empty text and some thinking, a2 yields only a thinking step and no message.
        QTest::newRow("thinking without text adds a step, no message")
            << u"u1 a2ke a3"_qs << QStringList{u"#1 u1: turns=u1,a3 updates= steps=thinking-a2"_qs};
        // An empty prompt still opens round 2 and gives it its id, but it is no message; only its
        // tool step shows.
        QTest::newRow("empty user turn gives its calls, no message")
            << u"u1 u2ew a3"_qs
            << QStringList{u"#1 u1: turns=u1 updates= steps="_qs,
                           u"#2 u2: turns=a3 updates= steps=tool-u2-w"_qs};
        // Notices are shown even with empty text, unlike x2 in the next row.
        QTest::newRow("empty notice is still shown")
            << u"u1 n2e"_qs << QStringList{u"#1 u1: turns=u1,n2 updates= steps="_qs};
        QTest::newRow("empty turn of another role is not shown")
            << u"u1 x2e"_qs << QStringList{u"#1 u1: turns=u1 updates= steps="_qs};
    }
    void cutsAndSortsTurns()
    {
        QFETCH(QString, spec);
        QFETCH(QStringList, expected);
        QStringList got;
        // group() returns the rounds in order; describing each keeps the comparison as plain
        // strings.
        for (const ReadingRound &round : ReadingRound::group(turns(spec)))
            got << describe(round);
        QCOMPARE(got, expected);
    }

    void promotedUpdateLeavesOnlyItsOwnStep()
    {
        // Only the promoted remark's step leaves the activity; the earlier remark stays.
        auto list = turns(u"u1 a2c a3c"_qs);
        const auto rounds = ReadingRound::group(list);
        QCOMPARE(rounds.size(), 1);
        // a3, the last commentary, is promoted to the reply and leaves the updates.
        QCOMPARE(ids(rounds.first().turns), u"u1,a3"_qs);
        QCOMPARE(rounds.first().steps.size(), 1);
        QCOMPARE(rounds.first().steps.first().id(), u"update-a2"_qs);
    }

    void blankThinkingAddsNoStep()
    {
        auto list = turns(u"u1 a2"_qs);
        // Thinking made only of whitespace, CR and LF included, counts as none and adds no step.
        list[1].thinking = u" \n\t\r\n "_qs;
        QVERIFY(ReadingRound::group(list).first().steps.isEmpty());
        // A user turn's thinking never becomes a step, whatever its text.
        list[0].thinking = u"user thoughts are not shown"_qs;
        list[0].text = u"q"_qs;
        QVERIFY(ReadingRound::group(list).first().steps.isEmpty());
    }

    void requestIdGivesTheRoundId()
    {
        auto list = turns(u"u1 a2"_qs);
        list[0].requestId = u"ABC-Def"_qs;
        // The round id becomes request- followed by the request id in lower case.
        QCOMPARE(ReadingRound::group(list).first().id, u"request-abc-def"_qs);
    }

    void title_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("firstUserText");
        QTest::addColumn<QString>("expected");
        // The title is the first user turn's text up to its first line feed, without trimming.
        QTest::newRow("first line") << u"u1 a2"_qs << u"Fix the build\nand more"_qs << u"Fix the build"_qs;
        QTest::newRow("no trimming") << u"u1 a2"_qs << u"  spaced  "_qs << u"  spaced  "_qs;
        // Here only the bare line feed before three ends the title; the one after the carriage
        // return does not.
        QTest::newRow("CR LF does not end the line")
            << u"u1 a2"_qs << u"one\r\ntwo\nthree"_qs << u"one\r\ntwo"_qs;
        // A leading line feed gives an empty title rather than the fallback.
        QTest::newRow("line feed first gives empty title") << u"u1"_qs << u"\nrest"_qs << QString();
        // With no user text at all, the title falls back to the Chinese default of the test
        // environment.
        QTest::newRow("no user turn") << u"a1"_qs << QString() << u"会话记录"_qs;
        QTest::newRow("only user turn is empty") << u"u1e a2"_qs << QString() << u"会话记录"_qs;
    }
    void title()
    {
        QFETCH(QString, spec);
        QFETCH(QString, firstUserText);
        QFETCH(QString, expected);
        auto list = turns(spec);
        // Only a user turn with text gets its text replaced, so the a1 and u1e specs keep their
        // turns as given.
        if (list.first().role == u"user"_qs && !list.first().text.isEmpty())
            list[0].text = firstUserText;
        QCOMPARE(ReadingRound::group(list).first().title(), expected);
    }

    void times_data()
    {
        QTest::addColumn<QStringList>("stamps"); // per turn of "a1 u2 a3 a4", "" for none
        QTest::addColumn<QDateTime>("started");
        QTest::addColumn<QDateTime>("ended");
        QTest::addColumn<double>("duration"); // -1: none
        // The round starts at the user turn's 10:05 although a1 is earlier, and ends at the latest
        // time, a3's 10:06:15, so the duration is 75 s.
        QTest::newRow("start from the user turn, not the earlier one")
            << QStringList{u"2026-03-01T10:00:00Z"_qs, u"2026-03-01T10:05:00Z"_qs, u"2026-03-01T10:06:15Z"_qs,
                           u""_qs}
            << utc(10, 5) << utc(10, 6, 15) << 75.0;
        // An unreadable user stamp makes the earliest time, a3's 10:01, the start; the latest,
        // a1's 10:03, is the end, giving 120 s.
        QTest::newRow("unreadable user stamp falls back to the earliest")
            << QStringList{u"2026-03-01T10:03:00Z"_qs, u"garbage"_qs, u"2026-03-01T10:01:00Z"_qs, u""_qs}
            << utc(10, 1) << utc(10, 3) << 120.0;
        // The .999 stamp sorts after the whole second; 0.999 s is under one second, so there is no
        // duration.
        QTest::newRow("fractional seconds order correctly")
            << QStringList{u""_qs, u"2026-03-01T10:00:00Z"_qs, u"2026-03-01T10:00:00.999Z"_qs, u""_qs}
            << utc(10, 0) << utc(10, 0, 0, 999) << -1.0;
        // Exactly one second is the shortest duration reported.
        QTest::newRow("exactly one second")
            << QStringList{u""_qs, u"2026-03-01T10:00:00Z"_qs, u"2026-03-01T10:00:01Z"_qs, u""_qs}
            << utc(10, 0) << utc(10, 0, 1) << 1.0;
        // Without any stamps the start, the end and the duration all stay empty.
        QTest::newRow("no stamps") << QStringList{u""_qs, u""_qs, u""_qs, u""_qs} << QDateTime()
                                   << QDateTime() << -1.0;
    }
    void times()
    {
        QFETCH(QStringList, stamps);
        QFETCH(QDateTime, started);
        QFETCH(QDateTime, ended);
        QFETCH(double, duration);
        // The assistant turn before the prompt forms its own round; glue it in
        // with an interjected prompt so all four turns share one round.
        auto list = turns(u"a1 u2i a3 a4"_qs);
        for (int i = 0; i < 4; ++i)
            if (!stamps.at(i).isEmpty())
                list[i].timestamp = stamps.at(i);
        const auto rounds = ReadingRound::group(list);
        QCOMPARE(rounds.size(), 1);
        const ReadingRound &round = rounds.first();
        // value_or maps an absent time to an invalid QDateTime, so the table can express none.
        QCOMPARE(round.startedAt.value_or(QDateTime()), started);
        QCOMPARE(round.endedAt.value_or(QDateTime()), ended);
        QCOMPARE(round.duration().value_or(-1.0), duration);
    }

    // A duration is reported only from 1000 ms up to, but not including, 86 400 000 ms, one day;
    // negative spans give none.
    void durationBounds_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("present");
        QTest::newRow("999 ms") << qint64(999) << false;
        QTest::newRow("1 s") << qint64(1000) << true;
        QTest::newRow("just under a day") << qint64(86'399'999) << true;
        QTest::newRow("a day") << qint64(86'400'000) << false;
        QTest::newRow("negative") << qint64(-5000) << false;
    }
    void durationBounds()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, present);
        ReadingRound round;
        round.startedAt = utc(0, 0);
        round.endedAt = round.startedAt->addMSecs(ms);
        QCOMPARE(round.duration().has_value(), present);
        // Without an end there is no duration, whatever the start.
        round.endedAt.reset();
        QVERIFY(!round.duration());
    }
};

} // namespace testreadinground

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the moc include provides the
// meta-object for the class defined in this .cpp.
QTEST_GUILESS_MAIN(testreadinground::TestReadingRound)
#include "TestReadingRound.moc"
