/*
 * Exercises ConversationStreamingState, which takes live replies from a running job, passes them
 * to a pacer, tracks stream health and reconnect backoff, turns network path changes into epochs
 * and reports a resume point. Each test builds a fresh state while a ManualClock is installed as
 * the shared clock, so every uptime-based value is deterministic. The tests drive the state
 * through update, noteEventReceived, markReconnecting, markStalled and path reports. They then
 * check the pacer, the health, the emitted signals and the derived values.
 */
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "relay/NetworkPath.h"
#include "rounds/core/ConversationStreamingState.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace testconversationstreamingstate {

using Health = ConversationStreamingState::Health;

namespace {
// Builds a live reply as id then text; the id defaults to "r1" so most tests only vary the text.
Job::LiveReply reply(QString text, QString id = u"r1"_qs)
{
    return {std::move(id), std::move(text)};
}
} // namespace

class TestConversationStreamingState : public QObject
{
    Q_OBJECT
    ManualClock *m_clock = nullptr;
    // Keeps whatever clock was shared before init so cleanup can put it back and later tests never
    // read a clock deleted here.
    Clock *m_previous = nullptr;

private slots:
    void init()
    {
        // The manual clock starts at 100 seconds of uptime; healthTransitions starts its explicit
        // event times at the same 100.
        m_clock = new ManualClock;
        m_clock->advance(100);
        m_previous = Clock::setShared(m_clock);
    }
    void cleanup()
    {
        // The previous clock is restored before the manual one is deleted, so the shared clock
        // never points at freed memory.
        Clock::setShared(m_previous);
        delete m_clock;
    }

    void updateFeedsThePacer()
    {
        ConversationStreamingState state;
        // Counts rawReplyChanged emissions; the repeated identical update below must not add a
        // second one.
        QSignalSpy raw(&state, &ConversationStreamingState::rawReplyChanged);
        state.update(reply(u"hello"_qs), true, false);
        QCOMPARE(state.pacer().displayedText(), u"hello"_qs); // short: shown at once
        QCOMPARE(state.displayedReply(), std::optional(reply(u"hello"_qs)));
        // Passing true as the second update argument is what makes isRunning report true.
        QVERIFY(state.isRunning());
        state.update(reply(u"hello"_qs), true, false);
        QCOMPARE(raw.count(), 1); // an equal reply notifies nobody

        // A long reply is paced: the displayed reply is the paced prefix.
        const QString longText(200, u'x');
        // A 200-character reply is held back by the pacer, so its displayed text starts empty and
        // displayedReply falls back to the whole raw reply until something is paced.
        state.update(reply(longText, u"r2"_qs), true, false);
        QCOMPARE(state.pacer().displayedText(), QString());
        QCOMPARE(state.displayedReply(), std::optional(reply(longText, u"r2"_qs))); // nothing paced yet
        // Stepping the pacer 10 ms past the clock's uptime reveals a prefix, and displayedReply
        // then carries that prefix under the id "r2".
        state.pacer().step(m_clock->uptime() + 0.01);
        QVERIFY(!state.pacer().displayedText().isEmpty());
        QCOMPARE(state.displayedReply(), std::optional(reply(state.pacer().displayedText(), u"r2"_qs)));
    }

    void emptyTextWhileRunningTouchesNeitherPacerNorHealth()
    {
        ConversationStreamingState state;
        state.update(reply(u"shown"_qs), true, false);
        // The event makes health live first, so the check below shows the empty update left it
        // alone.
        state.noteEventReceived();
        // rawReply records the empty text, yet the pacer keeps "shown", health stays live and no
        // resume point is offered.
        state.update(reply(QString()), true, false);
        QCOMPARE(state.rawReply(), std::optional(reply(QString())));
        QCOMPARE(state.pacer().displayedText(), u"shown"_qs);
        QCOMPARE(state.health(), Health::live);
        QCOMPARE(state.resumePoint(), std::nullopt);
    }

    void noReplyAfterTheJobResets()
    {
        ConversationStreamingState state;
        state.update(reply(u"shown"_qs), true, false);
        state.noteEventReceived();
        // A null reply with the job not running clears the pacer's text and id, returns health to
        // idle and leaves nothing to display.
        state.update(std::nullopt, false, false);
        QCOMPARE(state.pacer().displayedText(), QString());
        QCOMPARE(state.pacer().replyID(), std::nullopt);
        QCOMPARE(state.health(), Health::idle);
        QVERIFY(!state.displayedReply());
    }

