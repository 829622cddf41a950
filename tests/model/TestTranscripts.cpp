/*
 * Checks how Transcript decodes from JSON, encodes back, builds per-turn signature lines and
 * prefix signatures, forms stable turn IDs, compares turns and merges a delta reply onto an
 * earlier transcript. Decoding goes through decodeJson or JsonReader. A failure throws
 * DecodingError, whose path names the bad member with dots and [index], such as turns[1].tools.
 * fullTranscript is one sample with nearly every optional member filled in. The round-trip,
 * absent/null/empty and equality tests all start from it. The signature tests pin exact byte
 * layouts, and check prefixSignature against the first 16 hex digits of SHA-256 over the joined
 * lines, also from several threads at once.
 */
#include "ExpectThrow.h"
#include "model/Transcript.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QTest>
#include <thread>
#include <vector>

namespace testtranscripts {

namespace {
// Builds a bare turn with only id, role and text set, so every optional member stays absent. The
// defaults give an assistant turn whose text is "hi".
Transcript::Turn turn(const QString &id, const QString &role = QStringLiteral("assistant"),
                      const QString &text = QStringLiteral("hi"))
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    return t;
}

// Builds a transcript with id "s", the prefix as its title, and count turns named prefix0, prefix1
// and so on. For example, withTurns(2, "r") gives turns r0 and r1.
Transcript withTurns(qsizetype count, const QString &prefix)
{
    Transcript t;
    t.id = QStringLiteral("s");
    t.title = prefix;
    for (qsizetype i = 0; i < count; ++i)
        t.turns.append(turn(prefix + QString::number(i)));
    return t;
}

// Keeps embedded NUL bytes. A QByteArray built from a plain const char* stops at the first NUL, so
// the size is taken from the array type instead: N minus the terminating NUL. For example,
// raw("a\0b") has N = 4 and gives 3 bytes.
template <std::size_t N> QByteArray raw(const char (&bytes)[N])
{
    return QByteArray(bytes, N - 1);
}

// Returns the turn ids in order. The merge test compares transcripts by these.
QStringList ids(const Transcript &t)
{
    QStringList out;
    for (const auto &turn : t.turns)
        out.append(turn.id);
    return out;
}

const char *fullTranscript = R"({
 "id":"s1","title":"Title","truncated":false,"updatedAt":"2024-01-01T00:00:00Z","gitBranch":"main","version":"v3",
 "desktopSession":false,"desktopPermissionMode":"plan","inputTokens":12,"outputTokens":9007199254740993,
 "taskPlan":{"items":[{"id":"1","title":"Do","status":"in_progress","blockedBy":[]}],"fromEarlierMessage":true,"closed":false},
 "unionChain":{"logicalId":"L","unionMode":true,"activeSegmentId":"g2","segments":[
   {"segmentId":"g1","accountId":"a","accountLabel":"A","engine":"claude","nativeSessionId":"n1","startedAt":"t","handedOffAt":"t2"},
   {"segmentId":"g2","accountId":"b","accountLabel":"B","engine":"codex","nativeSessionId":"n2","startedAt":"t2","agent":"Codex"}]},
 "delta":{"replaceFrom":2},
 "turns":[
  {"id":"u1","role":"user","text":"","tools":[],"requestId":"AB-CD","interjected":null,"thinking":"","delivery":"queue","cost":3},
  {"id":"a1","role":"assistant","text":"done","tools":[
     {"id":"c1","name":"Bash","preview":"ls","result":"","state":"failed","fileChanges":[{"path":"a","kind":"edit"},{"path":"b","kind":"add"}],
      "agent":{"title":"review"},"todos":[],"task":{"id":"7"},"tasks":[{"id":"8","addBlockedBy":["7"]}],
      "background":{"id":"bg","title":"server"},"closesPlan":true}],
   "handoff":{"segmentId":"g2","fromAccountId":"a","fromAccountLabel":"A","fromEngine":"claude","fromSessionId":"n1",
     "toAccountId":"b","toAccountLabel":"B","toEngine":"codex","toSessionId":"n2","timestamp":"t2","summary":"s","handoffMarkdown":"# h","toAgent":"Codex"},
   "endOfTurn":true,"phase":"commentary","model":"m","authorEngine":"codex","authorLabel":"B","authorAgent":""}
 ]})";
} // namespace

