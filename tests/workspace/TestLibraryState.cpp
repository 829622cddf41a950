// The library state: the next settings for one write, the pins being saved
// and which writes notify.

#include "workspace/LibraryState.h"

#include <QSignalSpy>
#include <QtTest>

namespace testlibrarystate {

namespace {
// Every revision carries the version v1; value stays unset unless given, as the pin and mark
// revisions below leave it.
LibraryRevision revision(LibraryCollection collection, const QString &key, bool present,
                         std::optional<QString> value = std::nullopt)
{
    LibraryRevision made;
    made.collection = collection;
    made.key = key;
    made.present = present;
    made.version = QStringLiteral("v1");
    made.value = std::move(value);
    return made;
}

// Settings that differ from the defaults only in the two pin sets, so the pin comparisons also
// cover every other field.
LibrarySettings pinnedOnly(const QSet<QString> &projects, const QSet<QString> &sessions)
{
    LibrarySettings settings;
    settings.pinnedProjects = projects;
    settings.pinnedSessions = sessions;
    return settings;
}
} // namespace

class TestLibraryState : public QObject
{
    Q_OBJECT

private slots:
    void settingsNotifyOnlyOnChange()
    {
        LibraryState state;
        QSignalSpy changes(&state, &LibraryState::settingsChanged);
        // Storing the default settings changes nothing, so setSettings returns false and emits no
        // signal; it returns true only when the stored settings change.
        QVERIFY(!state.setSettings(LibrarySettings()));
        LibrarySettings settings;
        settings.projects = {QStringLiteral("/work/a")};
        QVERIFY(state.setSettings(settings));
        QVERIFY(!state.setSettings(settings));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(state.settings(), settings);
    }

    // A pin touches only its own kind's set; pinning twice or unpinning
    // what is not pinned changes nothing.
    void pinning_data()
    {
        QTest::addColumn<PinKind>("kind");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<LibrarySettings>("expected");
        QTest::newRow("pin a project")
            << PinKind::project << true << pinnedOnly({"/held", "k"}, {"held-session"});
        QTest::newRow("pin a conversation")
            << PinKind::session << true << pinnedOnly({"/held"}, {"held-session", "k"});
        // Unpinning a key that is not in the set returns the held settings unchanged.
        QTest::newRow("unpin a project that is not pinned")
            << PinKind::project << false << pinnedOnly({"/held"}, {"held-session"});
    }

    // withPin returns the next settings for one write without storing them, so the state must
    // still hold what it started with.
    void pinning()
    {
        QFETCH(PinKind, kind);
        QFETCH(bool, pinned);
        QFETCH(LibrarySettings, expected);
        LibraryState state;
        const LibrarySettings held = pinnedOnly({"/held"}, {"held-session"});
        state.setSettings(held);
        QCOMPARE(state.withPin(kind, QStringLiteral("k"), pinned), expected);
        QCOMPARE(state.settings(), held);
    }

    // The same key k is pinned as a project and as a conversation; unpinning one kind leaves the
    // other kind's pin in place.
    void unpinning()
    {
        LibraryState state;
        state.setSettings(pinnedOnly({"k"}, {"k"}));
        QCOMPARE(state.withPin(PinKind::session, QStringLiteral("k"), false), pinnedOnly({"k"}, {}));
        QCOMPARE(state.withPin(PinKind::project, QStringLiteral("k"), false), pinnedOnly({}, {"k"}));
    }

