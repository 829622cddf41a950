/*
 * Checks bottombar's pure rules for a conversation's bottom bar: which content it shows (composer,
 * reopen offer, archive notice or desktop notice) with that content's notice text, the placeholder
 * cascade, the running, stopping, steerable and asksBlock flags, round menu titles and labels, and
 * the text scale steps. The helpers build a Conversation, Job, JobApproval or EditorSession with
 * only the fields these rules read. init builds a fresh Chinese-language environment before each
 * test and each data row, and cleanup drops it, so expected texts are Chinese.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationBottomBarRules.h"

#include <QTest>

namespace testbottombarrules {

using namespace bottombar;

namespace {
// With every argument left unset this is a plain conversation; a given resumable flag is wrapped
// in DesktopResumable with its second field empty.
Conversation session(std::optional<bool> desktopSession = std::nullopt,
                     std::optional<bool> resumable = std::nullopt,
                     std::optional<QString> recoverUntil = std::nullopt)
{
    Conversation c;
    c.id = u"s1"_qs;
    c.accountId = u"a1"_qs;
    c.desktopSession = desktopSession;
    if (resumable)
        c.resumable = DesktopResumable{*resumable, std::nullopt};
    c.recoverUntil = std::move(recoverUntil);
    return c;
}

// The fixed id "j1" is what stopping matches against in composerFlags.
Job job(const QString &status, std::optional<bool> steerable = std::nullopt,
        std::optional<QList<JobApproval>> approvals = std::nullopt)
{
    Job j;
    j.id = u"j1"_qs;
    j.accountId = u"a1"_qs;
    j.status = status;
    j.steerable = steerable;
    j.approvals = std::move(approvals);
    return j;
}

JobApproval approval(const QString &status)
{
    JobApproval a;
    a.id = u"ap"_qs;
    a.status = status;
    return a;
}

EditorSession editor(const QString &status)
{
    EditorSession e;
    e.status = status;
    return e;
}
} // namespace

class TestBottomBarRules : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void content_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<Conversation>("conversation");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("text");
        // This recoverUntil value is ignored for a resumable archived desktop session but turns
        // the archive notice into the recently-deleted text when desktopSession is unset.
        const QString deleted = u"2027-01-01T00:00:00Z"_qs;
        // Archived, a desktop session and resumable: the bar offers to reopen.
        QTest::newRow("archived desktop resumable, whatever recoverUntil holds")
            << true << session(true, true, deleted) << true << false << int(Content::reopen)
            << u"此会话已由桌面版归档，可从 Razedu 继续接力"_qs;
        // Archived desktop sessions that are not resumable, or carry no resumable value, fall back
        // to the archive notice.
        QTest::newRow("archived desktop not resumable")
            << true << session(true, false) << true << false << int(Content::archiveNotice)
            << u"已归档 · 恢复后可继续对话"_qs;
        QTest::newRow("archived desktop without resumable")
            << true << session(true) << true << false << int(Content::archiveNotice)
            << u"已归档 · 恢复后可继续对话"_qs;
        // Resumable alone is not enough: with desktopSession false and desktop false the archive
        // notice shows.
        QTest::newRow("resumable but not a desktop session")
            << true << session(false, true) << false << false << int(Content::archiveNotice)
            << u"已归档 · 恢复后可继续对话"_qs;
        QTest::newRow("recently deleted")
            << true << session(std::nullopt, std::nullopt, deleted) << false << false
            << int(Content::archiveNotice) << u"最近删除 · 恢复后可继续对话"_qs;
        // Not archived and not desktop: the composer shows and noticeText is empty.
        QTest::newRow("plain conversation")
            << false << session() << false << false << int(Content::composer) << QString();
        QTest::newRow("live desktop")
            << false << session(true) << true << true << int(Content::composer) << QString();
        // Desktop without a live editor shows the desktop notice; its wording differs between
        // desktopSession true and unset.
        QTest::newRow("desktop session without live editor")
            << false << session(true) << true << false << int(Content::desktopNotice)
            << u"在主机的 Claude 桌面版打开此会话即可继续"_qs;
        QTest::newRow("desktop read only without live editor")
            << false << session() << true << false << int(Content::desktopNotice)
            << u"请在 Claude 桌面版中继续此对话"_qs;
    }
    void content()
    {
        QFETCH(bool, archived);
        QFETCH(Conversation, conversation);
        QFETCH(bool, desktop);
        QFETCH(bool, live);
        QFETCH(int, expected);
        QFETCH(QString, text);
        // The notice text comes from the content chosen here plus the conversation, so both are
        // checked per row.
        const Content c = bottombar::content(archived, conversation, desktop, live);
        QCOMPARE(int(c), expected);
        QCOMPARE(noticeText(c, conversation), text);
    }

    // The first rule that applies gives the composer's placeholder.
    void placeholderCascade_data()
    {
        QTest::addColumn<PlaceholderInputs>("inputs");
        QTest::addColumn<QString>("text");
        // Only agentName is set; the plan and steerable texts insert it into the placeholder.
        PlaceholderInputs base;
        base.agentName = u"Claude"_qs;
        PlaceholderInputs p = base;
        QTest::newRow("nothing: ask mode is empty") << p << QString();
        p.permissionMode = PermissionMode::plan;
        QTest::newRow("plan mode names the agent") << p << u"仅规划 · 给 Claude 发消息…"_qs;
        p = base;
        // This row sets every input a later rule reads; each following row clears or changes one,
        // walking the order: syncing, approvals, queue texts, editor status.
        p.disconnected = true;
        p.latestJob = job(u"running"_qs, true, QList<JobApproval>{approval(u"pending"_qs)});
        p.sendsIntoRun = true;
        p.editor = editor(u"idle"_qs);
        QTest::newRow("syncing wins over everything") << p << u"任务同步中…"_qs;
        p.disconnected = false;
        QTest::newRow("a pending approval wins over the queue texts") << p << u"请先处理上方的确认"_qs;
        p.latestJob->approvals = QList<JobApproval>{approval(u"answering"_qs)};
        QTest::newRow("an approval being answered") << p << u"请先处理上方的确认"_qs;
        // An allowed approval no longer blocks, so the queue texts take over.
        p.latestJob->approvals = QList<JobApproval>{approval(u"allowed"_qs)};
        QTest::newRow("steerable, wait") << p << u"排队，这一轮结束后发送；Alt+回车插话给 Claude"_qs;
        p.runningSend = RunningSend::interject;
        QTest::newRow("steerable, interject") << p << u"插话给 Claude，Alt+回车排队到这一轮之后"_qs;
        // Once the job is not steerable, interject mode gets the plain queue text with no
        // Alt+Enter hint.
        p.latestJob->steerable = false;
        QTest::newRow("not steerable, interject") << p << u"排队，这一轮结束后发送"_qs;
        p.runningSend = RunningSend::wait;
        p.latestJob->steerable.reset();
        QTest::newRow("steerable missing, wait") << p << u"排队，这一轮结束后发送"_qs;
        // With no job but sendsIntoRun still true the plain queue text remains.
        p.latestJob.reset();
        QTest::newRow("into a run without a job") << p << u"排队，这一轮结束后发送"_qs;
        // Without sending into a run the editor's status decides: busy and working share one text,
        // idle and waiting each have their own.
        p.sendsIntoRun = false;
        QTest::newRow("editor idle") << p << u"等待输入"_qs;
        p.editor = editor(u"busy"_qs);
        QTest::newRow("editor busy") << p << u"执行中"_qs;
        p.editor = editor(u"working"_qs);
        QTest::newRow("editor working") << p << u"执行中"_qs;
        p.editor = editor(u"waiting"_qs);
        QTest::newRow("editor waiting") << p << u"等待处理"_qs;
        // An unknown editor status still gives the connected text, even over plan mode, so the
        // editor rule comes before the permission mode.
        p.editor = editor(u"other"_qs);
        p.permissionMode = PermissionMode::plan;
        QTest::newRow("editor other status wins over plan") << p << u"已连接"_qs;
    }
    void placeholderCascade()
    {
        QFETCH(PlaceholderInputs, inputs);
        QFETCH(QString, text);
        QCOMPARE(placeholder(inputs), text);
    }

    // running needs a running job and no editor session; stopping needs a job whose id equals the
    // given one; steerable needs a job; asksBlock holds only with no editor and false.
    void composerFlags()
    {
        const std::optional<Job> runs = job(u"running"_qs, true);
        const std::optional<Job> ended = job(u"exited"_qs);
        QVERIFY(running(std::nullopt, runs));
        QVERIFY(!running(editor(u"busy"_qs), runs)); // an editor session runs its own rounds
        QVERIFY(!running(std::nullopt, ended));
        QVERIFY(!running(std::nullopt, std::nullopt));
        QVERIFY(stopping(u"j1"_qs, runs));
        QVERIFY(!stopping(u"j0"_qs, runs));
        QVERIFY(!stopping(std::nullopt, runs));
        QVERIFY(!stopping(u"j1"_qs, std::nullopt));
        QVERIFY(steerable(runs));
        QVERIFY(!steerable(ended));
        QVERIFY(!steerable(std::nullopt));
        QVERIFY(asksBlock(std::nullopt, false));
        QVERIFY(!asksBlock(editor(u"idle"_qs), false));
        QVERIFY(!asksBlock(std::nullopt, true));
    }

    void roundsMenu()
    {
        const QString long100 = QString(100, u'长');
        // 100 characters are cut to 70 after the "3. " prefix; a short title stays whole.
        QCOMPARE(roundItemTitle(3, long100), u"3. "_qs + QString(70, u'长'));
        QCOMPARE(roundItemTitle(1, u"短"_qs), u"1. 短"_qs);
        // A cut never splits an emoji.
        const QString emoji = QString(69, u'a') + u"😀😀"_qs;
        // Counting an emoji as one character, 69 letters plus the first emoji make 70, so only the
        // second emoji is dropped.
        QCOMPARE(roundItemTitle(1, emoji), u"1. "_qs + QString(69, u'a') + u"😀"_qs);
        QCOMPARE(roundsAccessibilityLabel(0), u"对话轮次 · 0"_qs);
        QCOMPARE(roundsAccessibilityLabel(12), u"对话轮次 · 12"_qs);
    }

    // From unset or 0.0 the larger step gives 1.1, as from 1.0; smaller from unset gives 0.9, then
    // 0.85, and 0.85 stays at 0.85.
    void textScaleSteps()
    {
        QCOMPARE(largerScale(std::nullopt), 1.1);
        QCOMPARE(largerScale(0.0), 1.1);
        std::optional<double> scale;
        // Twelve larger steps from unset end at 1.7.
        for (int i = 0; i < 12; ++i)
            scale = largerScale(scale);
        QCOMPARE(*scale, 1.7);
        QCOMPARE(smallerScale(std::nullopt), 0.9);
        QCOMPARE(smallerScale(0.9), 0.85);
        QCOMPARE(smallerScale(0.85), 0.85);
        QVERIFY(qFuzzyCompare(largerScale(1.0), 1.1));
    }
};

} // namespace testbottombarrules

// The rules build no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(testbottombarrules::TestBottomBarRules)
#include "TestBottomBarRules.moc"
