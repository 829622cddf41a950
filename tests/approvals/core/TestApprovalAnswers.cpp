// The answer state of an approval card: answers, the unanswered test with
// its length limit, high risk, the reply as sent, the question taps and the
// draft record.
#include "../ApprovalFixtures.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "approvals/core/ApprovalAnswers.h"
#include "approvals/core/ApprovalDrafts.h"
#include "outbox/ApprovalAnswer.h"
#include "storage/LocalRecords.h"

#include <QFile>
#include <QTest>

namespace testapprovalanswers {

using approvalstate::answers;
using approvalstate::unanswered;

namespace {
// The three titles double as the keys of every AnswerState map and of the map answers() returns.
// In these fixtures the second argument of question() is true only for multi, whose taps toggle
// (see multipleChoiceTaps below); single is a one-pick question with options A and B, and open has
// no options at all.
const QString single = QStringLiteral("Which one?");
const QString multi = QStringLiteral("Which ones?");
const QString open = QStringLiteral("Anything else?");

// One approval asking all three questions, so answers() has a title to report for each key the
// tests fill in.
JobApproval threeQuestions()
{
    return approvalFrom(
        {{"questions", QJsonArray{question(single, false, {"A", "B"}), question(multi, true, {"X", "Y", "Z"}),
                                  question(open, false, {})}}});
}
} // namespace

// Each slot builds an approval with approvalFrom, fills an AnswerState by hand and checks one
// function of approvalstate, ApprovalAnswer::body or ApprovalDrafts against the result; the draft
// slots run inside their own TemporaryHome and TestEnvironment so records are written there.
class TestApprovalAnswers : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the labels picked for multi, whether its own text is switched on, that text,
    // and the joined string expected. For example, picks {Y, X} with "  mine \n" switched on give
    // "X, Y, mine": picks follow the option order X, Y, Z and the own text is trimmed and comes
    // last. The label W is dropped because multi no longer offers it.
    void answersJoinPicksInOptionOrderThenTheOwnText_data()
    {
        QTest::addColumn<QStringList>("picked");
        QTest::addColumn<bool>("ownOn");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << QStringList() << false << QString() << QString();
        QTest::newRow("picks in option order") << QStringList{"Z", "X"} << false << QString() << "X, Z";
        QTest::newRow("own text trimmed after picks") << QStringList{"Y", "X"} << true << "  mine \n"
                                                      << "X, Y, mine";
        QTest::newRow("own text ignored while off") << QStringList{"Y"} << false << "mine"
                                                    << "Y";
        QTest::newRow("own text of spaces adds nothing") << QStringList{"X"} << true << " \n "
                                                         << "X";
        QTest::newRow("a label the question no longer offers")
            << QStringList{"W", "X"} << false << QString() << "X";
    }
    void answersJoinPicksInOptionOrderThenTheOwnText()
    {
        QFETCH(QStringList, picked);
        QFETCH(bool, ownOn);
        QFETCH(QString, own);
        QFETCH(QString, expected);
        AnswerState state;
        // The picks go into a QSet, so the order the row lists them in is lost here; the expected
        // string can only follow the question's option order.
        state.selections[multi] = QSet<QString>(picked.cbegin(), picked.cend());
        state.custom[multi] = own;
        if (ownOn)
            state.customEnabled.insert(multi);
        // value() gives an empty QString for a missing key, so the "nothing" row passes whether
        // answers() leaves multi out or maps it to an empty string.
        QCOMPARE(answers(threeQuestions(), state).value(multi), expected);
    }

    // open has no options, so its text counts without being in customEnabled and is trimmed: "
    // typed " becomes "typed".
    void aQuestionWithoutOptionsTakesItsTextWithoutASwitch()
    {
        AnswerState state;
        state.custom[open] = QStringLiteral(" typed ");
        QCOMPARE(answers(threeQuestions(), state).value(open), QStringLiteral("typed"));
        // With an approval that asks nothing the map is empty, although the state still holds text
        // for open: answers() only reports titles the approval asks.
        QCOMPARE(answers(approvalFrom(), state), (QMap<QString, QString>()));
    }

