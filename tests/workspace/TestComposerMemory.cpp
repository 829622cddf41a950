// The composer's memory of model selections, permission modes and seen mode
// notices: per profile, written through to the preferences store, and read
// back whole or not at all.

#include "SharedDefaults.h"
#include "platform/Defaults.h"
#include "workspace/ComposerMemory.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace testcomposermemory {

namespace {
// Builds a selection whose effort defaults to absent, so selection("opus") and selection("opus",
// "low") compare unequal; the change test relies on that to count an effort change as a real
// change.
ModelSelection selection(const QString &model, std::optional<QString> effort = std::nullopt)
{
    ModelSelection chosen;
    chosen.model = model;
    chosen.effort = std::move(effort);
    return chosen;
}

// All five modes, passed as the offered list wherever a test must not let an offer check hide a
// stored mode.
const QList<PermissionMode> everyMode{PermissionMode::ask, PermissionMode::acceptEdits, PermissionMode::plan,
                                      PermissionMode::auto_, PermissionMode::full};
} // namespace

class TestComposerMemory : public QObject
{
    Q_OBJECT

private slots:
    // The memory takes no store argument; here and in every test the SharedDefaults over the store
    // is built before the memory and outlives it.
    void emptyStoreRemembersNothing()
    {
        const auto defaults = Defaults::inMemory();
        const SharedDefaults shared(*defaults);
        const ComposerMemory memory;
        QVERIFY(!memory.model(QStringLiteral("p")));
        QVERIFY(!memory.hasPermissionMode(QStringLiteral("p")));
        QVERIFY(!memory.permissionMode(QStringLiteral("p"), everyMode));
        QVERIFY(!memory.noticed(QStringLiteral("claude")));
    }

    // Through the INI file and a new store, as after a restart.
    void memorySurvivesARestart()
    {
        // The INI file lives in this folder, so both stores below read and write the same path and
        // nothing outlasts the test.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.ini"));
        {
            Defaults defaults(path);
            const SharedDefaults shared(defaults);
            ComposerMemory memory;
            // p1 stores an effort and p2 none, so the reread below checks that an absent effort
            // also comes back absent.
            QVERIFY(memory.rememberModel(QStringLiteral("p1"), selection("opus", "high")));
            QVERIFY(memory.rememberModel(QStringLiteral("p2"), selection("sonnet")));
            QVERIFY(memory.rememberPermissionMode(QStringLiteral("p1"), PermissionMode::plan));
            // codex is marked before claude, yet the stored list read at the end is claude then
            // codex.
            QVERIFY(memory.markNoticed(QStringLiteral("codex")));
            QVERIFY(memory.markNoticed(QStringLiteral("claude")));
            // Without this sync the second store could open the file before the first one wrote
            // it.
            defaults.sync();
        }
        Defaults defaults(path);
        const SharedDefaults shared(defaults);
        const ComposerMemory memory;
        QCOMPARE(memory.model(QStringLiteral("p1")), std::optional(selection("opus", "high")));
        QCOMPARE(memory.model(QStringLiteral("p2")), std::optional(selection("sonnet")));
        QCOMPARE(memory.permissionMode(QStringLiteral("p1"), everyMode), std::optional(PermissionMode::plan));
        // Only p1 was given a mode, so p2 must still have none after the reload.
        QVERIFY(!memory.hasPermissionMode(QStringLiteral("p2")));
        QVERIFY(memory.noticed(QStringLiteral("codex")));
        QVERIFY(memory.noticed(QStringLiteral("claude")));
        QVERIFY(!memory.noticed(QStringLiteral("grok")));
        // The seen notices are kept sorted, so the stored value is stable.
        QCOMPARE(defaults.value(ComposerMemory::modeNoticesKey).toStringList(),
                 (QStringList{"claude", "codex"}));
    }

