/*
 * Checks decoding and derived values for conversations, the session index, directory listings and
 * library settings. Small helpers build a conversation from a project key and an optional cwd,
 * wrap one conversation's JSON in a minimal session index, and build library revisions with
 * version "1" by default. Failure rows assert the dotted path carried by DecodingError. The
 * settings tests apply revisions one at a time to LibrarySettings and read back its maps and sets.
 * Each test gets a fresh TestEnvironment, and tests that check English text switch its
 * localization first.
 */
#include "ExpectThrow.h"
#include "TestEnvironment.h"
#include "model/Account.h"
#include "model/Conversation.h"
#include "model/LibrarySettings.h"
#include "model/SessionIndex.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

namespace testconversations {

namespace {
// Holds every key the index rows treat as required for a conversation, with userTurns as a number.
const QByteArray conversationJson =
    R"({"id":"c1","accountId":"a1","title":"T","preview":"P","projectKey":"k","userTurns":3})";

QByteArray withConversation(const QByteArray &conversation)
{
    // SessionIndex requires activity and warnings, so both are supplied as empty arrays.
    return R"({"sessions":[)" + conversation + R"(],"activity":[],"warnings":[]})";
}

// Only id, projectKey and cwd are set. engine and the other optionals keep their defaults, which
// the engine checks start from.
Conversation conversation(const QString &projectKey, std::optional<QString> cwd = std::nullopt)
{
    Conversation c;
    c.id = QStringLiteral("c");
    c.projectKey = projectKey;
    c.cwd = std::move(cwd);
    return c;
}

// The aggregate takes version before value, but the helper takes value first so callers can leave
// out the version.
LibraryRevision revision(LibraryCollection collection, const QString &key, bool present,
                         std::optional<QString> value = std::nullopt,
                         const QString &version = QStringLiteral("1"))
{
    return LibraryRevision{collection, key, present, version, std::move(value)};
}
} // namespace

class TestConversations : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    // Equality compares every member, including the optionals nested inside editor.
    void decodeAndEquality()
    {
        const auto a = decodeJson<Conversation>(conversationJson);
        QCOMPARE(a.userTurns, 3);
        QVERIFY(!a.cwd && !a.editor && !a.engine);
        auto b = a;
        QCOMPARE(a, b);
        b.updatedAt = QStringLiteral("t");
        QVERIFY(!(a == b));
        b = a;
        b.editor = EditorSession{QStringLiteral("open"), false, std::nullopt, std::nullopt};
        auto c = b;
        c.editor->isInline.reset(); // false and absent differ
        QVERIFY(!(b == c));
    }

