/*
 * Checks the pure layout rules of the conversation screen from the conversationlayout namespace.
 * They cover when the loading face shows, which window and conversation titles are used, how
 * desktop and live-desktop conversations are told apart, where the read point lands, when
 * following the bottom is suppressed, which inputs change the tail key, how rounds toggle, and
 * which model the editor shows. Builders in the anonymous namespace make a conversation in a fixed
 * project directory, transcripts with alternating user and assistant turns, and jobs, approvals
 * and editor sessions holding only the fields a case needs. init and cleanup give each test a
 * fresh environment. baseTail is the reference that every tail key case changes one input of.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationLayoutRules.h"

#include <QTest>

namespace testconversationscreenrules {

using namespace conversationlayout;

namespace {
// The cwd's last component, demo, is the project name that titles fall back to.
Conversation session(const QString &title = u"会话"_qs)
{
    Conversation c;
    c.id = u"s1"_qs;
    c.accountId = u"a1"_qs;
    c.title = title;
    c.cwd = u"/home/me/projects/demo"_qs;
    return c;
}

// Turn ids are their index as text, and even indexes are user turns while odd ones are assistant
// turns. So 4 turns give user, assistant, user, assistant, with ids "0" to "3".
Transcript transcript(const QString &title, int turns = 0)
{
    Transcript t;
    t.title = title;
    for (int i = 0; i < turns; ++i) {
        Transcript::Turn turn;
        turn.id = QString::number(i);
        turn.role = i % 2 ? u"assistant"_qs : u"user"_qs;
        t.turns.append(turn);
    }
    return t;
}

JobApproval approval(const QString &id, const QString &status)
{
    JobApproval a;
    a.id = id;
    a.status = status;
    return a;
}

// When approvals are left nullopt, the job carries no approval list at all.
Job job(const QString &id, const QString &status, std::optional<QList<JobApproval>> approvals = std::nullopt)
{
    Job j;
    j.id = id;
    j.accountId = u"a1"_qs;
    j.status = status;
    j.approvals = std::move(approvals);
    return j;
}

// source and isInline stay nullopt unless given, so cases can tell a missing flag apart from
// false.
EditorSession editor(const QString &status, std::optional<QString> source = std::nullopt,
                     std::optional<bool> isInline = std::nullopt)
{
    EditorSession e;
    e.status = status;
    e.source = std::move(source);
    e.isInline = isInline;
    return e;
}
} // namespace

class TestConversationScreenRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
private slots:
    // A fresh environment for each test keeps one test's state out of the next.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // The loading face shows only while nothing at all is known; each known
    // thing alone brings the container.
    void loadingFace_data()
    {
        QTest::addColumn<LoadingInputs>("inputs");
        QTest::addColumn<bool>("loading");
        // The base case knows nothing but has earlier user turns, so it loads. Each row below sets
        // exactly one flag on a copy of it.
        LoadingInputs nothing;
        nothing.userTurns = 3;
        QTest::newRow("nothing known") << nothing << true;
        // Takes a pointer to a bool member and returns a copy of nothing with that one member set
        // to true.
        auto with = [&](auto field) {
            LoadingInputs i = nothing;
            i.*field = true;
            return i;
        };
        QTest::newRow("a transcript") << with(&LoadingInputs::hasTranscript) << false;
        QTest::newRow("a job") << with(&LoadingInputs::hasJob) << false;
        QTest::newRow("an editor session") << with(&LoadingInputs::hasEditor) << false;
        QTest::newRow("a sync message") << with(&LoadingInputs::hasSyncMessage) << false;
        QTest::newRow("an action error is never hidden") << with(&LoadingInputs::hasActionError) << false;
        // A pending message alone does not end loading while the conversation already has user
        // turns.
        QTest::newRow("turns and a pending message still load")
            << with(&LoadingInputs::hasPendingHere) << true;
        LoadingInputs fresh = with(&LoadingInputs::hasPendingHere);
        // With zero user turns the same pending message ends loading.
        fresh.userTurns = 0;
        QTest::newRow("a new conversation's first message shows at once") << fresh << false;
        // A default LoadingInputs has zero turns and nothing pending, and still shows loading.
        LoadingInputs empty;
        QTest::newRow("a new conversation with nothing pending") << empty << true;
    }
    void loadingFace()
    {
        QFETCH(LoadingInputs, inputs);
        QFETCH(bool, loading);
        QCOMPARE(showsLoading(inputs), loading);
    }

    void titles()
    {
        // A loaded transcript's empty title gives the project, even when the
        // session has a title; a non-empty transcript title wins.
        QCOMPARE(windowTitle(session(u"旧标题"_qs), transcript(QString())), u"demo"_qs);
        // A loaded transcript's non-empty title wins over the session's title.
        QCOMPARE(windowTitle(session(u"旧标题"_qs), transcript(u"新标题"_qs)), u"新标题"_qs);
        // With no transcript loaded, the session's own title is used.
        QCOMPARE(windowTitle(session(u"旧标题"_qs), std::nullopt), u"旧标题"_qs);
        // An empty session title with no transcript falls back to the project name, which is the
        // last part of the cwd.
        QCOMPARE(windowTitle(session(QString()), std::nullopt), u"demo"_qs);
        // conversationTitle has no project fallback: an empty transcript title stays empty.
        QCOMPARE(conversationTitle(session(u"旧标题"_qs), transcript(QString())), QString());
    }

    void desktopPredicates_data()
    {
        QTest::addColumn<std::optional<bool>>("readOnly");
        QTest::addColumn<std::optional<bool>>("desktopSession");
        QTest::addColumn<std::optional<EditorSession>>("editorSession");
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("live");
        // none stands for a flag the conversation does not carry at all.
        const std::optional<bool> none;
        QTest::newRow("plain") << none << none << std::optional<EditorSession>() << false << false << false;
        // Either session flag set to true alone makes the conversation a desktop one, but neither
        // makes it live.
        QTest::newRow("read only flag")
            << std::optional<bool>(true) << none << std::optional<EditorSession>() << false << true << false;
        QTest::newRow("desktop session flag")
            << none << std::optional<bool>(true) << std::optional<EditorSession>() << false << true << false;
        QTest::newRow("flags false") << std::optional<bool>(false) << std::optional<bool>(false)
                                     << std::optional<EditorSession>() << false << false << false;
        // An editor whose source is not desktop makes nothing desktop, even when inline.
        QTest::newRow("editor of another source")
            << none << none << std::optional<EditorSession>(editor(u"idle"_qs, u"vscode"_qs, true)) << false
            << false << false;
        // Live needs an editor with the desktop source that is inline and connected.
        QTest::newRow("desktop inline live")
            << std::optional<bool>(true) << none
            << std::optional<EditorSession>(editor(u"idle"_qs, u"desktop"_qs, true)) << false << true << true;
        // isInline being false, or missing in the next row, gives desktop but not live.
        QTest::newRow("desktop not inline")
            << none << none << std::optional<EditorSession>(editor(u"idle"_qs, u"desktop"_qs, false)) << false
            << true << false;
        QTest::newRow("desktop inline missing")
            << none << none << std::optional<EditorSession>(editor(u"idle"_qs, u"desktop"_qs)) << false
            << true << false;
        // Being disconnected turns live off, while desktop stays true.
        QTest::newRow("desktop inline but disconnected")
            << none << none << std::optional<EditorSession>(editor(u"idle"_qs, u"desktop"_qs, true)) << true
            << true << false;
    }
    void desktopPredicates()
    {
        QFETCH(std::optional<bool>, readOnly);
        QFETCH(std::optional<bool>, desktopSession);
        QFETCH(std::optional<EditorSession>, editorSession);
        QFETCH(bool, disconnected);
        QFETCH(bool, desktop);
        QFETCH(bool, live);
        Conversation c = session();
        c.desktopReadOnly = readOnly;
        c.desktopSession = desktopSession;
        // desktopConversation reads the session flags and the editor; liveDesktop reads only the
        // editor and the connection state.
        QCOMPARE(desktopConversation(c, editorSession), desktop);
        QCOMPARE(liveDesktop(editorSession, disconnected), live);
    }

    void readPoint()
    {
        // Four turns, so when a read point applies it is 4, the turn count.
        const auto t = std::optional<Transcript>(transcript(u"t"_qs, 4));
        const auto ended = std::optional<Job>(job(u"j"_qs, u"exited"_qs));
        const auto running = std::optional<Job>(job(u"j"_qs, u"running"_qs));
        // The read point is given when the first argument is false, the third is true, the latest
        // job has ended, a transcript is loaded and the session has no recoverUntil. Each
        // following line breaks exactly one of these conditions.
        QCOMPARE(focusReadPoint(false, session(), true, ended, t), std::optional<int>(4));
        QCOMPARE(focusReadPoint(false, session(), true, running, t), std::nullopt);
        QCOMPARE(focusReadPoint(true, session(), true, ended, t), std::nullopt);
        QCOMPARE(focusReadPoint(false, session(), false, ended, t), std::nullopt);
        QCOMPARE(focusReadPoint(false, session(), true, ended, std::nullopt), std::nullopt);
        // A session carrying a recoverUntil value gets no read point.
        Conversation deleted = session();
        deleted.recoverUntil = u"2027-01-01T00:00:00Z"_qs;
        QCOMPARE(focusReadPoint(false, deleted, true, ended, t), std::nullopt);
    }

    // The follow-bottom button keeps away while any approval waits.
    void followSuppression_data()
    {
        QTest::addColumn<std::optional<Job>>("latest");
        QTest::addColumn<bool>("suppressed");
        // With no job there is nothing to wait on, so following is not suppressed.
        QTest::newRow("no job") << std::optional<Job>() << false;
        QTest::newRow("no approvals") << std::optional<Job>(job(u"j"_qs, u"running"_qs)) << false;
        QTest::newRow("pending") << std::optional<Job>(
                                        job(u"j"_qs, u"running"_qs,
                                            QList<JobApproval>{approval(u"a"_qs, u"pending"_qs)}))
                                 << true;
        // An approval being answered still counts as waiting, even next to a settled one.
        QTest::newRow("answering") << std::optional<Job>(
                                          job(u"j"_qs, u"running"_qs,
                                              QList<JobApproval>{approval(u"a"_qs, u"allowed"_qs),
                                                                 approval(u"b"_qs, u"answering"_qs)}))
                                   << true;
        // Allowed and denied both count as settled, so no approval waits.
        QTest::newRow("all settled") << std::optional<Job>(
                                            job(u"j"_qs, u"running"_qs,
                                                QList<JobApproval>{approval(u"a"_qs, u"allowed"_qs),
                                                                   approval(u"b"_qs, u"denied"_qs)}))
                                     << false;
    }
    void followSuppression()
    {
        QFETCH(std::optional<Job>, latest);
        QFETCH(bool, suppressed);
        QCOMPARE(followSuppressed(latest), suppressed);
    }

    // Each input of the tail key changes it alone; the same inputs give the
    // same key.
    void tailKeyChanges_data()
    {
        QTest::addColumn<TailKeyInputs>("changed");
        QTest::addColumn<bool>("differs");
        // Every row starts from baseTail and changes one input. differs says whether its key
        // differs from baseTail's key.
        const TailKeyInputs base = baseTail();
        QTest::newRow("same inputs") << base << false;
        TailKeyInputs t = base;
        t.pending.append({u"r2"_qs, u"sending"_qs});
        QTest::newRow("another pending message") << t << true;
        t = base;
        t.pending[0].phase = u"delivered"_qs;
        QTest::newRow("a pending message's phase") << t << true;
        t = base;
        // The id r1-sending with an empty phase must not key like id r1 with phase sending, so id
        // and phase stay separated in the key.
        t.pending = {{u"r1-sending"_qs, QString()}};
        QTest::newRow("id and phase are separated") << t << true;
        t = base;
        t.planIsCurrent = true;
        QTest::newRow("plan becomes current") << t << true;
        t = base;
        t.planItems = 3;
        QTest::newRow("plan items") << t << true;
        t = base;
        t.planSuppressedForRound = u"round"_qs;
        QTest::newRow("plan suppressed") << t << true;
        t = base;
        // An empty round id still counts as suppressed and differs from the base, where the
        // suppression is unset.
        t.planSuppressedForRound = QString();
        QTest::newRow("plan suppressed for an empty id") << t << true;
        t = base;
        // Changing the job id changes the key.
        t.latestJob->id = u"j2"_qs;
        QTest::newRow("another job") << t << true;
        t = base;
        t.latestJob.reset();
        QTest::newRow("no job") << t << true;
        t = base;
        // Moving the status from running to exited alone keeps the key.
        t.latestJob->status = u"exited"_qs;
        QTest::newRow("status alone leaves it") << t << false;
        t = base;
        // An uncertain status without reconciledAt changes the key.
        t.latestJob->status = u"uncertain"_qs;
        QTest::newRow("uncertain unreconciled") << t << true;
        t = base;
        // Moving the only approval from pending to allowed changes the key.
        t.latestJob->approvals = QList<JobApproval>{approval(u"a"_qs, u"allowed"_qs)};
        QTest::newRow("approval settled") << t << true;
        t = base;
        // Dropping the approval list changes the key.
        t.latestJob->approvals.reset();
        QTest::newRow("approvals gone") << t << true;
        t = base;
        // A waiting editor changes the key, while an idle one in the next row does not.
        t.editor = editor(u"waiting"_qs);
        QTest::newRow("editor waits") << t << true;
        t = base;
        t.editor = editor(u"idle"_qs);
        QTest::newRow("editor idle leaves it") << t << false;
        t = base;
        // Acknowledging changes the key.
        t.acknowledging = true;
        QTest::newRow("acknowledging") << t << true;
    }
    void tailKeyChanges()
    {
        QFETCH(TailKeyInputs, changed);
        QFETCH(bool, differs);
        // Only whether the two keys are equal matters, not their values.
        QCOMPARE(tailKey(changed) != tailKey(baseTail()), differs);
    }

    void uncertainJobReconciled()
    {
        // Marking the job uncertain changes its key. Setting reconciledAt then changes it again,
        // back to the key of the plain running job.
        TailKeyInputs t = baseTail();
        t.latestJob->status = u"uncertain"_qs;
        const quint64 before = tailKey(t);
        t.latestJob->reconciledAt = u"2026-12-14T05:00:00Z"_qs;
        QVERIFY(tailKey(t) != before);
        // Once settled the key is that of any job of the same id and approvals.
        QCOMPARE(tailKey(t), tailKey(baseTail()));
    }

    void roundToggles()
    {
        // With true the round id becomes the focus and the collapsed set is left alone. With false
        // the id is toggled in the collapsed set, added and then removed, and the focus stays
        // empty.
        std::optional<QString> focus;
        QSet<QString> collapsed{u"x"_qs};
        toggleRound(true, u"r1"_qs, focus, collapsed);
        QCOMPARE(focus, std::optional<QString>(u"r1"_qs));
        QCOMPARE(collapsed, QSet<QString>{u"x"_qs});
        focus.reset();
        toggleRound(false, u"r1"_qs, focus, collapsed);
        QCOMPARE(collapsed, (QSet<QString>{u"x"_qs, u"r1"_qs}));
        toggleRound(false, u"r1"_qs, focus, collapsed);
        QCOMPARE(collapsed, QSet<QString>{u"x"_qs});
        QCOMPARE(focus, std::nullopt);
    }

    void newestModel()
    {
        // editorModel takes the model of the latest turn that has one. No model set gives nullopt,
        // then turn 1's sonnet, and then turn 3's opus replaces it.
        Transcript t = transcript(u"t"_qs, 4);
        QCOMPARE(editorModel(t), std::nullopt);
        t.turns[1].model = u"sonnet"_qs;
        QCOMPARE(editorModel(t), std::optional<QString>(u"sonnet"_qs));
        t.turns[3].model = u"opus"_qs;
        QCOMPARE(editorModel(t), std::optional<QString>(u"opus"_qs));
        QCOMPARE(editorModel(std::nullopt), std::nullopt);
    }

private:
    // One pending message r1 in phase sending, and a running job j1 with one pending approval a.
    // Acknowledging, plan and editor stay at their defaults.
    static TailKeyInputs baseTail()
    {
        TailKeyInputs t;
        t.pending = {{u"r1"_qs, u"sending"_qs}};
        t.latestJob = job(u"j1"_qs, u"running"_qs, QList<JobApproval>{approval(u"a"_qs, u"pending"_qs)});
        return t;
    }
};

} // namespace testconversationscreenrules

// Runs with a core application only, without a GUI.
QTEST_GUILESS_MAIN(testconversationscreenrules::TestConversationScreenRules)
#include "TestConversationScreenRules.moc"