    // Each change notifies and writes once; repeating it does neither, and a
    // change of one profile keeps the others' choices in the store.
    void onlyRealChangesNotifyAndWrite()
    {
        const auto defaults = Defaults::inMemory();
        const SharedDefaults shared(*defaults);
        ComposerMemory memory;
        // Counts every write to the store, to compare against the change signals below.
        QSignalSpy writes(defaults.get(), &Defaults::changed);
        QSignalSpy models(&memory, &ComposerMemory::modelSelectionsChanged);
        QSignalSpy modes(&memory, &ComposerMemory::permissionModesChanged);
        QSignalSpy notices(&memory, &ComposerMemory::noticedModesChanged);

        // A first choice is true, the same choice again is false, the same model with a new effort
        // is true, and another profile is true: three signals.
        QVERIFY(memory.rememberModel(QStringLiteral("p1"), selection("opus")));
        QVERIFY(!memory.rememberModel(QStringLiteral("p1"), selection("opus")));
        QVERIFY(memory.rememberModel(QStringLiteral("p1"), selection("opus", "low")));
        QVERIFY(memory.rememberModel(QStringLiteral("p2"), selection("opus")));
        QCOMPARE(models.count(), 3);

        QVERIFY(memory.rememberPermissionMode(QStringLiteral("p1"), PermissionMode::acceptEdits));
        QVERIFY(!memory.rememberPermissionMode(QStringLiteral("p1"), PermissionMode::acceptEdits));
        QVERIFY(memory.rememberPermissionMode(QStringLiteral("p2"), PermissionMode::full));
        QCOMPARE(modes.count(), 2);

        QVERIFY(memory.markNoticed(QStringLiteral("claude")));
        QVERIFY(!memory.markNoticed(QStringLiteral("claude")));
        QCOMPARE(notices.count(), 1);

        // Six writes in all, one for each call that returned true and none for the three repeats.
        QCOMPARE(writes.count(), 3 + 2 + 1);
        const QVariantMap stored = defaults->value(ComposerMemory::permissionModesKey).toMap();
        // Both profiles are in the map, so writing p2 kept p1's choice.
        QCOMPARE(stored, (QVariantMap{{"p1", "acceptEdits"}, {"p2", "full"}}));
        // A second memory over the same store sees p1's latest effort, so changes reach the store
        // and not just the instance that made them.
        const ComposerMemory reread;
        QCOMPARE(reread.model(QStringLiteral("p1")), std::optional(selection("opus", "low")));
        QCOMPARE(reread.model(QStringLiteral("p2")), std::optional(selection("opus")));
    }

