/*
 * Exercises the githubwrite helpers and GithubWriteForm, whose drafts live in LocalRecords under a
 * key built from the write target. The forms follow one order: construct, restore(), then edit.
 * Edits are saved only after restore() and only while no head check is waiting, so a form that
 * ends with its scope leaves its draft behind for the next form on the same target. A failed
 * submit keeps both the draft and the request identifier, and a successful one removes the draft
 * and never sends that request again. The stored helper reads LocalRecords directly, so assertions
 * see what was actually persisted.
 */
#include "Await.h"
#include "GithubScript.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "github/core/GithubWriteForm.h"
#include "storage/LocalRecords.h"

#include <QSignalSpy>
#include <QTest>

namespace testgithubwriteform {

namespace {
// The token is a parameter so draftKeys can show that a different token gives a different key.
SavedHost testHost(const QString &token = QStringLiteral("t"))
{
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    host.pairing.token = token;
    return host;
}

// Targets an existing pull request when a number is given, or the create form when it is nullopt.
// The head defaults to abc, which a review submission sends as expectedHead.
GithubWriteTarget target(std::optional<qint64> number, const QString &head = QStringLiteral("abc"))
{
    return GithubWriteTarget{GithubPlace{testHost(), "acct", "/w/p", std::nullopt},
                             "octo/app",
                             "octo",
                             head,
                             "feature",
                             "main",
                             number};
}

// Reads the draft by group and key without any form; nullopt means nothing is stored for that
// target.
std::optional<GithubDraft> stored(const GithubWriteTarget &t)
{
    return LocalRecords::read<GithubDraft>(githubwrite::draftGroup, githubwrite::draftKey(t));
}
} // namespace

// The write form: when "提交" is offered, what the confirmation says, the
// draft kept per target across closed forms, the head check, and what a
// submission sends and leaves behind.
class TestGithubWriteForm final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    TestEnvironment m_env{Language::chinese};

private slots:
    // Creating needs a non-blank title, body and base, and whitespace alone counts as blank, while
    // a base with a leading space still counts. A review needs only a non-blank body, whatever the
    // title and base are.
    void enablement_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("reviews");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("create complete") << "T"
                                         << "b"
                                         << "main" << false << true;
        QTest::newRow("blank body") << "T"
                                    << " \n\t"
                                    << "main" << false << false;
        QTest::newRow("blank title") << "  "
                                     << "b"
                                     << "main" << false << false;
        QTest::newRow("no base") << "T"
                                 << "b"
                                 << "" << false << false;
        QTest::newRow("base with a leading space") << "T"
                                                   << "b"
                                                   << " main" << false << true;
        QTest::newRow("review ignores title and base") << ""
                                                       << "b"
                                                       << "" << true << true;
        QTest::newRow("review with blank body") << ""
                                                << "\n \n"
                                                << "main" << true << false;
    }
    void enablement()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, base);
        QFETCH(bool, reviews);
        QFETCH(bool, enabled);
        // Each of the two trailing flags on its own disables submission, whatever the text.
        QCOMPARE(githubwrite::canSubmit(title, body, base, reviews, false, false), enabled);
        QVERIFY(!githubwrite::canSubmit(title, body, base, reviews, true, false));
        QVERIFY(!githubwrite::canSubmit(title, body, base, reviews, false, true));
    }

    // The create message names the login and repository, then head branch → chosen base. The
    // review message shows the PR number and the event instead, and leaves the base out.
    void confirmationTexts()
    {
        QCOMPARE(githubwrite::confirmationMessage(target(std::nullopt), "dev", "COMMENT"),
                 QStringLiteral("@octo · octo/app\nfeature → dev"));
        QCOMPARE(githubwrite::confirmationMessage(target(42), "main", "REQUEST_CHANGES"),
                 QStringLiteral("@octo · octo/app\nPR #42 · REQUEST_CHANGES"));
    }

    // The key has six newline-separated lines: the host client's local scope, then account,
    // repository, login, head branch and the number, or create when there is no number.
    void draftKeys()
    {
        const QStringList lines = githubwrite::draftKey(target(7)).split(u'\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.at(0), HostClient(testHost().pairing).localScope());
        QCOMPARE(lines.mid(1), (QStringList{"acct", "octo/app", "octo", "feature", "7"}));
        QCOMPARE(githubwrite::draftKey(target(std::nullopt)).split(u'\n').last(), "create");
        GithubWriteTarget otherToken = target(7);
        otherToken.place.host = testHost(QStringLiteral("other"));
        // The scope line changes with the pairing token, so the same target paired under another
        // token keeps a separate draft.
        QVERIFY(githubwrite::draftKey(otherToken) != githubwrite::draftKey(target(7)));
    }

    // A form closed by leaving its scope keeps body, event and request identifier, and a new form
    // on the same target restores all three.
    void draftsComeBackPerTarget()
    {
        GithubScript script;
        QUuid request;
        {
            GithubWriteForm form(target(42), GithubRequests(script.transport()));
            // Edits before the restore are not saved.
            form.setBodyText(QStringLiteral("early"));
            QVERIFY(!stored(target(42)));
            form.restore();
            form.setBodyText(QStringLiteral("Looks good"));
            form.setEvent(QStringLiteral("APPROVE"));
            request = form.request();
        }
        QCOMPARE(stored(target(42))->text, "Looks good");
        GithubWriteForm again(target(42), GithubRequests(script.transport()));
        again.restore();
        QCOMPARE(again.bodyText(), "Looks good");
        QCOMPARE(again.event(), "APPROVE");
        QCOMPARE(again.request(), request);
        // The stored head matches the target's head, so no confirmation is asked for.
        QVERIFY(!again.needsHeadCheck());
        // Another pull request and the create form keep drafts of their own.
        GithubWriteForm other(target(43), GithubRequests(script.transport()));
        other.restore();
        QVERIFY(other.bodyText().isEmpty());
        GithubWriteForm create(target(std::nullopt), GithubRequests(script.transport()));
        create.restore();
        QVERIFY(create.bodyText().isEmpty());
        // The create target has its own draft and so its own request identifier.
        QVERIFY(create.request() != request);
    }

    // A draft stored under head old is restored on a target whose head is new, so the form asks
    // for a head check and refuses to submit until confirmHead().
    void aDraftForAnotherHeadWaitsForTheCheck()
    {
        GithubScript script;
        {
            GithubWriteForm form(target(std::nullopt, "old"), GithubRequests(script.transport()));
            form.restore();
            form.setTitle(QStringLiteral("T"));
            form.setBodyText(QStringLiteral("B"));
        }
        const QUuid oldRequest = stored(target(std::nullopt))->request;
        GithubWriteForm form(target(std::nullopt, "new"), GithubRequests(script.transport()));
        form.restore();
        QVERIFY(form.needsHeadCheck());
        QVERIFY(!form.canSubmit());
        // Nothing is saved while the check waits: the draft keeps its head.
        form.setBodyText(QStringLiteral("B2"));
        QCOMPARE(stored(target(std::nullopt))->head, "old");
        // Confirming adopts the new head, issues a fresh request identifier and saves the draft,
        // including the text typed while the check waited.
        form.confirmHead();
        QVERIFY(!form.needsHeadCheck());
        QVERIFY(form.canSubmit());
        QVERIFY(form.request() != oldRequest);
        const GithubDraft draft = *stored(target(std::nullopt));
        QCOMPARE(draft.head, "new");
        QCOMPARE(draft.request, form.request());
        QCOMPARE(draft.text, "B2");
    }

    void aFailedSubmissionKeepsItsDraftAndRequest()
    {
        GithubScript script;
        // Every call fails with this error string, which the form reports as it is, without
        // emitting completed or marking the form submitted.
        script.answer = [](const GithubScript::Call &) {
            return GithubScript::Answer{{}, QStringLiteral("仓库已经变了")};
        };
        GithubWriteForm form(target(42), GithubRequests(script.transport()));
        form.restore();
        form.setBodyText(QStringLiteral("Please fix"));
        form.setEvent(QStringLiteral("REQUEST_CHANGES"));
        QSignalSpy completed(&form, &GithubWriteForm::completed);
        await(form.submit());
        QCOMPARE(*form.error(), QStringLiteral("仓库已经变了"));
        QVERIFY(!form.busy());
        QVERIFY(!form.submitted());
        QVERIFY(stored(target(42)));
        QCOMPARE(completed.size(), 0);
        // The retry sends the same requestId, because a failure does not spend the request.
        await(form.submit());
        QCOMPARE(script.calls.size(), 2);
        QCOMPARE(script.calls.at(0).item("requestId"), script.calls.at(1).item("requestId"));
        const QJsonObject body = *script.calls.at(0).json;
        // The review body carries the target's head, login, repository and branch as expected
        // values; title and base keys are present even for a review.
        QCOMPARE(body.value("action").toString(), "review");
        QCOMPARE(body.value("number").toInteger(), 42);
        QCOMPARE(body.value("event").toString(), "REQUEST_CHANGES");
        QCOMPARE(body.value("expectedHead").toString(), "abc");
        QCOMPARE(body.value("expectedLogin").toString(), "octo");
        QCOMPARE(body.value("expectedRepository").toString(), "octo/app");
        QCOMPARE(body.value("expectedBranch").toString(), "feature");
        QVERIFY(body.contains("title") && body.contains("base"));
    }

    // A reply with a url gives resultURL, and a JSON null reply still counts as a success, just
    // without a link.
    void successEndsTheFormAndRemovesTheDraft_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("linked");
        QTest::newRow("with a link") << QByteArray("{\"url\":\"https://github.com/o/r/pull/9\"}") << true;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void successEndsTheFormAndRemovesTheDraft()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, linked);
        GithubScript script;
        script.answer = [reply](const GithubScript::Call &) { return GithubScript::Answer{reply}; };
        GithubWriteForm form(target(std::nullopt), GithubRequests(script.transport()));
        form.restore();
        form.setTitle(QStringLiteral("New"));
        form.setBodyText(QStringLiteral("Body"));
        QVERIFY(stored(target(std::nullopt)));
        QSignalSpy completed(&form, &GithubWriteForm::completed);
        await(form.submit());
        QCOMPARE(completed.size(), 1);
        QVERIFY(form.submitted());
        QCOMPARE(form.resultURL().has_value(), linked);
        // Once submitted, the form refuses to submit again even though its text is still valid.
        QVERIFY(!form.canSubmit());
        QVERIFY(!stored(target(std::nullopt)));
        // The spent request is never sent again, and nothing more is saved.
        await(form.submit());
        QCOMPARE(script.calls.size(), 1);
        form.setBodyText(QStringLiteral("more"));
        QVERIFY(!stored(target(std::nullopt)));
        // The target has no number, so the action is create and no number key is sent.
        QCOMPARE(script.calls.first().item("action"), "create");
        QVERIFY(!script.calls.first().has("number"));
        // The draft was removed on success, so a new form on the target starts empty.
        GithubWriteForm reopened(target(std::nullopt), GithubRequests(script.transport()));
        reopened.restore();
        QVERIFY(reopened.bodyText().isEmpty());
    }
};

} // namespace testgithubwriteform

// A GUI-less main is enough, since no widgets are built.
QTEST_GUILESS_MAIN(testgithubwriteform::TestGithubWriteForm)
#include "TestGithubWriteForm.moc"