    void healthTransitions_data()
    {
        QTest::addColumn<QString>("events"); // e event, r reconnecting, s stalled, j jittery pace first
        QTest::addColumn<QList<int>>("healths");
        QTest::addColumn<bool>("fallbackPoll");
        const int idle = int(Health::idle), live = int(Health::live), jittery = int(Health::jittery),
                  reconnecting = int(Health::reconnecting), stalled = int(Health::stalled);
        QTest::newRow("first drop reconnects") << u"r"_qs << QList{reconnecting} << false;
        // Two drops in a row take health from reconnecting to stalled, and this is the only row
        // expecting shouldFallbackPollNow to hold at the end.
        QTest::newRow("second drop stalls and asks for a poll")
            << u"rr"_qs << QList{reconnecting, stalled} << true;
        // The event in "rrer" returns health to live and restarts the drop count, so the last drop
        // gives reconnecting again and no poll is asked for.
        QTest::newRow("an event resets the count")
            << u"rrer"_qs << QList{reconnecting, stalled, live, reconnecting} << false;
        QTest::newRow("a drop after a stall stays stalled")
            << u"esr"_qs << QList{live, stalled, stalled} << false;
        // The "j" step leaves health idle, and the following event gives jittery rather than live
        // because the pacer's network pace is jittery.
        QTest::newRow("event on a jittery stream") << u"je"_qs << QList{idle, jittery} << false;
        QTest::newRow("stalled from any state") << u"s"_qs << QList{stalled} << false;
    }
    void healthTransitions()
    {
        QFETCH(QString, events);
        QFETCH(QList<int>, healths);
        QFETCH(bool, fallbackPoll);
        ConversationStreamingState state;
        QList<int> seen;
        // Each 'e' passes an explicit time one second later than the previous one, starting from
        // the clock's 100.
        double now = 100;
        for (const QChar event : events) {
            if (event == u'e')
                state.noteEventReceived(now += 1);
            else if (event == u'r')
                state.markReconnecting();
            else if (event == u's')
                state.markStalled();
            else if (event == u'j') {
                // Two arrivals 2 s apart make the pace jittery.
                state.update(reply(QString(30, u'a')), true, false);
                // The two-second gaps between the 30-, 31- and 32-character arrivals are what the
                // pacer must read as a jittery pace.
                m_clock->advance(2);
                state.update(reply(QString(31, u'a')), true, false);
                m_clock->advance(2);
                state.update(reply(QString(32, u'a')), true, false);
                QCOMPARE(state.pacer().networkPace(), NetworkPace::jittery);
            }
            // Health is recorded after every step, so the whole path is compared and not just the
            // final state.
            seen << int(state.health());
        }
        QCOMPARE(seen, healths);
        QCOMPARE(state.shouldFallbackPollNow(), fallbackPoll);
        // After a trailing stall, or a drop that left health stalled, the pacer's network pace
        // must be stalled as well.
        if (events.endsWith(u's') || (events.endsWith(u'r') && state.health() == Health::stalled))
            QCOMPARE(state.pacer().networkPace(), NetworkPace::stalled);
    }

    void eventEndsThePacersStall()
    {
        ConversationStreamingState state;
        state.markStalled();
        QCOMPARE(state.pacer().networkPace(), NetworkPace::stalled);
        // One event after markStalled ends the stall in both places: the pacer goes back to smooth
        // and health becomes live.
        state.noteEventReceived();
        QCOMPARE(state.pacer().networkPace(), NetworkPace::smooth);
        QCOMPARE(state.health(), Health::live);
    }