    // A stored mode counts only while the engine offers it and this
    // application knows it; the choice itself stays stored either way.
    void storedModeAgainstWhatIsOffered_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<PermissionMode>>("offered");
        QTest::addColumn<std::optional<PermissionMode>>("expected");
        QTest::newRow("offered") << "plan" << everyMode << std::optional(PermissionMode::plan);
        // The ask mode is stored as the text "default" and read back as ask.
        QTest::newRow("ask is stored as default")
            << "default" << everyMode << std::optional(PermissionMode::ask);
        // full is still stored but no longer offered, so no mode is returned.
        QTest::newRow("no longer offered")
            << "full" << QList<PermissionMode>{PermissionMode::ask, PermissionMode::acceptEdits}
            << std::optional<PermissionMode>();
        QTest::newRow("unknown here") << "someday" << everyMode << std::optional<PermissionMode>();
        // With nothing offered even a known stored mode yields nothing.
        QTest::newRow("nothing offered")
            << "plan" << QList<PermissionMode>() << std::optional<PermissionMode>();
    }

    void storedModeAgainstWhatIsOffered()
    {
        QFETCH(QString, stored);
        QFETCH(QList<PermissionMode>, offered);
        QFETCH(std::optional<PermissionMode>, expected);
        const auto defaults = Defaults::inMemory();
        // The store is seeded before the memory is built, so the memory only ever sees the seeded
        // text.
        defaults->set(ComposerMemory::permissionModesKey, QVariantMap{{"p", stored}});
        const SharedDefaults shared(*defaults);
        const ComposerMemory memory;
        // True in every row, including those where the lookup below returns nothing: the stored
        // choice is kept either way.
        QVERIFY(memory.hasPermissionMode(QStringLiteral("p")));
        QCOMPARE(memory.permissionMode(QStringLiteral("p"), offered), expected);
        // A profile that was never stored gives nothing in any row.
        QVERIFY(!memory.permissionMode(QStringLiteral("other"), offered));
    }

    // One unreadable entry empties that part of the memory, never the others.
    void unreadableStoreLeavesThatPartEmpty_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("selections not JSON")
            << ComposerMemory::modelSelectionsKey << QVariant(QByteArray("{not json"));
        QTest::newRow("selections a JSON list")
            << ComposerMemory::modelSelectionsKey << QVariant(QByteArray(R"([{"model":"opus"}])"));
        // p alone is readable, but the whole selections part comes out empty, as the check that p
        // has no model shows.
        QTest::newRow("one selection not an object")
            << ComposerMemory::modelSelectionsKey << QVariant(QByteArray(R"({"p":{"model":"opus"},"q":7})"));
        QTest::newRow("one selection of the wrong shape")
            << ComposerMemory::modelSelectionsKey
            << QVariant(QByteArray(R"({"p":{"model":"opus"},"q":{"model":5}})"));
        // One entry that is not text empties every stored mode, p's included.
        QTest::newRow("one mode not text")
            << ComposerMemory::permissionModesKey << QVariant(QVariantMap{{"p", "plan"}, {"q", 3}});
        QTest::newRow("modes not a map") << ComposerMemory::permissionModesKey << QVariant(42);
    }

    void unreadableStoreLeavesThatPartEmpty()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const auto defaults = Defaults::inMemory();
        // All three parts start readable; the next set then spoils only the part named by the row.
        defaults->set(ComposerMemory::modelSelectionsKey, QByteArray(R"({"p":{"model":"opus"}})"));
        defaults->set(ComposerMemory::permissionModesKey, QVariantMap{{"p", "plan"}});
        defaults->set(ComposerMemory::modeNoticesKey, QStringList{"claude"});
        defaults->set(key, value);
        const SharedDefaults shared(*defaults);
        const ComposerMemory memory;
        // For a selections row p loses its model but keeps its mode; for a modes row it is the
        // other way round.
        const bool models = key == ComposerMemory::modelSelectionsKey;
        QCOMPARE(memory.model(QStringLiteral("p")).has_value(), !models);
        // q is never readable in any row, neither as a model nor as a mode.
        QVERIFY(!memory.model(QStringLiteral("q")));
        QCOMPARE(memory.hasPermissionMode(QStringLiteral("p")), models);
        QVERIFY(!memory.hasPermissionMode(QStringLiteral("q")));
        // The notices part is untouched by every row.
        QVERIFY(memory.noticed(QStringLiteral("claude")));
    }

    // Seen notices keep the readable names of a list and skip the rest.
    void noticesSkipWhatIsNotText()
    {
        const auto defaults = Defaults::inMemory();
        // The number in the middle is not a name and must be skipped, not read as the text "5".
        defaults->set(ComposerMemory::modeNoticesKey,
                      QVariantList{QStringLiteral("codex"), 5, QStringLiteral("grok")});
        const SharedDefaults shared(*defaults);
        ComposerMemory memory;
        QVERIFY(memory.noticed(QStringLiteral("codex")));
        QVERIFY(memory.noticed(QStringLiteral("grok")));
        QVERIFY(!memory.noticed(QStringLiteral("5")));
        // Marking a new name writes back the readable names plus claude, sorted, with the number
        // gone.
        QVERIFY(memory.markNoticed(QStringLiteral("claude")));
        QCOMPARE(defaults->value(ComposerMemory::modeNoticesKey).toStringList(),
                 (QStringList{"claude", "codex", "grok"}));
    }
};

} // namespace testcomposermemory

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(testcomposermemory::TestComposerMemory)
#include "TestComposerMemory.moc"