    // Each row names the path DecodingError must report for one missing or wrongly typed member.
    void indexRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        // userTurns is required and must be a number; the text "3" is refused.
        QTest::newRow("turns as text")
            << withConversation(
                   R"({"id":"c1","accountId":"a","title":"T","preview":"P","projectKey":"k","userTurns":"3"})")
            << "sessions[0].userTurns";
        QTest::newRow("turns missing")
            << withConversation(R"({"id":"c1","accountId":"a","title":"T","preview":"P","projectKey":"k"})")
            << "sessions[0].userTurns";
        QTest::newRow("no activity") << QByteArray(R"({"sessions":[],"warnings":[]})") << "activity";
        QTest::newRow("no warnings") << QByteArray(R"({"sessions":[],"activity":[]})") << "warnings";
        QTest::newRow("activity without startedAt")
            << QByteArray(
                   R"({"sessions":[],"warnings":[],"activity":[{"sessionId":"s","status":"running","cwd":"/"}]})")
            << "activity[0].startedAt";
        // library is optional, but once present each of its revisions needs a version.
        QTest::newRow("revision without version")
            << QByteArray(
                   R"({"sessions":[],"activity":[],"warnings":[],"library":{"revisions":[{"collection":"projects","key":"k","present":true}]}})")
            << "library.revisions[0].version";
        // resumable is optional, but once present it needs ok.
        QTest::newRow("resumable without ok")
            << withConversation(
                   R"({"id":"c1","accountId":"a","title":"T","preview":"P","projectKey":"k","userTurns":1,"resumable":{}})")
            << "sessions[0].resumable.ok";
    }
    void indexRejects()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        // EXPECT_THROW binds the caught DecodingError to e so that its path can be compared
        // afterwards.
        EXPECT_THROW(DecodingError, e, decodeJson<SessionIndex>(json));
        QCOMPARE(e->path(), path);
    }

    void indexOptionals()
    {
        // "library":null reads as absent. The empty archivedSessions array stays present, and
        // archivedIds drops the repeated "x", leaving 2 ids.
        const auto index = decodeJson<SessionIndex>(
            R"({"sessions":[],"activity":[{"sessionId":"s","status":"running","cwd":"/w","startedAt":"t"}],"warnings":[{"message":"m"}],
                "library":null,"archivedSessions":[],"archivedIds":["x","y","x"]})");
        QVERIFY(!index.library);
        QVERIFY(index.archivedSessions && index.archivedSessions->isEmpty()); // empty, not absent
        QVERIFY(!index.recentlyDeleted);
        QCOMPARE(index.archivedIds->size(), 2);
        // waiting was not given for this activity, so it tests false.
        QVERIFY(!index.activity.first().waiting);
        QCOMPARE(index.warnings.first().message, QStringLiteral("m"));
    }

    void directoryListing()
    {
        // parent is optional. folders is required, since the second listing lacks it and throws.
        const auto top = decodeJson<DirectoryListing>(R"({"path":"/","folders":["a","b"]})");
        QVERIFY(!top.parent);
        QCOMPARE(top.folders.size(), 2);
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 decodeJson<DirectoryListing>(R"({"path":"/x","parent":"/"})"));
        QCOMPARE(decodeJson<AddedProject>(R"({"path":"/p"})").path, QStringLiteral("/p"));
    }

    // project() takes the last component of cwd when there is one, otherwise the raw key.
    // hasProject is false for blank or placeholder keys, and the display name is then the
    // translated "No project".
    void projects_data()
    {
        QTest::addColumn<QString>("projectKey");
        QTest::addColumn<QString>("cwd"); // "-": absent
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("hasProject");
        QTest::addColumn<QString>("displayName");
        // The trailing slash is trimmed before the last component is taken. "no-repo" is not
        // treated as a placeholder.
        QTest::newRow("absolute cwd, trailing slash") << "no-repo"
                                                      << "/work/app/"
                                                      << "app" << true << "app";
        QTest::newRow("placeholder key") << "default-cli-project"
                                         << "-"
                                         << "default-cli-project" << false << "No project";
        // Placeholder matching ignores case and surrounding blanks, but project() still returns
        // the key untouched.
        QTest::newRow("placeholder mixed case, blanks") << "  Default-CLI-Project \n"
                                                        << "-"
                                                        << "  Default-CLI-Project \n"
                                                        << false << "No project";
        // Placeholders are recognised in more than one language, including the Chinese and English
        // phrasings.
        QTest::newRow("chinese placeholder") << "未分组"
                                             << "-"
                                             << "未分组" << false << "No project";
        QTest::newRow("translated placeholder") << "no PROJECT"
                                                << "-"
                                                << "no PROJECT" << false << "No project";
        QTest::newRow("blank key") << "   "
                                   << "-"
                                   << "   " << false << "No project";
        QTest::newRow("folder key") << "site"
                                    << "-"
                                    << "site" << true << "site";
        // A relative cwd still gives the folder name for project(), while hasProject follows the
        // placeholder key.
        QTest::newRow("relative cwd, placeholder key") << "ungrouped"
                                                       << "work/app"
                                                       << "app" << false << "No project";
        QTest::newRow("relative cwd, real key") << "k"
                                                << "work/app"
                                                << "app" << true << "app";
    }
    void projects()
    {
        QFETCH(QString, projectKey);
        QFETCH(QString, cwd);
        QFETCH(QString, project);
        QFETCH(bool, hasProject);
        QFETCH(QString, displayName);
        // English is set so that the expected "No project" text matches.
        m_env->localization().setLanguage(Language::english);
        const Conversation c =
            conversation(projectKey, cwd == u"-" ? std::nullopt : std::optional<QString>(cwd));
        QCOMPARE(c.project(), project);
        QCOMPARE(c.hasProject(), hasProject);
        QCOMPARE(c.projectDisplayName(), displayName);
    }

    void engines()
    {
        Conversation c = conversation(QStringLiteral("k"));
        // With no engine on the conversation and no account, the engine is claude, and such a
        // conversation can be deleted.
        QCOMPARE(c.effectiveEngine(nullptr), QStringLiteral("claude"));
        QVERIFY(c.canDelete(nullptr));
        Account account;
        account.engine = QStringLiteral("codex");
        // When the conversation has no engine, the account's engine decides.
        QVERIFY(c.isCodex(&account));
        QCOMPARE(c.shortEngineName(&account, std::nullopt), QStringLiteral("Codex"));
        // The conversation's own engine overrides the account's. In these cases canDelete holds
        // only for the Claude engine.
        c.engine = QStringLiteral("cursor");
        QVERIFY(!c.canDelete(&account));
        QVERIFY(c.isNonClaude(&account));
        c.engine = QStringLiteral("Codex");
        QVERIFY(!c.canDelete(nullptr));
        QCOMPARE(c.shortEngineName(nullptr, std::nullopt), QStringLiteral("Claude"));
        // An API account serving a Claude-engine conversation names its service.
        Account api;
        api.provider = Account::Provider{QStringLiteral("v"), QStringLiteral("Vendor"), std::nullopt};
        c.engine.reset();
        QCOMPARE(c.shortEngineName(&api, std::nullopt), QStringLiteral("Vendor"));
        // A non-Claude engine on the conversation is named after the engine, not after the
        // account's provider.
        c.engine = QStringLiteral("grok");
        QCOMPARE(c.shortEngineName(&api, std::nullopt), QStringLiteral("Grok"));
    }

    // starting() builds a placeholder conversation whose id is "starting-" followed by the request
    // ID.
    void startingPlaceholder()
    {
        m_env->localization().setLanguage(Language::english);
        // 200 characters, some of them made of several code units.
        QString text;
        // Each pair is one letter and one emoji outside the Basic Multilingual Plane, so it takes
        // three UTF-16 code units.
        for (int i = 0; i < 100; ++i)
            text += QStringLiteral("a\U0001F600");
        const auto c = Conversation::starting(QStringLiteral("REQ"), QStringLiteral("acc"), text,
                                              std::nullopt, QStringLiteral("codex"), QStringLiteral("/dir"));
        QCOMPARE(c.id, QStringLiteral("starting-REQ"));
        QCOMPARE(c.title, text.left(120)); // 80 characters: 40 letters and 40 emoji
        // With no staged directory, the last argument serves as both the cwd and the project key.
        QCOMPARE(c.cwd, std::optional<QString>(QStringLiteral("/dir")));
        QCOMPARE(c.projectKey, QStringLiteral("/dir"));
        QCOMPARE(c.userTurns, 0);
        QCOMPARE(c.startingRequestID(), std::optional<QString>(QStringLiteral("REQ")));

        // A staged directory wins over the last argument for cwd, and empty text gives the
        // translated default title.
        const auto empty =
            Conversation::starting(QStringLiteral("R"), QStringLiteral("acc"), QString(),
                                   QStringLiteral("/staged"), std::nullopt, QStringLiteral("/dir"));
        QCOMPARE(empty.title, QStringLiteral("New conversation"));
        QCOMPARE(empty.cwd, std::optional<QString>(QStringLiteral("/staged")));

        Conversation plain = conversation(QStringLiteral("k"));
        // startingRequestID strips the prefix only from the start of the id. A bare prefix yields
        // an empty ID, not an absent one.
        plain.id = QStringLiteral("starting-");
        QCOMPARE(plain.startingRequestID(), std::optional<QString>(QString()));
        plain.id = QStringLiteral("xstarting-1");
        QVERIFY(!plain.startingRequestID());
    }

    void libraryDecoding()
    {
        const auto s = decodeJson<LibrarySettings>(R"({
          "revisions":[{"collection":"pinnedSessions","key":"z","present":true,"version":"1"}],
          "values":[
            {"collection":"sessionMarks","key":"c1","present":true,"version":"1","value":"red"},
            {"collection":"colours","key":"c2","present":true,"version":"1","value":"x"},
            {"collection":"sessionOrder","key":"c3","present":true,"version":"1","value":"2.5"},
            {"collection":"projects","key":"/p","present":true,"version":"2"},
            "not an object"
          ],
          "pinnedProjects":["a","a"]})");
        // Of the five value entries, the unknown "colours" collection and the non-object entry are
        // dropped, leaving three.
        QCOMPARE(s.values->size(), 3);
        QCOMPARE(s.marks.value(QStringLiteral("c1")), SessionMark::red);
        // Order values arrive as text and are parsed into numbers.
        QCOMPARE(s.order.value(QStringLiteral("c3")), 2.5);
        // Plain revisions are carried, not applied; the sets come from their keys.
        QVERIFY(s.pinnedSessions.isEmpty());
        QCOMPARE(s.projects, QSet<QString>({QStringLiteral("/p")}));
        // The repeated "a" collapses into one pinned project.
        QCOMPARE(s.pinnedProjects.size(), 1);
        // supportsValues is true whenever a values key is present, even an empty one, and false
        // when it is missing.
        QVERIFY(s.supportsValues());
        QVERIFY(!decodeJson<LibrarySettings>("{}").supportsValues());
        QVERIFY(decodeJson<LibrarySettings>(R"({"values":[]})").supportsValues());
    }

    // An order value must be plain finite decimal text with no surrounding blanks; any other value
    // removes the entry.
    void applyRevisions_data()
    {
        QTest::addColumn<QString>("value"); // "-": absent
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<double>("position");
        QTest::newRow("two and a half") << "2.5" << true << true << 2.5;
        QTest::newRow("negative exponent") << "-1e-3" << true << true << -0.001;
        // A value that overflows to infinity is refused, as are nan, inf, empty text and text with
        // a leading blank.
        QTest::newRow("overflow") << "1e999" << true << false << 0.0;
        QTest::newRow("nan") << "nan" << true << false << 0.0;
        QTest::newRow("inf") << "inf" << true << false << 0.0;
        QTest::newRow("empty") << "" << true << false << 0.0;
        QTest::newRow("blank around") << " 3" << true << false << 0.0;
        QTest::newRow("missing") << "-" << true << false << 0.0;
        // present=false removes the key whatever value it carries.
        QTest::newRow("removed") << "4" << false << false << 0.0;
    }
    void applyRevisions()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(bool, kept);
        QFETCH(double, position);
        LibrarySettings s;
        // The key first gets order 9. A kept row then shows the value was replaced, and a refused
        // row shows the entry was removed rather than left at 9.
        s.apply(revision(LibraryCollection::sessionOrder, QStringLiteral("c"), true, QStringLiteral("9")));
        s.apply(revision(LibraryCollection::sessionOrder, QStringLiteral("c"), present,
                         value == u"-" ? std::nullopt : std::optional<QString>(value)));
        QCOMPARE(s.order.contains(QStringLiteral("c")), kept);
        if (kept)
            QCOMPARE(s.order.value(QStringLiteral("c")), position);
    }

    void marksAndSets()
    {
        LibrarySettings s;
        s.apply(revision(LibraryCollection::sessionMarks, QStringLiteral("c"), true, QStringLiteral("red")));
        // A later mark for the same key replaces the earlier one.
        s.apply(revision(LibraryCollection::sessionMarks, QStringLiteral("c"), true, QStringLiteral("blue")));
        QCOMPARE(s.marks.value(QStringLiteral("c")), SessionMark::blue);
        s.apply(
            revision(LibraryCollection::sessionMarks, QStringLiteral("c"), true, QStringLiteral("Purple")));
        // The unrecognised name "Purple" removes the existing mark rather than leaving blue.
        QVERIFY(!s.marks.contains(QStringLiteral("c")));
        // Set collections add a key when present and remove it when not present.
        s.apply(revision(LibraryCollection::pinnedProjects, QStringLiteral("p"), true));
        s.apply(revision(LibraryCollection::pinnedProjects, QStringLiteral("q"), true));
        s.apply(revision(LibraryCollection::pinnedProjects, QStringLiteral("p"), false));
        QCOMPARE(s.pinnedProjects, QSet<QString>({QStringLiteral("q")}));
    }

    void rebuiltFromRevisions()
    {
        const QList<LibraryRevision> list{
            revision(LibraryCollection::sessionMarks, QStringLiteral("c"), true, QStringLiteral("green")),
            revision(LibraryCollection::pinnedSessions, QStringLiteral("c"), true)};
        // Building from a list splits it: revisions with a value go to values, the rest to
        // revisions, and all of them are applied.
        const LibrarySettings s(list);
        QCOMPARE(s.revisions->size(), 1);
        QCOMPARE(s.values->size(), 1);
        QVERIFY(s.pinnedSessions.contains(QStringLiteral("c")));
        // Here the plain revision comes first in allRevisions, although it was listed second.
        QCOMPARE(s.allRevisions().first().collection, LibraryCollection::pinnedSessions);
        // From an empty list both lists are present and empty, unlike the
        // default settings.
        QVERIFY(!(LibrarySettings(QList<LibraryRevision>()) == LibrarySettings()));
        // Default settings have no revision lists at all, so allRevisions is empty.
        QVERIFY(LibrarySettings().allRevisions().isEmpty());
    }

    void revisionForms()
    {
        const auto removed =
            revision(LibraryCollection::sessionMarks, QString(), false, QStringLiteral("red"));
        // identity joins the collection name and the key with a colon, so an empty key leaves it
        // ending at the colon.
        QCOMPARE(removed.identity(), QStringLiteral("sessionMarks:"));
        // A revision that is not present gives four keys, because its value is left out.
        QCOMPARE(removed.json().size(), 4);
        // Both toJson and json round-trip through fromJson.
        QCOMPARE(LibraryRevision::fromJson(JsonReader(removed.toJson())), removed);
        const auto set =
            revision(LibraryCollection::sessionOrder, QStringLiteral("k"), true, QStringLiteral("1"));
        // A present revision carries its value in the JSON.
        QCOMPARE(set.json().value(QStringLiteral("value")).toString(), QStringLiteral("1"));
        QCOMPARE(LibraryRevision::fromJson(JsonReader(set.json())), set);
        // Collection names match case-sensitively: "Projects" fails where "projects" decodes.
        EXPECT_THROW(
            DecodingError, e,
            decodeJson<PinResult>(
                R"({"ok":true,"revisions":[{"collection":"Projects","key":"k","present":true,"version":"1"}]})"));
        QCOMPARE(e->path(), QStringLiteral("revisions[0].collection"));
        // PinResult requires ok, while revisions is optional.
        QVERIFY(!decodeJson<PinResult>(R"({"ok":true})").revisions);
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<PinResult>(R"({"revisions":[]})"));
        // rawValue gives the lowercase name of the pin kind.
        QCOMPARE(pinkind::rawValue(PinKind::session), QStringLiteral("session"));
    }
};

} // namespace testconversations

QTEST_GUILESS_MAIN(testconversations::TestConversations)
#include "TestConversations.moc"
