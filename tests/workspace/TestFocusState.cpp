// The focus inbox state: what a normal or forced fetch may replace, cards
// replaced in every list, and which writes notify.

#include "HostFixture.h"
#include "workspace/FocusState.h"

#include <QSignalSpy>
#include <QtTest>

namespace testfocusstate {

using namespace hostfixture;

namespace {
// Builds a needs_you card whose only varying fields are the id and the reason; calls with equal
// arguments yield equal items, which the list comparisons below depend on.
FocusInboxItem item(const QString &id, const QString &reason = QStringLiteral("r"))
{
    QJsonObject json = cardJson(id, QStringLiteral("s-") + id, true);
    json.insert("reason", reason);
    json.insert("bucket", "needs_you");
    return card(json);
}

// Sets the needsYou count from the list length so that inboxes built from equal items compare
// equal.
FocusInbox inbox(const QList<FocusInboxItem> &items)
{
    FocusInbox focus;
    focus.items = items;
    focus.counts.needsYou = items.size();
    return focus;
}

// Counts of every change signal of one state, read together.
struct Spies
{
    // Tests construct this after their setup writes, so the counts cover only the calls under
    // test.
    explicit Spies(FocusState &state)
        : focus(&state, &FocusState::focusChanged), index(&state, &FocusState::indexChanged),
          fetches(&state, &FocusState::freshFetchesChanged), failure(&state, &FocusState::freshFailureChanged)
    {}
    QSignalSpy focus;
    QSignalSpy index;
    QSignalSpy fetches;
    QSignalSpy failure;
};
} // namespace

class TestFocusState : public QObject
{
    Q_OBJECT

private slots:
    // An equal inbox is not announced, but its index is rebuilt and
    // announced all the same; no inbox has no index.
    void writingTheInboxRebuildsTheIndex()
    {
        FocusState state;
        Spies spies(state);
        state.setFocus(inbox({item("c1"), item("c2")}));
        state.setFocus(inbox({item("c1"), item("c2")}));
        // The second, equal inbox raised no focusChanged, yet indexChanged fired for both writes.
        QCOMPARE(spies.focus.count(), 1);
        QCOMPARE(spies.index.count(), 2);
        QVERIFY(state.index() && state.index()->hasTopLevelItems);
        QCOMPARE(state.index()->byBucket.value(FocusBucket::needsYou).size(), 2);
        // Clearing is a change, so focusChanged reaches two, and the index goes with the inbox.
        state.setFocus(std::nullopt);
        QCOMPARE(spies.focus.count(), 2);
        QVERIFY(!state.focus());
        QVERIFY(!state.index());
    }

    void replacingACardReachesEveryList()
    {
        FocusState state;
        FocusInbox focus = inbox({item("c1"), item("c2")});
        InboxDesk desk;
        desk.act = {item("c1")};
        desk.todo = {item("c2"), item("c1")};
        desk.settled = {item("c1")};
        focus.desk = desk;
        state.setFocus(focus);
        Spies spies(state);
        const FocusInboxItem changed = item("c1", QStringLiteral("changed"));
        state.replaceItem(changed);
        QCOMPARE(spies.focus.count(), 1);
        QCOMPARE(state.focus()->items, (QList<FocusInboxItem>{changed, item("c2")}));
        QCOMPARE(state.focus()->desk->act, QList<FocusInboxItem>{changed});
        QCOMPARE(state.focus()->desk->todo, (QList<FocusInboxItem>{item("c2"), changed}));
        QCOMPARE(state.focus()->desk->settled, QList<FocusInboxItem>{changed});
        QCOMPARE(state.index()->byBucket.value(FocusBucket::needsYou).first().reason, QStringLiteral("changed"));
    }

