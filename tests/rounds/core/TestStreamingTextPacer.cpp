/*
 * Drives StreamingTextPacer, which receives snapshots of a streaming reply through ingest(id,
 * text, running, reduceMotion, now) and reveals them gradually on step(now) ticks, counting UTF-16
 * units but cutting only at grapheme boundaries. Most tests pass times in seconds by hand, so
 * rates and their fractions can be checked against exact numbers. The last test installs a
 * SystemClock as the shared clock and lets the pacer's own timer run. Covered are instant display,
 * growth and rewrites, lineage, the minimum rate, tick clamping, tau, the catch-up jump, the
 * boundary helpers, network pace and reset.
 */
#include "platform/Clock.h"
#include "rounds/core/StreamingTextPacer.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>

namespace teststreamingtextpacer {

namespace {
const QString kFamily = u"👨‍👩‍👧"_qs; // 8 UTF-16 units, one character

// Letters cycle from a to z, so units(n) is always a prefix of units(m) for n < m, and a longer
// call counts as growth, not a rewrite.
QString units(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// Qt's grapheme finder serves as the independent reference against which each revealed cut is
// checked.
bool isCharacterBoundary(const QString &text, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}
} // namespace

class TestStreamingTextPacer : public QObject
{
    Q_OBJECT

private slots:
    // A new reply of up to 24 units shows at once and one of 25 is revealed from empty; once the
    // job has ended, or with reduced motion, any length shows at once.
    void newReply_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("shownAtOnce");
        QTest::newRow("24 units") << 24 << true << false << true;
        QTest::newRow("25 units") << 25 << true << false << false;
        QTest::newRow("job ended") << 400 << false << false << true;
        QTest::newRow("reduced motion") << 400 << true << true << true;
    }
    void newReply()
    {
        QFETCH(int, length);
        QFETCH(bool, running);
        QFETCH(bool, reduceMotion);
        QFETCH(bool, shownAtOnce);
        StreamingTextPacer pacer;
        QSignalSpy shown(&pacer, &StreamingTextPacer::displayedTextChanged);
        // The last argument is the current time in seconds.
        pacer.ingest(u"r1"_qs, units(length), running, reduceMotion, 10);
        QCOMPARE(pacer.replyID(), std::optional<QString>(u"r1"_qs));
        QCOMPARE(pacer.displayedText(), shownAtOnce ? units(length) : QString());
        QCOMPARE(pacer.displayedUTF16(), shownAtOnce ? length : 0);
        QCOMPARE(pacer.isRevealing(), !shownAtOnce);
        // displayedTextChanged fires only when something became visible.
        QCOMPARE(shown.count(), shownAtOnce ? 1 : 0);
    }

    void sameTextAgainChangesNothingVisible()
    {
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, units(100), true, false, 10);
        // step reports whether it advanced the shown text, and 10 ms into a 100-unit reply it
        // does.
        QVERIFY(pacer.step(10.01));
        const QString shown = pacer.displayedText();
        QSignalSpy changed(&pacer, &StreamingTextPacer::displayedTextChanged);
        // Identical text adds nothing to reveal, yet lastTickAt moves to this ingest's time.
        pacer.ingest(u"r"_qs, units(100), true, false, 10.02);
        QCOMPARE(pacer.displayedText(), shown);
        QVERIFY(pacer.isRevealing());
        QCOMPARE(pacer.lastTickAt(), 10.02); // the next tick measures from here
        QCOMPARE(changed.count(), 0);

        // All shown and the job ended: the same text stops the timer.
        pacer.flushImmediately();
        // Even with the job still running, repeating a fully shown text leaves revealing off.
        pacer.ingest(u"r"_qs, units(100), true, false, 10.03);
        QVERIFY(!pacer.isRevealing());
        pacer.ingest(u"r"_qs, units(100), false, false, 10.04);
        QVERIFY(!pacer.isRevealing());
    }