    // The revisions of one answer apply in their order: the last word on a
    // key counts.
    void revisionsApplyInOrder()
    {
        // The revisions apply in list order to a copy of the held settings: the order value 1.5000
        // is read as the number 1.5, the pin of s1 is added and then removed, and the absent mark
        // revision removes the mark held for s2. An empty list returns the held settings as they
        // are.
        LibraryState state;
        LibrarySettings held;
        held.marks.insert(QStringLiteral("s2"), SessionMark());
        state.setSettings(held);
        const LibrarySettings next = state.withRevisions(
            {revision(LibraryCollection::sessionOrder, QStringLiteral("s1"), true, QStringLiteral("1.5000")),
             revision(LibraryCollection::pinnedSessions, QStringLiteral("s1"), true),
             revision(LibraryCollection::pinnedSessions, QStringLiteral("s1"), false),
             revision(LibraryCollection::sessionMarks, QStringLiteral("s2"), false)});
        QCOMPARE(next.order.value(QStringLiteral("s1")), 1.5);
        QVERIFY(next.pinnedSessions.isEmpty());
        QVERIFY(next.marks.isEmpty());
        QCOMPARE(state.settings(), held);
        QCOMPARE(state.withRevisions({}), held);
    }

    void addingAProject()
    {
        LibraryState state;
        const LibrarySettings next = state.withProject(QStringLiteral("/work/new"));
        QCOMPARE(next.projects, QSet<QString>{QStringLiteral("/work/new")});
        // The state still holds no project after the first call, so the second call again adds the
        // key to an empty set.
        QCOMPARE(state.withProject(QStringLiteral("/work/new")).projects.size(), 1);
        QVERIFY(state.settings().projects.isEmpty());
    }

    // One write per pin at a time; a project and a conversation with the
    // same key are two pins.
    void savingPins()
    {
        LibraryState state;
        QSignalSpy saving(&state, &LibraryState::savingPinsChanged);
        // beginSavingPin returns false and emits nothing for a pin already being saved; the two
        // successful begins account for the two signals.
        QVERIFY(state.beginSavingPin(PinKind::session, QStringLiteral("k")));
        QVERIFY(!state.beginSavingPin(PinKind::session, QStringLiteral("k")));
        QVERIFY(state.beginSavingPin(PinKind::project, QStringLiteral("k")));
        QCOMPARE(saving.count(), 2);
        QVERIFY(state.isSavingPin(PinKind::session, QStringLiteral("k")));
        // Saving pins are keyed as kind, colon, key, which keeps the project and the conversation
        // named k apart.
        QCOMPARE(state.savingPins(), (QSet<QString>{"session:k", "project:k"}));
        state.endSavingPin(PinKind::session, QStringLiteral("k"));
        // Ending a pin that is no longer being saved emits nothing, so the two ends add one
        // signal.
        state.endSavingPin(PinKind::session, QStringLiteral("k"));
        QCOMPARE(saving.count(), 3);
        QVERIFY(!state.isSavingPin(PinKind::session, QStringLiteral("k")));
        QVERIFY(state.isSavingPin(PinKind::project, QStringLiteral("k")));
        QVERIFY(state.beginSavingPin(PinKind::session, QStringLiteral("k")));
    }

    void flagsNotifyOnlyOnChange()
    {
        LibraryState state;
        QSignalSpy values(&state, &LibraryState::valuesSupportedChanged);
        QSignalSpy added(&state, &LibraryState::recentlyAddedProjectChanged);
        // Setting false first emits nothing, so values start unsupported; only the change to true
        // is counted.
        state.setValuesSupported(false);
        state.setValuesSupported(true);
        state.setValuesSupported(true);
        QCOMPARE(values.count(), 1);
        // The recently added project starts unset: clearing it emits nothing, and the set and the
        // later clear are the two changes.
        state.setRecentlyAddedProject(std::nullopt);
        state.setRecentlyAddedProject(QStringLiteral("/work/a"));
        state.setRecentlyAddedProject(QStringLiteral("/work/a"));
        state.setRecentlyAddedProject(std::nullopt);
        QCOMPARE(added.count(), 2);
        QVERIFY(!state.recentlyAddedProject());
    }
};

} // namespace testlibrarystate

QTEST_GUILESS_MAIN(testlibrarystate::TestLibraryState)
#include "TestLibraryState.moc"