    void replacingWithoutAMatchOrAnInbox()
    {
        FocusState state;
        Spies spies(state);
        // With no inbox there is nothing to replace: no inbox appears and no index is announced.
        state.replaceItem(item("c1"));
        QVERIFY(!state.focus());
        QCOMPARE(spies.index.count(), 0);
        state.setFocus(inbox({item("c1")}));
        state.replaceItem(item("other"));
        QCOMPARE(state.focus()->items, QList<FocusInboxItem>{item("c1")});
        // An id that matches no card leaves the list as it was and adds no focusChanged beyond the
        // one from setFocus.
        QCOMPARE(spies.focus.count(), 1);
    }

    // A normal fetch's answer, against whether a forced fetch succeeded
    // after it began and whether the inbox differs.
    void normalFetchAnswer_data()
    {
        QTest::addColumn<bool>("freshMeanwhile");
        QTest::addColumn<bool>("sameInbox");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("focusSignals");
        QTest::newRow("new inbox") << false << false << true << 1;
        QTest::newRow("same inbox keeps quiet but takes the tag") << false << true << true << 0;
        QTest::newRow("a forced fetch won meanwhile") << true << false << false << 0;
        QTest::newRow("a forced fetch won with the same inbox") << true << true << false << 0;
    }

    void normalFetchAnswer()
    {
        QFETCH(bool, freshMeanwhile);
        QFETCH(bool, sameInbox);
        QFETCH(bool, applied);
        QFETCH(int, focusSignals);
        FocusState state;
        state.setFocus(inbox({item("held")}));
        state.setRevision(QStringLiteral("\"old\""));
        // The epoch is read when the normal fetch begins; applyFresh raises it by one, so an
        // answer carrying the older epoch is turned away.
        const int began = state.freshEpoch();
        if (freshMeanwhile)
            state.applyFresh(inbox({item("held")}));
        Spies spies(state);
        const FocusInbox answer = sameInbox ? inbox({item("held")}) : inbox({item("fetched")});
        // applyFetched returns whether it took the answer; only a taken answer writes its tag as
        // the revision, even when the inbox is equal and no focusChanged fires.
        QCOMPARE(state.applyFetched(began, answer, QStringLiteral("\"new\"")), applied);
        QCOMPARE(spies.focus.count(), focusSignals);
        QCOMPARE(state.focus()->items.first().id, QString(applied && !sameInbox ? "fetched" : "held"));
        // A rejected answer leaves no revision, because the forced fetch dropped the tag set
        // above.
        QCOMPARE(state.revision(), applied ? std::optional<QString>("\"new\"") : std::optional<QString>());
    }

    // The first answer after start has nothing to compare with.
    void firstNormalFetchFillsTheInbox()
    {
        FocusState state;
        Spies spies(state);
        // Even an empty answer is taken while no inbox exists, and it yields an index whose
        // hasTopLevelItems is false.
        QVERIFY(state.applyFetched(state.freshEpoch(), inbox({}), std::nullopt));
        QCOMPARE(spies.focus.count(), 1);
        QVERIFY(state.focus() && state.index());
        QVERIFY(!state.index()->hasTopLevelItems);
    }

    // A forced fetch always shows its answer, counts, clears the failure and
    // drops the tag, so the next normal fetch asks for the whole inbox.
    void forcedFetchAlwaysShows()
    {
        FocusState state;
        state.setFocus(inbox({item("c1")}));
        state.setRevision(QStringLiteral("\"r\""));
        state.setFreshFailure(QStringLiteral("reading"));
        Spies spies(state);
        const int before = state.freshEpoch();
        // The answer equals the held inbox, yet focusChanged and indexChanged both fire once.
        state.applyFresh(inbox({item("c1")}));
        QCOMPARE(spies.focus.count(), 1);
        QCOMPARE(spies.index.count(), 1);
        QCOMPARE(state.freshFetches(), 1);
        QCOMPARE(spies.fetches.count(), 1);
        QCOMPARE(state.freshFailure(), std::optional<QString>());
        QCOMPARE(spies.failure.count(), 1);
        QVERIFY(!state.revision());
        // The epoch rises by one per forced fetch, which is what makes older normal fetches stale.
        QCOMPARE(state.freshEpoch(), before + 1);
        state.applyFresh(inbox({}));
        QCOMPARE(state.freshFetches(), 2);
        // The failure is already cleared, so the second forced fetch counts but raises no further
        // failureChanged.
        QCOMPARE(spies.failure.count(), 1);
    }