    void grownReplyContinuesFromWhatIsShown()
    {
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, units(100), true, false, 10);
        QVERIFY(pacer.step(10.01));
        const qsizetype shown = pacer.displayedUTF16();
        QVERIFY(shown > 0 && shown < 100);
        // Growth keeps the shown count and only widens the target, so the reveal continues where
        // it was.
        pacer.ingest(u"r"_qs, units(150), true, false, 10.02);
        QCOMPARE(pacer.displayedUTF16(), shown);
        QCOMPARE(pacer.targetText(), units(150));
        QVERIFY(pacer.isRevealing());
    }

    void rewrittenReplyKeepsTheShownLength()
    {
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, units(100), true, false, 10);
        pacer.step(10.01);
        const qsizetype shown = pacer.displayedUTF16();
        // The new text has a family emoji across the kept length: the cut moves past it.
        QString rewritten = QString(shown - 2, u'x') + kFamily + QString(80, u'y');
        pacer.ingest(u"r"_qs, rewritten, true, false, 10.02);
        // If, say, 40 units were shown, the kept length would fall inside the emoji at 38..46, so
        // the cut moves to 46.
        QCOMPARE(pacer.displayedUTF16(), shown - 2 + kFamily.size());
        QCOMPARE(pacer.displayedText(), rewritten.left(shown - 2 + kFamily.size()));
        QVERIFY(pacer.isRevealing());

        // Shorter than what is shown: shown whole, and the next tick stops the timer.
        pacer.ingest(u"r"_qs, u"short"_qs, true, false, 10.03);
        QCOMPARE(pacer.displayedText(), u"short"_qs);
        QVERIFY(pacer.isRevealing());
        QVERIFY(!pacer.step(10.04));
        QVERIFY(!pacer.isRevealing());

        // After the job ended a rewrite is shown at once.
        pacer.ingest(u"r"_qs, units(200), true, false, 10.05);
        pacer.ingest(u"r"_qs, QString(60, u'z'), false, false, 10.06);
        QCOMPARE(pacer.displayedText(), QString(60, u'z'));
        QVERIFY(!pacer.isRevealing());
    }

    // While the lineage stays, every shown text begins with the one shown
    // before it; a rewrite, another reply and a reset each change it.
    void lineageHoldsOnlyWhileTheShownTextGrows()
    {
        StreamingTextPacer pacer;
        QString before;
        // lineage() stays the same while each shown text extends the one before it.
        quint64 lineage = pacer.lineage();
        int changes = 0;
        // Each check asserts that the lineage held exactly when grows says so, and that while it
        // held the text only grew; it then records the new state.
        const auto check = [&](bool grows) {
            if (pacer.lineage() == lineage)
                QVERIFY2(pacer.displayedText().startsWith(before), qPrintable(pacer.displayedText()));
            else
                ++changes;
            QCOMPARE(pacer.lineage() == lineage, grows);
            lineage = pacer.lineage();
            before = pacer.displayedText();
        };
        pacer.ingest(u"r"_qs, units(100), true, false, 10);
        check(false); // another reply
        // Ticks until step reports no advance; every revealing tick must keep the lineage.
        for (double now = 10.01; pacer.step(now); now += 0.01)
            check(true);
        pacer.ingest(u"r"_qs, units(180), true, false, 11);
        check(true);
        pacer.step(11.01);
        check(true);
        // The 200 x's keep the shown length but differ from the letters shown, so the lineage
        // changes.
        pacer.ingest(u"r"_qs, QString(200, u'x'), true, false, 11.02); // rewritten, same shown length
        QCOMPARE(pacer.displayedText().size(), before.size());
        check(false);
        // Extending the x's and ending the job shows everything at once; since the new text starts
        // with what was shown, the lineage holds.
        pacer.ingest(u"r"_qs, QString(200, u'x') + kFamily, false, false, 11.03);
        check(true);
        pacer.ingest(u"r2"_qs, units(10), true, false, 12);
        check(false);
        pacer.reset();
        check(false);
        // The four changes are the first reply, the rewrite, reply r2 and the reset.
        QCOMPARE(changes, 4);
    }

    void minimumRateCarriesFractions()
    {
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, units(24), true, false, 10); // short: shown at once
        // Growing to 26 leaves a backlog of 2 units, paced at the minimum rate of 48 units a
        // second.
        pacer.ingest(u"r"_qs, units(26), true, false, 10.1);
        QVERIFY(pacer.isRevealing());
        const double tick = 0.008333;
        QVERIFY(!pacer.step(10.1 + tick)); // 48 × 0.0083 ≈ 0.4 units
        QVERIFY(!pacer.step(10.1 + 2 * tick));
        QCOMPARE(pacer.displayedUTF16(), 24);
        // The third tick brings the carry to about 1.2 units, so one whole unit appears and step
        // returns true.
        QVERIFY(pacer.step(10.1 + 3 * tick));
        QCOMPARE(pacer.displayedUTF16(), 25);
    }

    void tickLengthIsClamped_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<double>("carry");
        // Backlog 2 units: the minimum rate of 48 units a second applies.
        QTest::newRow("sooner than 1/240 s counts as 1/240 s") << 0.001 << 48.0 / 240;
        // 0.3 s counts as 0.05 s: 48 × 0.05 = 2.4 units, of which 2 are revealed, the whole
        // backlog, and 0.4 carried.
        QTest::newRow("later than 0.05 s counts as 0.05 s") << 0.3 << 48.0 * 0.05 - 2;
    }
    void tickLengthIsClamped()
    {
        QFETCH(double, gap);
        QFETCH(double, carry);
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, units(24), true, false, 10);
        pacer.ingest(u"r"_qs, units(26), true, false, 10.1);
        pacer.step(10.1 + gap);
        QVERIFY(qAbs(pacer.carryChars() - carry) < 1e-9);
    }

    void tauFollowsTheArrivalsAndTheJob_data()
    {
        QTest::addColumn<double>("arrivalGap");
        QTest::addColumn<bool>("running");
        QTest::addColumn<double>("tau");
        // With arrivals 0.05 s apart tau sits at its floor of 0.085 s, so one tick reveals 0.05 ×
        // 100 / 0.085 ≈ 58.8, cut to 58 units.
        QTest::newRow("smooth stream: the floor") << 0.05 << true << 0.085;
        // Gaps of 1.9 s push tau to its ceiling of 0.4 s: 12.5 becomes 12 units.
        QTest::newRow("bursty stream: the ceiling") << 1.9 << true << 0.4;
        // An ended job uses 0.055 s however bursty the arrivals were: about 90.9, so 90 units.
        QTest::newRow("job ended") << 1.9 << false << 0.055;
    }
    void tauFollowsTheArrivalsAndTheJob()
    {
        QFETCH(double, arrivalGap);
        QFETCH(bool, running);
        QFETCH(double, tau);
        StreamingTextPacer pacer;
        double now = 10;
        pacer.ingest(u"r"_qs, units(30), true, false, now);
        // Twelve growing snapshots feed the arrival-interval average at the row's gap.
        for (int i = 1; i <= 12; ++i)
            pacer.ingest(u"r"_qs, units(30 + i), true, false, now += arrivalGap);
        // Showing all 42 units first makes the next snapshot start exactly 100 units behind.
        pacer.flushImmediately();
        // 100 units behind; one tick of 0.05 s earns 0.05 × 100 / tau units.
        pacer.ingest(u"r"_qs, units(142), running, false, now += arrivalGap);
        QCOMPARE(pacer.displayedUTF16(), 42);
        QVERIFY(pacer.step(now + 0.05));
        // Converting to qsizetype drops the fraction, matching the whole units revealed.
        QCOMPARE(pacer.displayedUTF16(), 42 + qsizetype(0.05 * 100 / tau));
    }

    void catchUpJump_data()
    {
        QTest::addColumn<int>("backlog");
        QTest::addColumn<bool>("jumps");
        // A backlog above 1800 units jumps on the first tick so that 240 remain; exactly 1800 does
        // not.
        QTest::newRow("1801 jumps") << 1801 << true;
        QTest::newRow("1800 does not") << 1800 << false;
    }
    void catchUpJump()
    {
        QFETCH(int, backlog);
        QFETCH(bool, jumps);
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, units(backlog), true, false, 10);
        // The first tick, 8 ms after the snapshot, is where the jump shows.
        QVERIFY(pacer.step(10.008));
        QCOMPARE(pacer.displayedUTF16() == backlog - 240, jumps);
        // Without the jump, one tick reveals less than the jump would have.
        QVERIFY(pacer.displayedUTF16() < backlog - 240 || jumps);
    }

    void catchUpJumpLandsOnACharacterBoundary()
    {
        // Family emoji all the way: total - 240 lies inside one, the jump moves past it.
        const QString text = kFamily.repeated(300) + u"abcd"_qs; // 2404 units; 2164 is inside an emoji
        StreamingTextPacer pacer;
        pacer.ingest(u"r"_qs, text, true, false, 10);
        QVERIFY(pacer.step(10.008));
        // 2164 lies inside the emoji covering 2160 to 2168, since 2160 = 270 × 8, so the cut lands
        // at 2168.
        QCOMPARE(pacer.displayedUTF16(), 2168);
    }

    void revealNeverSplitsACharacter_data()
    {
        QTest::addColumn<QString>("text");
        // The rows mix graphemes of many units: a joined family, a skin-toned thumbs-up, flag
        // pairs of regional indicators, stacked combining marks, CJK with a surrogate pair, and CR
        // LF, which is one grapheme.
        QTest::newRow("emoji sequences") << (kFamily + u"ok👍🏽"_qs + u"🇯🇵🇺🇸"_qs).repeated(8);
        QTest::newRow("combining marks") << u"e\u0301a\u0308\u0323 "_qs.repeated(20);
        QTest::newRow("CJK and surrogates") << u"汉字𠀋かな"_qs.repeated(20);
        QTest::newRow("CR LF") << u"a\r\nb"_qs.repeated(30);
    }
    void revealNeverSplitsACharacter()
    {
        QFETCH(QString, text);
        StreamingTextPacer pacer;
        double now = 10;
        pacer.ingest(u"r"_qs, text, true, false, now);
        int ticks = 0;
        // Ticks of 4 ms run until all is shown; the cap of 10 000 turns a stuck reveal into a
        // failure rather than a hang.
        while (pacer.displayedUTF16() < text.size() && ticks < 10000) {
            now += 0.004;
            // Only ticks that moved the cut are checked, and each such cut must be a grapheme
            // boundary.
            if (pacer.step(now))
                QVERIFY2(isCharacterBoundary(text, pacer.displayedUTF16()),
                         qPrintable(QString::number(pacer.displayedUTF16())));
            ++ticks;
        }
        QCOMPARE(pacer.displayedText(), text);
        QVERIFY(!pacer.isRevealing());
    }

    void boundaryRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("expected");
        const QString emoji = u"ab"_qs + kFamily + u"cd"_qs; // emoji at 2..10
        // In safeAdvanceBoundaryUTF16(text, from, target), a target inside the emoji at 2..10 goes
        // to its end.
        QTest::newRow("inside an emoji goes to its end") << emoji << 0 << 5 << 10;
        QTest::newRow("at a boundary stays") << emoji << 0 << 2 << 2;
        // A target not past from still advances by one grapheme, here the whole emoji.
        QTest::newRow("no progress takes the next character") << emoji << 2 << 2 << 10;
        // A target past the end clamps to the length, 2 + 8 + 2 = 12.
        QTest::newRow("beyond the end") << emoji << 0 << 99 << 12;
        // Each flag is two regional indicators of 2 units each; 2 splits the first flag, so the
        // cut goes to 4.
        QTest::newRow("between two flag halves") << u"🇯🇵🇺🇸"_qs << 0 << 2 << 4;
        // 2 falls between e and its combining acute, so the cut takes the mark along: 3.
        QTest::newRow("before a combining mark") << u"ae\u0301b"_qs << 0 << 2 << 3;
        // 𠀋 occupies units 1 and 2, so a target of 2 splits the surrogate pair and the cut goes to
        // 3.
        QTest::newRow("inside a surrogate pair") << u"x𠀋y"_qs << 0 << 2 << 3;
        // After the x each pair starts at an odd index; 602 is the mark of the pair at 601, so the
        // cut is 603, with no plain pair anywhere near.
        QTest::newRow("long run of marks, far from any plain pair")
            << u"x"_qs + u"e\u0301"_qs.repeated(600) << 0 << 602 << 603;
    }
    void boundaryRule()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(int, expected);
        QCOMPARE(StreamingTextPacer::safeAdvanceBoundaryUTF16(text, from, target), expected);
        // safeBoundaryUTF16 keeps 0 and clamps 7 to the length, 3.
        QCOMPARE(StreamingTextPacer::safeBoundaryUTF16(u"abc"_qs, 0), 0);
        QCOMPARE(StreamingTextPacer::safeBoundaryUTF16(u"abc"_qs, 7), 3);
    }

    void arrivalsSetThePace()
    {
        StreamingTextPacer pacer;
        QSignalSpy pace(&pacer, &StreamingTextPacer::networkPaceChanged);
        double now = 10;
        pacer.ingest(u"r"_qs, units(30), true, false, now);
        pacer.ingest(u"r"_qs, units(31), true, false, now += 2.5); // sample 0.7
        // The average starts at 0.06 and weights each sample by 0.35: 0.245 + 0.039 = 0.284, at
        // most 0.35, so the pace stays smooth.
        QVERIFY(qAbs(pacer.ewmaArrivalInterval() - (0.35 * 0.7 + 0.65 * 0.06)) < 1e-12);
        QCOMPARE(pacer.networkPace(), NetworkPace::smooth);
        // Another 0.7 sample gives 0.245 + 0.65 × 0.284 ≈ 0.43, above 0.35: jittery, the first
        // pace signal.
        pacer.ingest(u"r"_qs, units(32), true, false, now += 2);
        QVERIFY(pacer.ewmaArrivalInterval() > 0.35);
        QCOMPARE(pacer.networkPace(), NetworkPace::jittery);
        QCOMPARE(pace.count(), 1);

        // Stalled overrides the average; setting it again emits no second signal.
        pacer.setStalled(true);
        QCOMPARE(pacer.networkPace(), NetworkPace::stalled);
        pacer.setStalled(true);
        QCOMPARE(pace.count(), 2);
        const double before = pacer.ewmaArrivalInterval();
        pacer.ingest(u"r"_qs, units(33), true, false, now += 0.005); // a 5 ms gap counts as 16 ms
        QVERIFY(qAbs(pacer.ewmaArrivalInterval() - (0.35 * 0.016 + 0.65 * before)) < 1e-12);
        // Ingesting while stalled recomputes the pace from the average, which clears the stall.
        QCOMPARE(pacer.networkPace(),
                 pacer.ewmaArrivalInterval() > 0.35 ? NetworkPace::jittery : NetworkPace::smooth);

        // A new reply starts smooth again.
        pacer.setStalled(true);
        // A new reply id resets the average to 0.06 and the pace to smooth, even while stalled.
        pacer.ingest(u"r2"_qs, units(30), true, false, now += 1);
        QCOMPARE(pacer.networkPace(), NetworkPace::smooth);
        QCOMPARE(pacer.ewmaArrivalInterval(), 0.06);
    }

    void resetWhileRevealing()
    {
        StreamingTextPacer pacer;
        pacer.setStalled(true);
        // The first snapshot, with reduced motion, shows at once; the second, without it, leaves
        // 100 units to reveal.
        pacer.ingest(u"r"_qs, units(100), true, true, 10);
        pacer.ingest(u"r"_qs, units(200), true, false, 10.1);
        pacer.step(10.11);
        QVERIFY(pacer.isRevealing());
        // reset clears the text, the reply id, the stall and the reveal, but keeps the
        // reduce-motion flag last given.
        pacer.reset();
        QVERIFY(!pacer.isRevealing());
        QCOMPARE(pacer.displayedText(), QString());
        QCOMPARE(pacer.replyID(), std::nullopt);
        QCOMPARE(pacer.networkPace(), NetworkPace::smooth);
        QVERIFY(!pacer.reduceMotion()); // the last value given
        // After reset even the same id counts as a new reply, and its 100 units exceed the 24
        // shown at once.
        pacer.ingest(u"r"_qs, units(100), true, false, 11);
        QCOMPARE(pacer.displayedUTF16(), 0); // a new reply again, revealed from empty
        QVERIFY(pacer.isRevealing());
    }

    void timerRevealsOnItsOwn()
    {
        SystemClock clock;
        // Restore puts back the clock that setShared returned once the test leaves scope,
        // including when a QTRY check fails and returns early.
        const struct Restore
        {
            Clock *previous;
            ~Restore() { Clock::setShared(previous); }
        } restore{Clock::setShared(&clock)};
        StreamingTextPacer pacer;
        // This ended reply shows at once; reset then clears it, so the next ingest is a new
        // running reply.
        pacer.ingest(u"r"_qs, units(300), false, false, clock.uptime()); // ended: shown at once
        pacer.reset();
        pacer.ingest(u"r"_qs, units(300), true, false, clock.uptime());
        QVERIFY(pacer.isRevealing());
        // The QTRY macros spin the event loop until the condition holds or time runs out, letting
        // the pacer's timer fire against the real clock.
        QTRY_COMPARE(pacer.displayedText(), units(300));
        QTRY_VERIFY(!pacer.isRevealing());
    }
};

} // namespace teststreamingtextpacer

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, whose event loop the QTRY checks
// above need.
QTEST_GUILESS_MAIN(teststreamingtextpacer::TestStreamingTextPacer)
#include "TestStreamingTextPacer.moc"
