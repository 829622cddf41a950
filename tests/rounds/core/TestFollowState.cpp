/*
 * Tests the scroll-following logic. FollowMath's functions classify wheel deltas, compute the
 * offset to pin to, and measure the distance from the bottom. ConversationScrollController, driven
 * through FollowRules, holds whether the view follows new content, flags unseen content, requests
 * scrolls and delays saving the visible round. Signals are counted with QSignalSpy, and the
 * delayed saves are awaited with QTRY_COMPARE.
 */
#include "rounds/core/ConversationScrollController.h"

#include <QSignalSpy>
#include <QTest>

namespace testfollowstate {

using FollowMath::Wheel;

class TestFollowState : public QObject
{
    Q_OBJECT
private slots:
    void wheelClassification_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<Wheel>("expected");
        QTest::newRow("up") << 0.0 << 3.0 << Wheel::up;
        QTest::newRow("down") << 0.0 << -3.0 << Wheel::down;
        // A vertical delta of 0.2 is ignored while 0.21 counts, so it must exceed 0.2; a positive
        // dy means up.
        QTest::newRow("tiny up at the threshold") << 0.0 << 0.2 << Wheel::ignored;
        QTest::newRow("just above the threshold") << 0.0 << 0.21 << Wheel::up;
        // A horizontal part at least as large as the vertical one (5 against 4, or 4 against 4) is
        // ignored; -2 beats -1 and counts as down.
        QTest::newRow("mostly horizontal") << 5.0 << 4.0 << Wheel::ignored;
        QTest::newRow("diagonal, equal parts") << 4.0 << 4.0 << Wheel::ignored;
        QTest::newRow("vertical with some sideways") << -1.0 << -2.0 << Wheel::down;
    }
    void wheelClassification()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(Wheel, expected);
        QCOMPARE(FollowMath::classify(dx, dy), expected);
    }

    void pinTarget_data()
    {
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<double>("document");
        QTest::addColumn<double>("bottomInset");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("topInset");
        QTest::addColumn<double>("expected");
        // Flipped: 2000 document plus 10 inset minus 600 viewport gives 1410.
        QTest::newRow("long document") << true << 2000.0 << 10.0 << 600.0 << 0.0 << 1410.0;
        // 200 + 0 - 600 is negative, so the target is the negated top inset, -24.
        QTest::newRow("short document stays at the top inset")
            << true << 200.0 << 0.0 << 600.0 << 24.0 << -24.0;
        QTest::newRow("bottom-up document pins at zero") << false << 2000.0 << 10.0 << 600.0 << 0.0 << 0.0;
    }
    void pinTarget()
    {
        QFETCH(bool, flipped);
        QFETCH(double, document);
        QFETCH(double, bottomInset);
        QFETCH(double, viewport);
        QFETCH(double, topInset);
        QFETCH(double, expected);
        QCOMPARE(FollowMath::pinTargetY(flipped, document, bottomInset, viewport, topInset), expected);
    }

    void pinSkipsHalfAPointOrLess()
    {
        // A difference of 0.5 in either direction needs no pin; 0.51 does.
        QVERIFY(!FollowMath::needsPin(100.0, 100.5));
        QVERIFY(!FollowMath::needsPin(100.5, 100.0));
        QVERIFY(FollowMath::needsPin(100.0, 100.51));
    }

    void distanceFromBottom()
    {
        // Flipped: 2000 + 10 - 1400 - 600 = 10; not flipped, the position 35 is itself the
        // distance.
        QCOMPARE(FollowMath::distanceFromBottom(true, 2000, 10, 1400, 600), 10.0);
        QCOMPARE(FollowMath::distanceFromBottom(false, 2000, 10, 35, 600), 35.0);
    }

    void upwardWheelStopsFollowingOnce()
    {
        ConversationScrollController c;
        QSignalSpy follow(&c, &ConversationScrollController::followChanged);
        FollowRules::wheel(c, 0, 0.2); // noise
        QVERIFY(c.follow());
        // A real upward wheel stops following and also clears movingToBottom.
        FollowRules::wheel(c, 0, 3);
        QVERIFY(!c.follow());
        QVERIFY(!c.movingToBottom);
        // A second upward wheel while already not following emits no further followChanged.
        FollowRules::wheel(c, 0, 3);
        QCOMPARE(follow.count(), 1);
    }

    // Returns to following only by wheeling down to within 28 points.
    void refollow_data()
    {
        QTest::addColumn<bool>("wheelDown");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("follows");
        // The 28-point limit is inclusive: 28 re-follows and 28.5 does not.
        QTest::newRow("wheel down to 28") << true << false << 28.0 << true;
        QTest::newRow("wheel down to 28.5") << true << false << 28.5 << false;
        QTest::newRow("wheel down to the bottom") << true << false << 0.0 << true;
        // Reaching the bottom without a downward wheel, as with the scroll bar, does not
        // re-follow.
        QTest::newRow("scroll bar dragged to the bottom") << false << false << 0.0 << false;
        QTest::newRow("text selected") << true << true << 0.0 << false;
    }
    void refollow()
    {
        QFETCH(bool, wheelDown);
        QFETCH(bool, selected);
        QFETCH(double, distance);
        QFETCH(bool, follows);
        ConversationScrollController c;
        // Stops following and marks new content, so the test can check that the mark clears
        // exactly when following resumes.
        FollowRules::wheel(c, 0, 5);
        c.markNewContentIfUnpinned();
        QVERIFY(c.hasNewContent());
        c.selectedText = selected;
        if (wheelDown)
            FollowRules::wheel(c, 0, -5);
        FollowRules::scrolled(c, distance);
        QCOMPARE(c.follow(), follows);
        QCOMPARE(c.hasNewContent(), !follows);
    }

    void requestFollowBottomAlwaysAsksToScroll()
    {
        ConversationScrollController c;
        QSignalSpy scroll(&c, &ConversationScrollController::scrollToBottomRequested);
        c.requestFollowBottom();
        c.requestFollowBottom();
        QCOMPARE(scroll.count(), 2);
        // The nonce goes up by one for each request, even while already following.
        QCOMPARE(c.scrollToBottomNonce(), 2);
        c.userScrolledAway();
        c.markNewContentIfUnpinned();
        // A request also resumes following and clears the new-content mark.
        c.requestFollowBottom();
        QVERIFY(c.follow());
        QVERIFY(!c.hasNewContent());
    }

    void newContentMarksOnlyWhileNotFollowing()
    {
        ConversationScrollController c;
        QSignalSpy spy(&c, &ConversationScrollController::hasNewContentChanged);
        // While following, nothing is marked.
        c.markNewContentIfUnpinned();
        QVERIFY(!c.hasNewContent());
        c.userScrolledAway();
        c.markNewContentIfUnpinned();
        c.markNewContentIfUnpinned();
        // The two marks while scrolled away emit only one change.
        QCOMPARE(spy.count(), 1);
    }

    void pinsOnlyWhileFollowingWithoutSelectionOrScreenReader_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("voiceOver");
        QTest::addColumn<bool>("pins");
        QTest::newRow("following") << true << false << false << true;
        QTest::newRow("not following") << false << false << false << false;
        QTest::newRow("text selected") << true << true << false << false;
        QTest::newRow("screen reader") << true << false << true << false;
    }
    void pinsOnlyWhileFollowingWithoutSelectionOrScreenReader()
    {
        QFETCH(bool, follow);
        QFETCH(bool, selected);
        QFETCH(bool, voiceOver);
        QFETCH(bool, pins);
        ConversationScrollController c;
        if (!follow)
            c.userScrolledAway();
        c.selectedText = selected;
        // Pins only while following, with no selection and a false second argument.
        QCOMPARE(FollowRules::shouldPin(c, voiceOver), pins);
    }

    void visibleRoundIsSavedAfterAPauseUnlessFollowingResumes()
    {
        ConversationScrollController c;
        QStringList saved;
        const auto persist = [&saved](const QString &id) { saved << id; };
        c.recordVisibleRound(u"r1"_qs, persist); // following: ignored
        QVERIFY(!c.visibleRoundID());
        c.userScrolledAway();
        c.recordVisibleRound(u"r1"_qs, persist);
        c.recordVisibleRound(u"r2"_qs, persist); // replaces the pending save
        // The save runs after a delay, so QTRY waits; only r2 is saved because it replaced r1.
        QTRY_COMPARE(saved, QStringList{u"r2"_qs});

        c.recordVisibleRound(u"r3"_qs, persist);
        // Resuming following between r3 and scrolling away again drops r3's pending save, so only
        // r4 is added.
        c.requestFollowBottom();
        c.userScrolledAway();
        c.recordVisibleRound(u"r4"_qs, persist);
        QTRY_COMPARE(saved, (QStringList{u"r2"_qs, u"r4"_qs}));
    }

    void cancelledSaveNeverRuns()
    {
        ConversationScrollController c;
        c.userScrolledAway();
        bool ran = false;
        c.recordVisibleRound(u"r1"_qs, [&ran](const QString &) { ran = true; });
        // Drops the pending save of r1 before its delay runs out.
        c.cancelTasks();
        // A later save that does run proves the cancelled one had its chance.
        QString later;
        c.recordVisibleRound(u"r2"_qs, [&later](const QString &id) { later = id; });
        QTRY_COMPARE(later, u"r2"_qs);
        QVERIFY(!ran);
    }
};

} // namespace testfollowstate

QTEST_GUILESS_MAIN(testfollowstate::TestFollowState)
#include "TestFollowState.moc"