    void freshFailureNotifiesOnlyOnChange()
    {
        FocusState state;
        QSignalSpy failure(&state, &FocusState::freshFailureChanged);
        state.setFreshFailure(QStringLiteral("reading"));
        state.setFreshFailure(QStringLiteral("reading"));
        state.setFreshFailure(QStringLiteral("no host"));
        state.setFreshFailure(std::nullopt);
        state.setFreshFailure(std::nullopt);
        // Three: the first "reading", the switch to "no host", and the clearing; the repeated
        // value and the second clearing notify nothing.
        QCOMPARE(failure.count(), 3);
    }

    void forgettingTheInbox()
    {
        FocusState state;
        Spies spies(state);
        state.setRevision(QStringLiteral("\"r\""));
        // With no inbox, forgetting only drops the revision and raises no signal.
        state.forgetInbox();
        QCOMPARE(spies.focus.count(), 0);
        QCOMPARE(spies.index.count(), 0);
        QVERIFY(!state.revision());
        state.setFocus(inbox({item("c1")}));
        state.setRevision(QStringLiteral("\"r\""));
        state.forgetInbox();
        QVERIFY(!state.focus() && !state.index() && !state.revision());
        // Two: one from setFocus and one from forgetInbox clearing it; the inbox, index and
        // revision all go.
        QCOMPARE(spies.focus.count(), 2);
    }

    // A card's error line is announced whenever it is written, and its
    // clearing only when there was one.
    void cardErrors()
    {
        FocusState state;
        QSignalSpy errors(&state, &FocusState::cardErrorsChanged);
        state.clearCardError(QStringLiteral("c1"));
        // Clearing an error that was never set notifies nothing.
        QCOMPARE(errors.count(), 0);
        state.setCardError(QStringLiteral("c1"), QStringLiteral("changed"));
        state.setCardError(QStringLiteral("c1"), QStringLiteral("changed"));
        state.setCardError(QStringLiteral("c2"), QStringLiteral("refused"));
        // The repeated identical error for c1 still notified, so three writes give three signals.
        QCOMPARE(errors.count(), 3);
        state.clearCardError(QStringLiteral("c1"));
        state.clearCardError(QStringLiteral("c1"));
        // Only the first clearing of c1 notified; the second found nothing to clear.
        QCOMPARE(errors.count(), 4);
        QCOMPARE(state.cardErrors(), (QHash<QString, QString>{{"c2", "refused"}}));
    }

    void toastAndSheet()
    {
        FocusState state;
        QSignalSpy toasts(&state, &FocusState::toastChanged);
        QSignalSpy sheet(&state, &FocusState::inboxSheetOpenChanged);
        KitToast toast;
        toast.message = QStringLiteral("已处理");
        state.setToast(toast);
        state.setToast(toast); // another offer of the same toast
        state.setToast(std::nullopt);
        // Every setToast notifies, even an identical repeat, so three calls give three signals.
        QCOMPARE(toasts.count(), 3);
        QVERIFY(!state.toast());
        state.setInboxSheetOpen(false);
        state.setInboxSheetOpen(true);
        state.setInboxSheetOpen(true);
        // Only the change to open notified: closing an already closed sheet and reopening an open
        // one did not.
        QCOMPARE(sheet.count(), 1);
        QVERIFY(state.inboxSheetOpen());
    }
};

} // namespace testfocusstate

QTEST_GUILESS_MAIN(testfocusstate::TestFocusState)
#include "TestFocusState.moc"