    void backoff_data()
    {
        QTest::addColumn<int>("drops");
        QTest::addColumn<double>("random");
        QTest::addColumn<int>("milliseconds");
        // Expected delays in ms: 250 for zero drops or one, 600 doubling to 2400 for the second to
        // fourth, and 4500 from the fifth on. A random value of 0.5 gives the centre value; 0 and
        // 1 move it by 15 percent either way, so 212.5 rounds to 213, 287.5 to 288, and the 4500
        // cap spans 3825 to 5175.
        QTest::newRow("no drop yet counts as the first") << 0 << 0.5 << 250;
        QTest::newRow("first, lowest") << 1 << 0.0 << 213;
        QTest::newRow("first, highest") << 1 << 1.0 << 288;
        QTest::newRow("second") << 2 << 0.5 << 600;
        QTest::newRow("third") << 3 << 0.5 << 1200;
        QTest::newRow("fourth") << 4 << 0.5 << 2400;
        QTest::newRow("fifth") << 5 << 0.5 << 4500;
        QTest::newRow("ninth, lowest") << 9 << 0.0 << 3825;
        QTest::newRow("ninth, highest") << 9 << 1.0 << 5175;
    }
    void backoff()
    {
        QFETCH(int, drops);
        QFETCH(double, random);
        QFETCH(int, milliseconds);
        // The constructor takes the random source, so each row pins it to a single value.
        ConversationStreamingState state([random] { return random; });
        for (int i = 0; i < drops; ++i)
            state.markReconnecting();
        QCOMPARE(state.nextReconnectDelay().count(), milliseconds);
    }

    void secondsSinceLastEvent()
    {
        ConversationStreamingState state;
        // With no attempt and no event yet, the age reads 0.
        QCOMPARE(state.secondsSinceLastEvent(), 0.0);
        // The attempt starts the timer, so advancing the clock by 3.5 s reads as 3.5.
        state.noteStreamAttempt();
        m_clock->advance(3.5);
        QCOMPARE(state.secondsSinceLastEvent(), 3.5);
        state.noteEventReceived(200);
        // Asking at 150 about an event at 200 gives 0 rather than -50; asking at 216 gives 16.
        QCOMPARE(state.secondsSinceLastEvent(150), 0.0); // never negative
        QCOMPARE(state.secondsSinceLastEvent(216), 16.0);
    }

    void resumePointCountsUTF16()
    {
        ConversationStreamingState state;
        QCOMPARE(state.resumePoint(), std::nullopt);
        // The emoji is a surrogate pair, so "ab😀" ends at UTF-16 offset 4, not at its 3
        // characters.
        state.update(reply(u"ab😀"_qs), true, false);
        QCOMPARE(state.resumePoint(), std::optional(ConversationStreamingState::ResumePoint{u"r1"_qs, 4}));
    }

    void networkEpoch()
    {
        ConversationStreamingState state;
        QSignalSpy epoch(&state, &ConversationStreamingState::networkEpochChanged);
        state.pathUpdated(u"Online-WiFi"_qs, true); // the first report only records
        QCOMPARE(state.networkEpoch(), 0);
        // The epoch moves only when a connected path differs from the last one recorded. The
        // disconnected report is recorded without a bump, so the return to Ethernet counts as a
        // change and the spy sees 2 bumps in all.
        state.pathUpdated(u"Online-WiFi"_qs, true);
        QCOMPARE(state.networkEpoch(), 0);
        state.pathUpdated(u"Online-Ethernet"_qs, true);
        QCOMPARE(state.networkEpoch(), 1);
        state.pathUpdated(u"Disconnected-Unknown"_qs, false); // recorded, no bump
        QCOMPARE(state.networkEpoch(), 1);
        state.pathUpdated(u"Online-Ethernet"_qs, true); // back: differs from the last one
        QCOMPARE(state.networkEpoch(), 2);
        QCOMPARE(epoch.count(), 2);
    }

    void monitorOutlivesResetAndStopsOnDisappear()
    {
        ConversationStreamingState state;
        state.startNetworkMonitor(); // the machine's real path may report at once
        QVERIFY(state.isMonitoringNetwork());
        state.startNetworkMonitor();       // a second start does nothing
        QCOMPARE(state.networkEpoch(), 0); // a first report only records
        state.pathUpdated(u"test-a"_qs, true);
        state.pathUpdated(u"test-b"_qs, true);
        const int changed = state.networkEpoch();
        // The machine's real path may have reported in between, so the test only asks for at least
        // one bump from test-a to test-b.
        QVERIFY(changed >= 1);
        // reset keeps the epoch and leaves the monitor running.
        state.reset();
        QCOMPARE(state.networkEpoch(), changed);
        QVERIFY(state.isMonitoringNetwork());
        state.update(reply(QString(100, u'z')), true, false);
        // Disappearing shows the whole 100-character text at once, without pacing, and stops the
        // monitor.
        state.flushOnDisappear();
        QCOMPARE(state.pacer().displayedText(), QString(100, u'z'));
        QVERIFY(!state.isMonitoringNetwork());
    }