class TestTranscripts : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a transcript with one fault, together with the path the DecodingError must
    // report.
    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        // head supplies the three members every later row needs, and with() wraps head and the
        // row's own members into one object.
        const QByteArray head = R"("id":"s","title":"t","truncated":false)";
        auto with = [&](const QByteArray &rest) { return "{" + head + "," + rest + "}"; };
        const QByteArray okTurn = R"({"id":"u","role":"user","text":"x","tools":[]})";
        // Leaving out truncated is an error in itself, so the member is required and not
        // defaulted.
        QTest::newRow("no truncated") << QByteArray(R"({"id":"s","title":"t","turns":[]})") << "truncated";
        QTest::newRow("truncated as text") << with(R"("turns":[],"truncated":"no")") << "truncated";
        QTest::newRow("turns not a list") << with(R"("turns":{})") << "turns";
        QTest::newRow("turn without tools")
            << with(R"("turns":[)" + okTurn + R"(,{"id":"a","role":"assistant","text":"x"}])")
            << "turns[1].tools";
        QTest::newRow("turn not an object") << with(R"("turns":[)" + okTurn + R"(,7])") << "turns[1]";
        QTest::newRow("tool without preview")
            << with(R"("turns":[{"id":"a","role":"r","text":"x","tools":[{"id":"c","name":"n"}]}])")
            << "turns[0].tools[0].preview";
        QTest::newRow("agent without title")
            << with(
                   R"("turns":[{"id":"a","role":"r","text":"x","tools":[{"id":"c","name":"n","preview":"p","agent":{"kind":"k"}}]}])")
            << "turns[0].tools[0].agent.title";
        QTest::newRow("file change not an object")
            << with(
                   R"("turns":[{"id":"a","role":"r","text":"x","tools":[{"id":"c","name":"n","preview":"p","fileChanges":["a"]}]}])")
            << "turns[0].tools[0].fileChanges[0]";
        QTest::newRow("blocker not text")
            << with(
                   R"("turns":[],"taskPlan":{"items":[{"id":"1","blockedBy":[2]}],"fromEarlierMessage":false,"closed":false})")
            << "taskPlan.items[0].blockedBy[0]";
        QTest::newRow("plan item without id")
            << with(
                   R"("turns":[],"taskPlan":{"items":[{"title":"x"}],"fromEarlierMessage":false,"closed":false})")
            << "taskPlan.items[0].id";
        // With only segmentId given, the error names fromAccountId even though the row is named
        // for summary. Only one path is reported per failure.
        QTest::newRow("handoff without summary")
            << with(R"("turns":[{"id":"a","role":"r","text":"x","tools":[],"handoff":{"segmentId":"g"}}])")
            << "turns[0].handoff.fromAccountId";
        QTest::newRow("segment without engine")
            << with(
                   R"("turns":[],"unionChain":{"logicalId":"L","unionMode":false,"activeSegmentId":"g","segments":[{"segmentId":"g","accountId":"a","accountLabel":"A","nativeSessionId":"n","startedAt":"t"}]})")
            << "unionChain.segments[0].engine";
        // replaceFrom must be a JSON integer. This row's string "2" and the next row's fraction
        // 2.5 are both rejected.
        QTest::newRow("replaceFrom as text")
            << with(R"("turns":[],"delta":{"replaceFrom":"2"})") << "delta.replaceFrom";
        QTest::newRow("replaceFrom fractional")
            << with(R"("turns":[],"delta":{"replaceFrom":2.5})") << "delta.replaceFrom";
        QTest::newRow("tokens as text") << with(R"("turns":[],"inputTokens":"9")") << "inputTokens";
        // interjected may be null, which reads as absent in absentNullAndEmpty, but a number is
        // rejected.
        QTest::newRow("interjected as number")
            << with(R"("turns":[{"id":"a","role":"r","text":"x","tools":[],"interjected":1}])")
            << "turns[0].interjected";
    }
    void decodeRejects()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        // Decoding must throw DecodingError, which is bound to e so its path can be checked.
        EXPECT_THROW(DecodingError, e, decodeJson<Transcript>(json));
        QCOMPARE(e->path(), path);
    }

    void errorPathUnderReader()
    {
        // Decoded as a member of a larger reply, the path starts there.
        const QJsonObject reply =
            JsonReader::parse(
                R"({"transcript":{"id":"s","title":"t","truncated":true,"turns":[{"id":"a"}]}})")
                .object();
        // JsonReader puts the member it reads in front of the path. The first turn's missing role
        // is therefore reported as transcript.turns[0].role.
        EXPECT_THROW(DecodingError, e, JsonReader(reply).required<Transcript>("transcript"));
        QCOMPARE(e->path(), QStringLiteral("transcript.turns[0].role"));
    }

    void absentNullAndEmpty()
    {
        const Transcript t = decodeJson<Transcript>(fullTranscript);
        const auto &user = t.turns.at(0);
        QVERIFY(!user.interjected);                                 // null reads as absent
        QCOMPARE(user.thinking, std::optional<QString>(QString())); // empty is present
        QVERIFY(!user.endOfTurn);                                   // missing is absent
        const auto &tool = t.turns.at(1).tools.at(0);
        // An empty JSON list decodes to a present but empty optional, not to an absent one. A task
        // given only an id leaves both blocker lists absent.
        QVERIFY(tool.todos && tool.todos->isEmpty());
        QVERIFY(!tool.task->blockedBy && !tool.task->addBlockedBy);
        QVERIFY(t.taskPlan->items.first().blockedBy && t.taskPlan->items.first().blockedBy->isEmpty());
        QCOMPARE(t.turns.at(1).authorAgent, std::optional<QString>(QString()));

        // Encoding must keep the same split: absent optionals are left out, and empty ones are
        // written as empty values.
        const QJsonObject encoded = t.toJson();
        const QJsonObject userJson = encoded.value(QStringLiteral("turns")).toArray().at(0).toObject();
        QVERIFY(!userJson.contains(QStringLiteral("interjected"))); // never written as null
        QVERIFY(!userJson.contains(QStringLiteral("cost")));        // unknown keys are not carried
        QCOMPARE(userJson.value(QStringLiteral("thinking")), QJsonValue(QString()));
        const QJsonObject toolJson = encoded.value(QStringLiteral("turns"))
                                         .toArray()
                                         .at(1)
                                         .toObject()
                                         .value(QStringLiteral("tools"))
                                         .toArray()
                                         .at(0)
                                         .toObject();
        QCOMPARE(toolJson.value(QStringLiteral("todos")), QJsonValue(QJsonArray()));
        QVERIFY(!toolJson.value(QStringLiteral("task")).toObject().contains(QStringLiteral("blockedBy")));
    }

    void roundTrip()
    {
        // The transcript is encoded, serialised compactly and decoded again, and each member
        // compared must come back equal.
        const Transcript t = decodeJson<Transcript>(fullTranscript);
        const QByteArray bytes = QJsonDocument(t.toJson()).toJson(QJsonDocument::Compact);
        const Transcript back = decodeJson<Transcript>(bytes);
        QCOMPARE(back.turns, t.turns);
        QCOMPARE(back.handoffChain, t.handoffChain);
        QCOMPARE(back.delta, t.delta);
        QCOMPARE(back.taskPlan->items, t.taskPlan->items);
        QCOMPARE(back.taskPlan->fromEarlierMessage, true);
        // The sample plan has no updatedAt, and the round trip must not invent one.
        QVERIFY(!back.taskPlan->updatedAt);
        // Read through a double, 9007199254740993 would round to 9007199254740992, so this only
        // passes if the number stays an integer all the way through.
        QCOMPARE(back.outputTokens, std::optional<qint64>(9007199254740993LL)); // beyond double precision
        QCOMPARE(back.inputTokens, std::optional<qint64>(12));
        QCOMPARE(back.version, t.version);
        QCOMPARE(back.desktopSession, std::optional<bool>(false));
        QCOMPARE(back.gitBranch, t.gitBranch);
        // Comparing both encodings also covers members that are not compared one by one above.
        QCOMPARE(back.toJson(), t.toJson());
        // The tool call with only its three required members encodes back
        // to exactly those.
        const auto minimal = decodeJson<TranscriptTool>(R"({"id":"c","name":"n","preview":"p"})");
        QCOMPARE(minimal.toJson().keys(), QStringList({"id", "name", "preview"}));
    }

    // stableID gives "request-" plus the lower-cased requestId whenever one is set, even an empty
    // one, and otherwise falls back to the turn id. For example, "AB12-CD" becomes
    // "request-ab12-cd".
    void stableID_data()
    {
        QTest::addColumn<QString>("requestId"); // "-": absent
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower-cased") << "AB12-CD"
                                     << "request-ab12-cd";
        QTest::newRow("empty still counts") << ""
                                            << "request-";
        QTest::newRow("absent") << "-"
                                << "turn-9";
    }
    void stableID()
    {
        QFETCH(QString, requestId);
        QFETCH(QString, expected);
        auto t = turn(QStringLiteral("turn-9"));
        // The "-" row leaves requestId unset, so the turn id is used.
        if (requestId != u"-")
            t.requestId = requestId;
        QCOMPARE(t.stableID(), expected);
    }

    // Equality is member-wise and sensitive to order. A changed tool state, two swapped
    // fileChanges entries, or a fromAgent changed from absent to an empty string each make the
    // turns unequal.
    void equality()
    {
        const Transcript t = decodeJson<Transcript>(fullTranscript);
        auto a = t.turns.at(1);
        auto b = a;
        QCOMPARE(a, b);
        b.tools[0].state = QStringLiteral("done");
        QVERIFY(!(a == b));
        b = a;
        std::swap((*b.tools[0].fileChanges)[0], (*b.tools[0].fileChanges)[1]);
        QVERIFY(!(a == b));
        b = a;
        b.handoff->fromAgent = QString();
        QVERIFY(!(a == b));
    }

    void signatureWorkedValues()
    {
        // A count of 0 ignores the turns, so an empty list and one uncounted turn give the same
        // value.
        QCOMPARE(Transcript::prefixSignature({}, 0), QStringLiteral("e3b0c44298fc1c14"));
        QCOMPARE(Transcript::prefixSignature({turn("t1")}, 0), QStringLiteral("e3b0c44298fc1c14"));
        const auto t1 = turn(QStringLiteral("t1"), QStringLiteral("user"), QStringLiteral("hi"));
        // The layout is NUL-separated and ends in a newline: the id, the role, the text length
        // ("hi" gives 2), a second count and a third count, each ended by a NUL, then two empty
        // NUL-ended fields. That adds up to 3 + 5 + 2 + 2 + 5 = 17 bytes.
        QCOMPARE(Transcript::signatureLine(t1), QByteArray("t1\0user\0"
                                                           "2\0"
                                                           "0\0"
                                                           "0\0\0\0\n",
                                                           17));
        // Pinning a one-turn value catches any change to the digest or to how many hex digits are
        // kept.
        QCOMPARE(Transcript::prefixSignature({t1}, 1), QStringLiteral("4807fb9802350cb5"));
    }

    // The text length counts UTF-16 units, so one emoji counts 2 and three Chinese characters
    // count 3. The second count follows thinking, which is 0 when absent. An agent part goes after
    // one more NUL: a handoff's fromAgent and toAgent joined by "/", or a non-empty authorAgent
    // alone. Empty names add no part.
    void signatureLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("thinking"); // "-": absent
        QTest::addColumn<QString>("authorAgent");
        QTest::addColumn<QString>("fromAgent"); // "-": absent, no handoff when both are "-"
        QTest::addColumn<QString>("toAgent");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("emoji counts two") << "\U0001F600"
                                          << "-"
                                          << "-"
                                          << "-"
                                          << "-"
                                          << raw("i\0r\0"
                                                 "2\0"
                                                 "0\0"
                                                 "0\0\0\0\n");
        QTest::newRow("three Chinese characters") << "你好吗"
                                                  << "想"
                                                  << "-"
                                                  << "-"
                                                  << "-"
                                                  << raw("i\0r\0"
                                                         "3\0"
                                                         "1\0"
                                                         "0\0\0\0\n");
        QTest::newRow("agent path from handoff") << ""
                                                 << "-"
                                                 << ""
                                                 << "a"
                                                 << "b"
                                                 << raw("i\0r\0"
                                                        "0\0"
                                                        "0\0"
                                                        "0\0\0\0\0a/b\n");
        QTest::newRow("author only") << ""
                                     << "-"
                                     << "x"
                                     << "-"
                                     << "-"
                                     << raw("i\0r\0"
                                            "0\0"
                                            "0\0"
                                            "0\0\0\0\0x\n");
        QTest::newRow("empty names, no part") << ""
                                              << "-"
                                              << ""
                                              << ""
                                              << "-"
                                              << raw("i\0r\0"
                                                     "0\0"
                                                     "0\0"
                                                     "0\0\0\0\n");
    }
    void signatureLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, thinking);
        QFETCH(QString, authorAgent);
        QFETCH(QString, fromAgent);
        QFETCH(QString, toAgent);
        QFETCH(QByteArray, line);
        auto t = turn(QStringLiteral("i"), QStringLiteral("r"), text);
        // Only "-" maps to absent; any other text, including an empty string, becomes a present
        // value.
        auto opt = [](const QString &s) { return s == u"-" ? std::nullopt : std::optional<QString>(s); };
        t.thinking = opt(thinking);
        t.authorAgent = opt(authorAgent);
        // A handoff is created only when at least one of its two agent columns is not "-".
        if (fromAgent != u"-" || toAgent != u"-") {
            t.handoff.emplace();
            t.handoff->fromAgent = opt(fromAgent);
            t.handoff->toAgent = opt(toAgent);
        }
        QCOMPARE(Transcript::signatureLine(t), line);
    }

    void signatureSensitivity()
    {
        QList<Transcript::Turn> turns;
        for (int i = 0; i < 4; ++i)
            turns.append(turn(QStringLiteral("t%1").arg(i)));
        turns[2].delivery = QStringLiteral("queue");
        turns[3].requestId = QStringLiteral("R");
        const QString all = Transcript::prefixSignature(turns, 4);
        // A count past the end of the list is clamped, so 10 over 4 turns gives the same value as
        // 4.
        QCOMPARE(Transcript::prefixSignature(turns, 10), all);
        QVERIFY(Transcript::prefixSignature(turns, 3) != all);

        auto rewritten = turns;
        // Only the length of the text enters the line, so same-length text leaves the signature
        // unchanged. thinking was already absent, so clearing it changes nothing either. Adding a
        // tool or swapping two turns does change it.
        rewritten[1].text = QStringLiteral("yo"); // same length
        rewritten[1].thinking = std::nullopt;
        QCOMPARE(Transcript::prefixSignature(rewritten, 4), all);
        rewritten[1].tools.append(TranscriptTool{});
        QVERIFY(Transcript::prefixSignature(rewritten, 4) != all);
        auto reordered = turns;
        std::swap(reordered[0], reordered[1]);
        QVERIFY(Transcript::prefixSignature(reordered, 4) != all);

        // A long prefix crosses the digest's internal buffer many times.
        QList<Transcript::Turn> many;
        QByteArray lines;
        // There are 3000 turns whose text grows by one character each and whose ids carry up to 49
        // non-ASCII characters. The expected value is computed separately, by hashing the joined
        // lines directly.
        for (int i = 0; i < 3000; ++i) {
            many.append(turn(QStringLiteral("turn-%1-").arg(i) + QString(i % 50, u'é'),
                             QStringLiteral("assistant"), QString(i, u'x')));
            lines += Transcript::signatureLine(many.last());
        }
        QCOMPARE(Transcript::prefixSignature(many, many.size()),
                 QString::fromLatin1(
                     QCryptographicHash::hash(lines, QCryptographicHash::Sha256).toHex().left(16)));

        // A line longer than a whole write buffer, early and late in the prefix.
        many[10].id = QString(70000, u'界');
        // Since both long lines change the input, the expected digest is recomputed from every
        // line.
        many[2900].requestId = QString(50000, u'a');
        QByteArray longLines;
        for (const auto &t : many)
            longLines += Transcript::signatureLine(t);
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash(longLines, QCryptographicHash::Sha256).toHex().left(16));
        QCOMPARE(Transcript::prefixSignature(many, many.size()), expected);

        // Several threads at once: each gets the signature of its own prefix.
        QList<QString> results(6);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20 && results[t].isEmpty(); ++round) {
                    const QString got = Transcript::prefixSignature(many, many.size());
                    if (got != expected)
                        results[t] = got;
                }
                if (results[t].isEmpty())
                    results[t] = expected;
            });
        for (auto &thread : threads)
            thread.join();
        for (const QString &result : results)
            QCOMPARE(result, expected);
    }

    // replaceFrom is the index where the reply's turns replace the base's. 0 keeps none of the ten
    // base turns, 10 keeps all of them, and 7 keeps b0 to b6. An index past 10, or a negative one,
    // gives no result, and a reply without a delta is taken as it is.
    void merge_data()
    {
        QTest::addColumn<qint64>("replaceFrom"); // -100: no delta
        QTest::addColumn<bool>("merges");
        QTest::addColumn<QStringList>("expected");
        const QStringList tail{"r0", "r1"};
        QStringList base;
        for (int i = 0; i < 10; ++i)
            base.append(QStringLiteral("b%1").arg(i));
        QTest::newRow("from 0") << qint64(0) << true << tail;
        QTest::newRow("from n") << qint64(10) << true << base + tail;
        QTest::newRow("inside") << qint64(7) << true << base.mid(0, 7) + tail;
        QTest::newRow("beyond n") << qint64(11) << false << QStringList();
        QTest::newRow("negative") << qint64(-1) << false << QStringList();
        QTest::newRow("no delta") << qint64(-100) << true << tail;
    }
    void merge()
    {
        QFETCH(qint64, replaceFrom);
        QFETCH(bool, merges);
        QFETCH(QStringList, expected);
        const Transcript base = withTurns(10, QStringLiteral("b"));
        Transcript reply = withTurns(2, QStringLiteral("r"));
        reply.title = QStringLiteral("new title");
        reply.gitBranch = QStringLiteral("dev");
        // The value -100 leaves delta unset, which is the "no delta" row.
        if (replaceFrom != -100)
            reply.delta = Transcript::Delta{replaceFrom};
        const auto merged = reply.mergingDelta(base);
        QCOMPARE(merged.has_value(), merges);
        if (merged) {
            QCOMPARE(ids(*merged), expected);
            // The merged transcript has its delta cleared.
            QVERIFY(!merged->delta);
            QCOMPARE(merged->title, QStringLiteral("new title")); // everything else is the reply's
            QCOMPARE(merged->gitBranch, std::optional<QString>(QStringLiteral("dev")));
        }
        // Neither input changes; the moving form gives the same result.
        QCOMPARE(ids(base).size(), 10);
        QCOMPARE(ids(reply), QStringList({"r0", "r1"}));
        // A temporary copy calls mergingDelta as an rvalue, and it must produce the same turns as
        // the call on reply.
        const auto moved = Transcript(reply).mergingDelta(base);
        QCOMPARE(moved.has_value(), merges);
        if (moved)
            QCOMPARE(ids(*moved), expected);
    }
};

} // namespace testtranscripts

QTEST_GUILESS_MAIN(testtranscripts::TestTranscripts)
#include "TestTranscripts.moc"