    // The limit counts UTF-16 code units, not characters: 8000 units is answered, 8001 is not, and
    // an empty text is unanswered as well.
    void unansweredHoldsUntilEveryAnswerFitsTheLimit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unanswered");
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("8000 units") << QString(8000, u'a') << false;
        QTest::newRow("8001 units") << QString(8001, u'a') << true;
        // A character outside the Basic Multilingual Plane counts twice.
        QTest::newRow("3999 astral + 2") << QString::fromUcs4(U"\U0001F600").repeated(3999) + "ab" << false;
        // 4000 astral characters are 8000 units, so one more "a" makes 8001 and crosses the limit,
        // while 3999 of them plus "ab" is exactly 8000.
        QTest::newRow("4000 astral + 1") << QString::fromUcs4(U"\U0001F600").repeated(4000) + "a" << true;
    }
    void unansweredHoldsUntilEveryAnswerFitsTheLimit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, unanswered);
        // A single open question, so answeredCount can only be 0 or 1 and must agree with
        // unanswered.
        const JobApproval approval = approvalFrom({{"questions", QJsonArray{question(open, false, {})}}});
        AnswerState state;
        state.custom[open] = typed;
        QCOMPARE(approvalstate::unanswered(approval, state), unanswered);
        QCOMPARE(approvalstate::answeredCount(approval, state), unanswered ? 0 : 1);
    }

    // The limit applies to the joined answer, not to the own text alone.
    void theLimitAppliesToTheWholeJoinedAnswer()
    {
        const JobApproval approval =
            approvalFrom({{"questions", QJsonArray{question(multi, true, {"X", "Y"})}}});
        AnswerState state;
        state.selections[multi] = {"X", "Y"};
        state.customEnabled.insert(multi);
        // "X, Y, " plus 7994 letters joins to exactly 8000 units, so this passes and the one extra
        // letter below tips it over.
        state.custom[multi] = QString(8000 - 6, u'a'); // "X, Y, " is 6 units
        QVERIFY(!unanswered(approval, state));
        state.custom[multi] += u'a';
        QVERIFY(unanswered(approval, state));
        // An approval without questions is never unanswered, even with an empty state.
        QVERIFY(!unanswered(approvalFrom(), AnswerState()));
    }

    // Only risk "high" counts, and not for a plan (ExitPlanMode) or an approval carrying
    // questions; an empty questions array counts as no questions, so the last row is high again.
    void highRisk_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("high");
        QTest::newRow("high command") << QJsonObject{{"risk", "high"}} << true;
        QTest::newRow("missing risk") << QJsonObject() << false;
        QTest::newRow("medium") << QJsonObject{{"risk", "medium"}} << false;
        QTest::newRow("high plan") << QJsonObject{{"risk", "high"}, {"tool", "ExitPlanMode"}} << false;
        QTest::newRow("high with questions")
            << QJsonObject{{"risk", "high"}, {"questions", QJsonArray{question(open, false, {})}}} << false;
        QTest::newRow("high with an empty question list")
            << QJsonObject{{"risk", "high"}, {"questions", QJsonArray()}} << true;
    }
    void highRisk()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(bool, high);
        QCOMPARE(approvalstate::highRisk(approvalFrom(extra)), high);
    }

    // The reply after normalisation, as the host receives it.
    void theWireBodyCarriesOnlyWhatTheDecisionAllows_data()
    {
        // base holds what every body carries from the fixtures: account demo, an empty session,
        // request a1, an empty answers object and the app surface; each row adds only the decision
        // and what normalisation keeps.
        QTest::addColumn<bool>("questions");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject base{{"accountId", "demo"},
                               {"sessionId", ""},
                               {"requestId", "a1"},
                               {"answers", QJsonObject()},
                               {"surface", "app"}};
        // with() copies base and inserts the extra pairs, so a row's "answers" replaces the empty
        // object rather than sitting beside it.
        auto with = [&base](std::initializer_list<QPair<QString, QJsonValue>> more) {
            QJsonObject out = base;
            for (const auto &[key, value] : more)
                out.insert(key, value);
            return out;
        };
        // A reason that trims to nothing is dropped entirely rather than sent as an empty string.
        QTest::newRow("deny with a reason of spaces") << false << "deny"
                                                      << " \n " << QString() << with({{"decision", "deny"}});
        QTest::newRow("deny reason trimmed")
            << false << "deny"
            << "  too wide \n"
            << QString() << with({{"decision", "deny"}, {"reason", "too wide"}});
        // An allow drops any reason, even a typed one; only deny keeps it, trimmed.
        QTest::newRow("allow never sends a reason") << false << "allow"
                                                    << "typed" << QString() << with({{"decision", "allow"}});
        QTest::newRow("allow with a scope") << false << "allow" << QString() << "acceptEdits"
                                            << with({{"decision", "allow"}, {"scope", "acceptEdits"}});
        // The typed answers reach the body only when the approval has questions and the decision
        // is allow; a deny with questions keeps the empty answers object from base.
        QTest::newRow("allow with questions sends answers")
            << true << "allow" << QString() << QString()
            << with({{"decision", "allow"}, {"answers", QJsonObject{{open, "typed"}}}});
        QTest::newRow("deny with questions sends none")
            << true << "deny" << QString() << QString() << with({{"decision", "deny"}});
    }
    void theWireBodyCarriesOnlyWhatTheDecisionAllows()
    {
        QFETCH(bool, questions);
        QFETCH(QString, decision);
        QFETCH(QString, reason);
        QFETCH(QString, scope);
        QFETCH(QJsonObject, expected);
        const JobApproval approval =
            questions ? approvalFrom({{"questions", QJsonArray{question(open, false, {})}}}) : approvalFrom();
        // Every reply starts with an answer for open; whether it survives depends on the approval
        // and the decision, not on the reply.
        ApprovalReply reply{
            decision, {{open, QStringLiteral("typed")}}, std::nullopt, std::nullopt, std::nullopt};
        // A null QString in the data means "not given", so only then is the field left unset; " \n
        // " and "" are still set and left to normalisation.
        if (!reason.isNull())
            reply.reason = reason;
        if (!scope.isNull())
            reply.scope = scope;
        // normalised runs before body, so each row checks the two together as the host would
        // receive them.
        const QJsonObject body =
            ApprovalAnswer::body(jobFrom(), approval, approvalstate::normalised(approval, reply));
        QCOMPARE(body, expected);
    }

    // Here the reply goes to body without normalised: requestedAt comes from the approval,
    // sessionId from the job and the auth map becomes a JSON object of the same string pairs.
    void requestedAtAndAuthReachTheBodyWhenPresent()
    {
        const JobApproval approval = approvalFrom({{"requestedAt", "2026-01-01T00:00:00Z"}});
        ApprovalReply reply{QStringLiteral("allow"),
                            {},
                            std::nullopt,
                            std::nullopt,
                            QMap<QString, QString>{{"signature", "c2ln"}, {"signedAt", "t"}}};
        const QJsonObject body = ApprovalAnswer::body(jobFrom({{"sessionId", "s1"}}), approval, reply);
        QCOMPARE(body.value("requestedAt").toString(), QStringLiteral("2026-01-01T00:00:00Z"));
        QCOMPARE(body.value("sessionId").toString(), QStringLiteral("s1"));
        QCOMPARE(body.value("auth").toObject(), (QJsonObject{{"signature", "c2ln"}, {"signedAt", "t"}}));
    }

    // A submit goes ahead only when the status is pending, nothing is being sent and the reply is
    // either a deny or fully answered: a deny needs no answers, an allow does.
    void submitGoesAheadOnlyForAPendingCardWithNothingInFlight_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("goes");
        QTest::newRow("pending allow") << "pending" << false << "allow" << true << true;
        QTest::newRow("answering") << "answering" << false << "allow" << true << false;
        QTest::newRow("in flight") << "pending" << true << "deny" << true << false;
        QTest::newRow("allow unanswered") << "pending" << false << "allow" << false << false;
        QTest::newRow("deny unanswered") << "pending" << false << "deny" << false << true;
        QTest::newRow("settled") << "allowed" << false << "deny" << true << false;
    }
    void submitGoesAheadOnlyForAPendingCardWithNothingInFlight()
    {
        QFETCH(QString, status);
        QFETCH(bool, sending);
        QFETCH(QString, decision);
        QFETCH(bool, answered);
        QFETCH(bool, goes);
        // One open question, so whether it counts as answered rests on its custom text alone.
        const JobApproval approval =
            approvalFrom({{"status", status}, {"questions", QJsonArray{question(open, false, {})}}});
        AnswerState state;
        if (answered)
            state.custom[open] = QStringLiteral("yes");
        // The same call with the status changed to answering or allowed refuses, even when
        // answered.
        QCOMPARE(approvalstate::canSubmit(approval, state, sending, ApprovalReply{decision, {}, {}, {}, {}}),
                 goes);
    }

    // tapOption returns whether the state changed; for a one-pick question a new option replaces
    // the old one.
    void singleChoiceTaps()
    {
        const auto q = JobApproval::Question::fromJson(JsonReader(question(single, false, {"A", "B"})));
        AnswerState state;
        QVERIFY(approvalstate::tapOption(state, q, "A"));
        QCOMPARE(state.selections.value(single), QSet<QString>{"A"});
        // The single pick tapped again: nothing changes and nothing plays.
        QVERIFY(!approvalstate::tapOption(state, q, "A"));
        QCOMPARE(state.selections.value(single), QSet<QString>{"A"});
        QVERIFY(approvalstate::tapOption(state, q, "B"));
        QCOMPARE(state.selections.value(single), QSet<QString>{"B"});
        // Switching the own answer on clears the pick; a pick switches it off
        // and keeps its text.
        state.custom[single] = "own";
        // Switching the own answer on for a one-pick question clears its pick, as the two checks
        // below show.
        approvalstate::toggleCustom(state, q);
        QVERIFY(state.customEnabled.contains(single));
        QVERIFY(state.selections.value(single).isEmpty());
        // The pick switches the own answer off but keeps its text, so switching it on again would
        // bring the text back.
        QVERIFY(approvalstate::tapOption(state, q, "A"));
        QVERIFY(!state.customEnabled.contains(single));
        QCOMPARE(state.custom.value(single), QStringLiteral("own"));
    }

    // A state can hold both a pick and the own answer switched on, as a saved draft might; tapping
    // that pick then removes it (returning true), unlike the no-op tap above, and leaves the own
    // answer on.
    void aRestoredPickBesideAnOwnAnswerIsRemovedByItsTap()
    {
        const auto q = JobApproval::Question::fromJson(JsonReader(question(single, false, {"A", "B"})));
        AnswerState state;
        state.selections[single] = {"A"};
        state.customEnabled.insert(single);
        QVERIFY(approvalstate::tapOption(state, q, "A"));
        QVERIFY(state.selections.value(single).isEmpty());
        QVERIFY(state.customEnabled.contains(single));
    }

    // For a multi-pick question taps add and remove labels, and toggling the own answer keeps the
    // picks instead of clearing them.
    void multipleChoiceTapsToggleAndKeepPicksWithTheOwnAnswer()
    {
        const auto q = JobApproval::Question::fromJson(JsonReader(question(multi, true, {"X", "Y"})));
        AnswerState state;
        QVERIFY(approvalstate::tapOption(state, q, "X"));
        QVERIFY(approvalstate::tapOption(state, q, "Y"));
        approvalstate::toggleCustom(state, q);
        QCOMPARE(state.selections.value(multi), (QSet<QString>{"X", "Y"}));
        QVERIFY(approvalstate::tapOption(state, q, "X"));
        QCOMPARE(state.selections.value(multi), QSet<QString>{"Y"});
        // A second toggle switches the own answer off again.
        approvalstate::toggleCustom(state, q);
        QVERIFY(!state.customEnabled.contains(multi));
    }

    // draftKey joins the scope, the request id and requestedAt with colons; without requestedAt
    // the key ends in a bare colon, as "s:a1:" shows.
    void draftsRoundTripAndAnIncompleteDraftCountsAsNone()
    {
        TemporaryHome home;
        TestEnvironment env;
        const JobApproval approval = approvalFrom({{"requestedAt", "2026-01-01T00:00:00Z"}});
        const QString key = approvalstate::draftKey(QStringLiteral("scopeacct1job1"), approval);
        QCOMPARE(key, QStringLiteral("scopeacct1job1:a1:2026-01-01T00:00:00Z"));
        QCOMPARE(approvalstate::draftKey(QStringLiteral("s"), approvalFrom()), QStringLiteral("s:a1:"));
        AnswerState state;
        state.selections[multi] = {"X", "Y"};
        state.custom[open] = "typed";
        state.customEnabled.insert(multi);
        state.reason = "because";
        ApprovalDrafts::save(key, state);
        // Comparing as optionals means read must both find the draft and return a state equal to
        // the one saved.
        QCOMPARE(ApprovalDrafts::read(key), std::optional<AnswerState>(state));
        // A record missing one of the four keys is no draft.
        QJsonObject partial = state.toJson();
        partial.remove("enabled");
        // Writing the partial record straight through LocalRecords skips ApprovalDrafts::save, so
        // read sees a record exactly as broken as built.
        LocalRecords::save(partial, ApprovalDrafts::group, key);
        QVERIFY(!ApprovalDrafts::read(key));
        ApprovalDrafts::remove(key);
        // remove deletes the file itself, at the path LocalRecords::url gives for the group and
        // key.
        QVERIFY(!QFile::exists(LocalRecords::url(ApprovalDrafts::group, key)));
    }

    // sweep takes the current time and returns how many drafts it removed, judged by file
    // modification time.
    void theSweepRemovesOnlyDraftsOlderThanAWeek()
    {
        TemporaryHome home;
        TestEnvironment env;
        ApprovalDrafts::save("old", AnswerState{});
        ApprovalDrafts::save("new", AnswerState{});
        QFile old(LocalRecords::url(ApprovalDrafts::group, "old"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A week is 604800 seconds, so 604801 puts old one second past the limit and new, just
        // written, well inside it.
        QVERIFY(old.setFileTime(now.addSecs(-604801), QFileDevice::FileModificationTime));
        old.close();
        QCOMPARE(ApprovalDrafts::sweep(now), 1);
        QVERIFY(!ApprovalDrafts::read("old"));
        QVERIFY(ApprovalDrafts::read("new"));
    }
};

} // namespace testapprovalanswers

// No widgets are used, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(testapprovalanswers::TestApprovalAnswers)
#include "TestApprovalAnswers.moc"