    // The stream learns of network changes from the same path the relay
    // layer acts on, whether Qt's network information reported them or the
    // look at the interfaces that stands in where it has no backend.
    void networkChangesOfThePathStartANewEpoch()
    {
        TestEnvironment environment; // the LAN router told of changes reads its own settings
        NetworkPath path;
        path.report(true, u"WiFi"_qs); // the path when the conversation opens
        // Built with the default random source and the path to watch, so epochs come from the
        // path's reports rather than direct pathUpdated calls.
        ConversationStreamingState state({}, &path);
        QSignalSpy epoch(&state, &ConversationStreamingState::networkEpochChanged);
        state.startNetworkMonitor();
        QCOMPARE(state.networkEpoch(), 0);

        // Pairs each change with the epoch expected after it; `what` names the failing step in
        // QVERIFY2.
        struct Step
        {
            const char *what;
            std::function<void()> change;
            int epoch;
        };
        const QList<Step> steps{
            {"the same network again", [&path] { path.report(true, u"WiFi"_qs); }, 0},
            {"another network", [&path] { path.report(true, u"Ethernet"_qs); }, 1},
            {"the network gone", [&path] { path.report(false, u"Ethernet"_qs); }, 1},
            // The stream that hung while it was gone starts again.
            {"the same network back", [&path] { path.report(true, u"Ethernet"_qs); }, 2},
            // Without a backend, the interfaces seen.
            {"interfaces seen", [&path] { path.observeInterfaces({u"test-wlan0"_qs}); }, 3},
            {"the same interfaces", [&path] { path.observeInterfaces({u"test-wlan0"_qs}); }, 3},
            {"a tunnel appears",
             [&path] {
                 // Adding a tunnel to the seen interfaces counts as a change, just as a new
                 // network does.
                 path.observeInterfaces({u"test-wlan0"_qs, u"test-tun0"_qs});
             },
             4},
            {"no interface", [&path] { path.observeInterfaces({}); }, 4},
            {"an interface back", [&path] { path.observeInterfaces({u"test-wlan0"_qs}); }, 5},
        };
        for (const Step &step : steps) {
            step.change();
            QVERIFY2(state.networkEpoch() == step.epoch, step.what);
        }
        // Five signals, one for each epoch from 1 to 5.
        QCOMPARE(epoch.count(), 5);

        // Not shown: no epochs; shown again on another network: one.
        state.flushOnDisappear();
        // While the monitor is stopped, the switch to Cellular leaves the epoch at 5; restarting
        // the monitor picks it up as a single bump to 6.
        path.report(true, u"Cellular"_qs);
        QCOMPARE(state.networkEpoch(), 5);
        state.startNetworkMonitor();
        QCOMPARE(state.networkEpoch(), 6);
        state.stopNetworkMonitor();
    }

    void resetForgetsTheStream()
    {
        ConversationStreamingState state;
        state.update(reply(u"abc"_qs), true, false);
        state.noteStreamAttempt();
        state.markReconnecting();
        state.markReconnecting();
        // The two drops would have asked for a fallback poll. reset clears that request along with
        // the reply, the running flag, the health, the event age and the pacer's id.
        state.reset();
        QCOMPARE(state.rawReply(), std::nullopt);
        QVERIFY(!state.isRunning());
        QCOMPARE(state.health(), Health::idle);
        QVERIFY(!state.shouldFallbackPollNow());
        QCOMPARE(state.secondsSinceLastEvent(), 0.0);
        QCOMPARE(state.pacer().replyID(), std::nullopt);
    }
};

} // namespace testconversationstreamingstate

QTEST_GUILESS_MAIN(testconversationstreamingstate::TestConversationStreamingState)
#include "TestConversationStreamingState.moc"
