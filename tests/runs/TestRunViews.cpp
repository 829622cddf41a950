/*
 * Builds each run view (progress label, failure cards, outcome row, acceptance card and diff,
 * approval patch preview, inspector and output rows) inside the kit fixture and checks its texts,
 * enabled states and callbacks. Widgets are found by object name. The interface language is set to
 * Chinese once, so every expected string is Chinese. The fixture's clock, theme, defaults and
 * haptic log are shared by all tests, so tests advance the clock instead of sleeping, and leave
 * the theme light when they finish. Most tests also save light and dark screenshots under
 * renders/runs.
 */
#include "../ui-kit/KitFixture.h"
#include "RunTranscripts.h"
#include "model/ReadingResource.h"
#include "runs/AcceptanceViews.h"
#include "runs/ApprovalPatchView.h"
#include "runs/RunInspector.h"
#include "runs/RunProgressLabel.h"
#include "runs/RunStatusViews.h"
#include "runs/core/AcceptanceRules.h"
#include "runs/core/InspectorRules.h"
#include "runs/core/PatchPreview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace testrunviews {

namespace {
// A fixed instant parsed as UTC from ISO text. progressLine declares its own local kStart from the
// fixture clock, which hides this one inside that method.
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);

// A minimal conversation whose working directory and project key are the same path.
Conversation session()
{
    Conversation c;
    c.id = QStringLiteral("s1");
    c.accountId = QStringLiteral("demo");
    c.cwd = QStringLiteral("/work/proj");
    c.projectKey = QStringLiteral("/work/proj");
    return c;
}

// A saved host at the given address, defaulting to loopback. outputRowActions passes a LAN address
// to get a host on another machine, and the diff test passes loopback port 9, where its fetch is
// expected to fail.
SavedHost host(const QString &address = QStringLiteral("http://127.0.0.1:43117"))
{
    SavedHost h;
    h.pairing = Pairing{QUrl(address), QStringLiteral("t"), std::nullopt};
    h.alias = QStringLiteral("Studio");
    return h;
}

// Mixes evidence so that most card sections draw: a confirmed modified file with line counts, an
// unconfirmed moved file with no counts, one commit, an open pull request, a passing command and
// one exiting with 2, a deliverable and two missing codes. The pull request triple has the same
// shape that checksText formats as ✓, ✗ and ….
AcceptanceCard sampleCard()
{
    AcceptanceCard card;
    card.verdict = QStringLiteral("partial");
    card.outcome = QStringLiteral("done");
    card.plan = AcceptanceCard::Plan{2, 3, {QStringLiteral("Fix the lint warning")}};
    AcceptanceCard::File changed;
    changed.path = QStringLiteral("src/parser.cpp");
    changed.kind = QStringLiteral("modified");
    changed.confirmed = true;
    changed.added = 12;
    changed.removed = 3;
    AcceptanceCard::File moved;
    moved.path = QStringLiteral("docs/guide.md");
    moved.kind = QStringLiteral("moved");
    moved.confirmed = false;
    moved.from = QStringLiteral("docs/old-guide.md");
    card.changes.files = {changed, moved};
    card.changes.shared = QStringList{QStringLiteral("other_runs")};
    card.git =
        AcceptanceCard::Git{QStringLiteral("main"),
                            {{QStringLiteral("9f8e7d6c5b"), QStringLiteral("Parse nested lists"), QString()}},
                            1,
                            std::nullopt};
    card.pr = AcceptanceCard::Pull{
        42, QStringLiteral("open"), QStringLiteral("https://github.com/o/r/pull/42"), {3, 1, 0}};
    card.commands = {{QStringLiteral("make test"), 0}, {QStringLiteral("make lint"), 2}};
    card.deliverables = {
        {QStringLiteral("out/summary.pdf"), QStringLiteral("document"), QStringLiteral("agent"), 48213}};
    card.missing = {QStringLiteral("no_commit"), QStringLiteral("tests_failed")};
    return card;
}

// Produces exactly `lines` lines: a hunk header, then body lines cycling +, context and - by i %
// 3, with no trailing newline. Example: diffOf(10) gives the header plus 9 body lines, and with an
// added '\n' it splits into 11 entries.
QString diffOf(int lines)
{
    QStringList out{QStringLiteral("@@ -1,%1 +1,%1 @@").arg(lines)};
    for (int i = 1; i < lines; ++i)
        out << (i % 3 == 0   ? QStringLiteral("-old line %1").arg(i)
                : i % 3 == 1 ? QStringLiteral("+new line %1").arg(i)
                             : QStringLiteral(" same %1").arg(i));
    return out.join(u'\n');
}

// findChild searches recursively and returns nullptr when no child has that name, so tests use it
// to assert both presence and absence.
template <class T> T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}
} // namespace

class TestRunViews final : public QObject
{
    Q_OBJECT
    KitFixture m_kit;
    // Passed to every RunInspector and cleared before each test function, so no inspection state
    // carries over between tests.
    InspectionMemo m_memo;

    // Draws the view once in light and once in dark theme inside a temporary frame filled with the
    // paper colour. The grab is saved as <name>-light.png and <name>-dark.png. The view is
    // borrowed and handed back to its previous parent each time.
    void render(QWidget *view, const QString &name, int width, int height = 0)
    {
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/runs");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            m_kit.theme.setDark(dark);
            QWidget frame;
            frame.setAutoFillBackground(true);
            QPalette palette = frame.palette();
            palette.setColor(QPalette::Window, m_kit.look.color(&Ink::paper));
            frame.setPalette(palette);
            auto *layout = new QVBoxLayout(&frame);
            layout->setContentsMargins(16, 16, 16, 16);
            QWidget *parent = view->parentWidget();
            layout->addWidget(view);
            // The width is fixed first. The height is then either the one passed in, or the
            // frame's size hint with a 60-pixel floor.
            frame.resize(width, 10);
            frame.resize(width, height > 0 ? height : std::max(frame.sizeHint().height(), 60));
            frame.show();
            // Lets the show and layout events run before the frame is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(frame.grab().save(QDir(folder).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")))));
            // The frame is a local that deletes its children when it is destroyed. Without this
            // step it would delete the caller's view, which is often a stack object.
            layout->removeWidget(view);
            view->setParent(parent);
        }
        // Later tests and renders expect the light theme.
        m_kit.theme.setDark(false);
    }

private slots:
    // Every expected text in this file is the Chinese wording.
    void initTestCase() { m_kit.env.localization().setLanguage(Language::chinese); }
    void init() { m_memo.clear(); }

    void progressLine()
    {
        // Starts from the fixture clock, so that advancing the clock by 14 seconds makes the
        // elapsed time read 0:14, counted from started.
        const QDateTime kStart = m_kit.clock.now();
        RunProgress progress;
        progress.started = kStart;
        progress.lastOutput = kStart;
        progress.confirmed = kStart.addSecs(10);
        progress.step = QStringLiteral("正在运行命令…");
        m_kit.clock.advance(14);
        RunProgressLabel label(progress, QStringLiteral("Codex"));
        QCOMPARE(child<QLabel>(&label, QStringLiteral("runProgressTitle"))->text(), progress.step);
        QCOMPARE(child<QLabel>(&label, QStringLiteral("runProgressClock"))->text(), QStringLiteral("0:14"));
        QVERIFY(child<QLabel>(&label, QStringLiteral("runProgressNote")));
        QVERIFY(child<QLabel>(&label, QStringLiteral("runProgressAgent")));
        render(&label, QStringLiteral("progress-working"), 460);

        // A text delta later than the last output makes the phase streaming, as the following
        // check asserts.
        RunProgress streaming = progress;
        streaming.textDelta = kStart.addSecs(13);
        label.setProgress(streaming);
        QCOMPARE(label.shownDisplay().phase, RunProgress::Phase::streaming);
        render(&label, QStringLiteral("progress-streaming"), 460);
        RunProgress waiting = progress;
        waiting.waitingForUser = true;
        waiting.step = QStringLiteral("等你审批");
        label.setProgress(waiting);
        render(&label, QStringLiteral("progress-waiting"), 460);
        // A disconnected run is shown with the offline flag set, whatever its step.
        RunProgress offline = progress;
        offline.disconnected = true;
        label.setProgress(offline);
        QVERIFY(label.shownDisplay().offline);
        render(&label, QStringLiteral("progress-offline"), 460);
        RunProgress stopping = progress;
        stopping.stopping = true;
        label.setProgress(stopping);
        render(&label, QStringLiteral("progress-stopping"), 460);

        // A click switches to the remembered minimal form: no agent, a working step reads "等待中…".
        label.setProgress(progress);
        // The minimal form is stored in defaults under kMinimalKey and emits a single action
        // haptic. The Space key below switches it back.
        QTest::mouseClick(&label, Qt::LeftButton);
        QVERIFY(label.minimal());
        QCOMPARE(m_kit.env.defaults().boolean(runprogresslabel::kMinimalKey), true);
        QVERIFY(!child<QLabel>(&label, QStringLiteral("runProgressAgent")));
        QCOMPARE(child<QLabel>(&label, QStringLiteral("runProgressTitle"))->text(),
                 QStringLiteral("等待中…"));
        QCOMPARE(m_kit.hapticKinds(), QList<HapticKind>{HapticKind::action});
        render(&label, QStringLiteral("progress-minimal"), 460);
        QTest::keyClick(&label, Qt::Key_Space);
        QVERIFY(!label.minimal());
    }

    // The offsets in these rows are 0.45 of the sideways distance (50 → 22.5, 15 → 6.75), clamped
    // to 36 on the right and -28 on the left. A mostly vertical drag moves nothing but still
    // toggles, while 15 sideways moves and springs back.
    void dragMaths_data()
    {
        QTest::addColumn<QPointF>("translation");
        QTest::addColumn<double>("offset"); // -1000: the line stays
        QTest::addColumn<bool>("toggles");
        QTest::newRow("50 sideways") << QPointF(50, 0) << 22.5 << true;
        QTest::newRow("15 sideways springs back") << QPointF(15, 0) << 6.75 << false;
        QTest::newRow("clamped right") << QPointF(200, 0) << 36.0 << true;
        QTest::newRow("clamped left") << QPointF(-200, 0) << -28.0 << true;
        QTest::newRow("mostly down still toggles") << QPointF(20, 30) << -1000.0 << true;
    }

    // Also checks the pure styling helpers. An offline display neither spins nor uses the normal
    // colours: its mark is warning and its title is muted. With the flag set, a working display
    // neither shimmers nor spins, and a streaming title keeps its own text.
    void dragMaths()
    {
        QFETCH(QPointF, translation);
        QFETCH(double, offset);
        const auto moved = runprogresslabel::dragOffset(translation);
        QCOMPARE(moved.value_or(-1000.0), offset);
        QTEST(runprogresslabel::togglesOnRelease(translation), "toggles");
        // The last field is the offline flag that shownDisplay reports in progressLine.
        RunProgress::Display offline{RunProgress::Phase::waiting, QStringLiteral("x"), std::nullopt,
                                     std::nullopt, true};
        QVERIFY(!runprogresslabel::spins(offline, false));
        QVERIFY(runprogresslabel::markColor(offline) == &Ink::warning);
        QVERIFY(runprogresslabel::titleColor(offline) == &Ink::muted);
        RunProgress::Display working{RunProgress::Phase::working, QStringLiteral("x"), std::nullopt,
                                     std::nullopt, false};
        QVERIFY(!runprogresslabel::shimmers(working, true) && !runprogresslabel::spins(working, true));
        RunProgress::Display streaming{RunProgress::Phase::streaming, QStringLiteral("回复中…"), std::nullopt,
                                       std::nullopt, false};
        QCOMPARE(runprogresslabel::title(streaming, true), QStringLiteral("回复中…"));
    }

    // Each failure code gets its own card and render. Retry is enabled for every code except
    // auth_required. Only the handoff button is clicked, so the counts end at 3 handoffs and no
    // retries.
    void failureCards()
    {
        int retried = 0;
        int handed = 0;
        const struct
        {
            const char *code;
            const char *name;
        } codes[] = {{"quota", "quota"}, {"auth_required", "auth"}, {"network", "network"}};
        for (const auto &entry : codes) {
            RunFailureCard card(
                RunFailure(QString::fromLatin1(entry.code), std::nullopt, QStringLiteral("Codex")),
                QStringLiteral("2 分 5 秒"), QString::fromLatin1(entry.code) != u"auth_required",
                [&] { ++retried; }, [&] { ++handed; }, [] {});
            render(&card, QStringLiteral("failure-") + QString::fromLatin1(entry.name), 520);
            auto *retry = child<QAbstractButton>(&card, QStringLiteral("runFailureRetry"));
            auto *handoff = child<QAbstractButton>(&card, QStringLiteral("runFailureHandoff"));
            QVERIFY(retry && handoff);
            QCOMPARE(retry->isEnabled(), QString::fromLatin1(entry.code) != u"auth_required");
            QVERIFY(handoff->isEnabled());
            QTest::mouseClick(handoff, Qt::LeftButton);
        }
        QCOMPARE(handed, 3);
        QCOMPARE(retried, 0);
    }

    // A 400-line log from an exited job gives a title of the finished wording plus the duration.
    // The log button toggles the log and relabels itself, and dismiss runs the callback.
    void outcomeRow()
    {
        Job job;
        job.status = QStringLiteral("exited");
        for (int i = 0; i < 400; ++i)
            job.log += QStringLiteral("line %1: compiled module %1\n").arg(i);
        bool dismissed = false;
        RunOutcomeRow row(job, QStringLiteral("42 秒"), [&] { dismissed = true; });
        QCOMPARE(child<QLabel>(&row, QStringLiteral("runOutcomeTitle"))->text(),
                 QStringLiteral("已完成 · 42 秒"));
        QTest::mouseClick(child<QAbstractButton>(&row, QStringLiteral("runOutcomeLog")), Qt::LeftButton);
        QVERIFY(row.logShown());
        QCOMPARE(child<QAbstractButton>(&row, QStringLiteral("runOutcomeLog"))->text(),
                 QStringLiteral("收起日志"));
        render(&row, QStringLiteral("outcome-log-open"), 520);
        QTest::mouseClick(child<QAbstractButton>(&row, QStringLiteral("runOutcomeDismiss")), Qt::LeftButton);
        QVERIFY(dismissed);
        Job quiet;
        quiet.status = QStringLiteral("stopped");
        // With an empty log, no duration and no dismiss callback, neither the log button nor the
        // dismiss button is created.
        RunOutcomeRow bare(quiet, std::nullopt);
        QVERIFY(!child<QAbstractButton>(&bare, QStringLiteral("runOutcomeLog")));
        QVERIFY(!child<QAbstractButton>(&bare, QStringLiteral("runOutcomeDismiss")));
    }

    void acceptanceCardAndDiff()
    {
        QStringList opened;
        AcceptanceCardView view(host(), nullptr, session(), std::nullopt,
                                [&](const QString &path) { opened << path; });
        int dismissed = 0;
        // The dismiss count is checked after the deliverable click. Opening a deliverable both
        // passes its path to the callback and asks once to dismiss the card.
        connect(&view, &AcceptanceCardView::dismissRequested, this, [&] { ++dismissed; });
        view.setCard(sampleCard(), std::nullopt);
        // A partial verdict with a changed file maps to the changed-files wording, as in the rule
        // table of TestAcceptanceRules.
        QCOMPARE(child<QLabel>(&view, QStringLiteral("acceptanceVerdict"))->text(),
                 QStringLiteral("改了文件，还没有完整的检查结果"));
        QVERIFY(child<QWidget>(&view, QStringLiteral("acceptanceFile-parser.cpp")));
        // The unconfirmed moved file with no line counts has no row under this name.
        QVERIFY(!child<QWidget>(&view, QStringLiteral("acceptanceFile-guide.md")));
        QVERIFY(child<QWidget>(&view, QStringLiteral("acceptancePullLink")));
        // The failing command's label is found as command-make lint2.
        QCOMPARE(child<QLabel>(&view, QStringLiteral("command-make lint2"))->text(),
                 QStringLiteral("没通过"));
        view.resize(560, 1100);
        render(&view, QStringLiteral("acceptance-card"), 560, 1180);
        QTest::mouseClick(child<QAbstractButton>(&view, QStringLiteral("deliverable-summary.pdf")),
                          Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("out/summary.pdf")});
        QCOMPARE(dismissed, 1);

        // A pull request address that is not a web page gets no link.
        AcceptanceCard unsafe = sampleCard();
        // A non-web scheme makes pullLink return nothing, so the link widget disappears on the
        // next setCard.
        unsafe.pr->url = QStringLiteral("file:///etc/passwd");
        view.setCard(unsafe, std::nullopt);
        QVERIFY(!child<QWidget>(&view, QStringLiteral("acceptancePullLink")));
        // With no card the error line shows; with a card a stored error stays unseen.
        view.setCard(std::nullopt, QStringLiteral("数据正在同步，请稍候再试"));
        // An error with no card removes the verdict line.
        QVERIFY(child<QWidget>(&view, QStringLiteral("acceptanceVerdict")) == nullptr);

        AcceptanceCard::File file = sampleCard().changes.files.first();
        // Port 9 on loopback is where the load below is expected to fail.
        AcceptanceDiffView diffView(host(QStringLiteral("http://127.0.0.1:9")), nullptr, session(), std::nullopt,
                                    file);
        // Drawn with a diff in hand (the fetch itself is covered against the stand-in host).
        MarkedLines lines(acceptancediff::lines(diffOf(10) + u'\n'), true);
        QCOMPARE(lines.lineCount(), 11);
        QCOMPARE(child<QLabel>(&lines, QStringLiteral("markedLine-10"))->text(), QStringLiteral(" "));
        // Heap-allocated with the row and lines as children. render gives the page back to its
        // null parent, so the delete below frees everything.
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new AcceptanceFileRow(file, page));
        layout->addWidget(new MarkedLines(acceptancediff::lines(diffOf(14)), true, page));
        render(page, QStringLiteral("acceptance-diff"), 560);
        delete page;
        // A fresh page whose fetch fails shows the error line.
        QSignalSpy loaded(&diffView, &AcceptanceDiffView::loaded);
        diffView.load();
        // Retries of the refused connection wait on the test's clock, which moves here.
        QTRY_VERIFY_WITH_TIMEOUT((m_kit.clock.advance(5), !loaded.isEmpty()), 30000);
        QVERIFY(diffView.error());
        QVERIFY(!diffView.diff());
    }

    // The patch declares 5 files but lists 3, and grants a write root, and each of these
    // conditions adds a gap line. A 30-line diff is shown collapsed at 12 lines, with a toggle
    // offering the remaining 18 (30 − 12).
    void patchPreview()
    {
        JobApproval::Patch patch;
        patch.total = 5;
        JobApproval::Patch::File longFile;
        longFile.path = QStringLiteral("src/parser.cpp");
        longFile.kind = QStringLiteral("update");
        longFile.diff = diffOf(30);
        longFile.added = 10;
        longFile.removed = 0;
        JobApproval::Patch::File moved;
        moved.path = QStringLiteral("docs/old.md");
        moved.kind = QStringLiteral("delete");
        moved.movedTo = QStringLiteral("docs/new.md");
        JobApproval::Patch::File binary;
        binary.path = QStringLiteral("assets/logo.png");
        binary.kind = QStringLiteral("add");
        binary.binary = true;
        patch.files = {longFile, moved, binary};
        patch.grantRoot = QStringLiteral("/work/proj/src");
        ApprovalPatchView view(patch);
        const QStringList gaps = approvalpatch::gaps(patch);
        QCOMPARE(gaps, (QStringList{QStringLiteral("这里没有显示全部改动，允许以后会一起生效。"),
                                    QStringLiteral("共 5 个文件，只列出 3 个"),
                                    QStringLiteral("还会允许这条会话之后写入：/work/proj/src")}));
        // Index 1 is the delete with movedTo set. Its badge reads as a rename and uses the danger
        // colour.
        QCOMPARE(child<QLabel>(&view, QStringLiteral("approvalPatchBadge-1"))->text(),
                 QStringLiteral("改名"));
        QVERIFY(approvalpatch::badge(moved).color == InkRole::danger);
        QCOMPARE(child<MarkedLines>(&view, QStringLiteral("approvalPatchLines-0"))->lineCount(), 12);
        render(&view, QStringLiteral("patch-preview"), 560);
        auto *toggle = child<QAbstractButton>(&view, QStringLiteral("approvalPatchToggle-0"));
        QCOMPARE(toggle->text(), QStringLiteral("再显示 18 行"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(child<MarkedLines>(&view, QStringLiteral("approvalPatchLines-0"))->lineCount(), 30);
        // Expanded to 30 lines, the diff is not wrapped in a scroll area, unlike the 100-line case
        // in patchRules.
        QVERIFY(!child<QScrollArea>(&view, QStringLiteral("approvalPatchScroll-0")));
        QCOMPARE(child<QAbstractButton>(&view, QStringLiteral("approvalPatchToggle-0"))->text(),
                 QStringLiteral("收起"));
        QCOMPARE(m_kit.hapticKinds().last(), HapticKind::action);
    }

    // Exercises the rule helpers without a view. A missing patch description leads the gaps, and a
    // zero hidden count still yields a note. In counts, a zero removed becomes nullopt while 5
    // added stays.
    void patchRules()
    {
        JobApproval::Patch patch;
        patch.missing = true;
        patch.total = 10;
        patch.grantRoot = QStringLiteral("/x");
        // Missing, a total of 10 with no files, and a grant root together give two gap lines.
        QCOMPARE(approvalpatch::gaps(patch).size(), 2);
        QVERIFY(approvalpatch::gaps(patch).first().startsWith(QStringLiteral("Codex 没有说明要改什么")));
        patch.missing.reset();
        patch.grantRoot.reset();
        JobApproval::Patch::File f;
        f.path = QStringLiteral("a");
        f.kind = QStringLiteral("update");
        patch.files = {f, f, f};
        // With the missing flag and grant root cleared, only the count gap is left: 10 declared
        // against 3 listed.
        QCOMPARE(approvalpatch::gaps(patch), QStringList{QStringLiteral("共 10 个文件，只列出 3 个")});
        f.diff = diffOf(100);
        // With the flag set, all 100 lines of the diff are returned.
        QCOMPARE(approvalpatch::shownLines(f, true).size(), 100);
        QVERIFY(!approvalpatch::toggleTitle(JobApproval::Patch::File{}, false));
        f.unparsed = true;
        f.hidden = 0;
        QCOMPARE(approvalpatch::fileNotes(f), (QStringList{QStringLiteral("这段改动没法按行核对，下面是原文"),
                                                           QStringLiteral("还有 0 行没有显示")}));
        f.added = 5;
        f.removed = 0;
        QCOMPARE(approvalpatch::counts(f),
                 (std::pair<std::optional<qint64>, std::optional<qint64>>{5, std::nullopt}));
        // Expanding a 100-line diff wraps its lines in a scroll area.
        ApprovalPatchView expanded(JobApproval::Patch{{f}, 1, std::nullopt, std::nullopt, std::nullopt});
        expanded.toggle(0);
        QVERIFY(child<QScrollArea>(&expanded, QStringLiteral("approvalPatchScroll-0")));
    }

    void inspectorPanes()
    {
        {
            // With no transcript, editor session or job, only the reading status shows, with no
            // error pane and no call count.
            RunInspector empty(m_memo, session(), host(), nullptr, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, {});
            QCOMPARE(child<QLabel>(&empty, QStringLiteral("runInspectorStatus"))->text(),
                     QStringLiteral("正在读取会话"));
            QVERIFY(!child<QWidget>(&empty, QStringLiteral("pane-error")));
            QVERIFY(!child<QWidget>(&empty, QStringLiteral("paneCount-calls")));
        }
        Job failed;
        failed.status = QStringLiteral("error");
        failed.error = QStringLiteral("The agent stopped: rate limited");
        failed.log = QStringLiteral("step 1\nstep 2\nerror: rate limited\n");
        EditorSession editor{QStringLiteral("idle"), std::nullopt, QStringLiteral("session_abc123"),
                             std::nullopt};
        RunInspector inspector(m_memo, session(), host(), nullptr, busyTranscript(), editor, failed, std::nullopt,
                               {});
        inspector.resize(380, 800);
        // The spy is set before the panes expand, because expanding them is what starts the link
        // gathering that the wait below depends on.
        QSignalSpy gathered(&inspector, &RunInspector::linksGathered);
        for (const QString &pane :
             {QStringLiteral("error"), QStringLiteral("environment"), QStringLiteral("context"),
              QStringLiteral("progress"), QStringLiteral("outputs"), QStringLiteral("background"),
              QStringLiteral("agents"), QStringLiteral("files"), QStringLiteral("calls"),
              QStringLiteral("integrations")})
            inspector.setExpanded(pane, true);
        QVERIFY(gathered.wait(10000));
        // The report is already an output; the other two links are new.
        QCOMPARE(inspector.replyLinks().size(), 2);
        QVERIFY(child<QWidget>(&inspector, QStringLiteral("pane-error")));
        QVERIFY(child<QWidget>(&inspector, QStringLiteral("runInspectorRemote")));
        QVERIFY(child<QLabel>(&inspector, QStringLiteral("deletedFile")));
        // The busy transcript yields four call previews. Its branch appears in runInspectorBranch.
        QCOMPARE(inspector.findChildren<QLabel *>(QStringLiteral("callPreview")).size(), 4);
        QCOMPARE(child<QLabel>(&inspector, QStringLiteral("runInspectorBranch"))->text(),
                 QStringLiteral("feature/runs"));
        // Previews are asked of the owner.
        QSignalSpy previews(&inspector, &RunInspector::previewRequested);
        // Clicking an output does not open it. It emits previewRequested once and leaves a
        // resource set on the inspector.
        QTest::mouseClick(child<QAbstractButton>(&inspector, QStringLiteral("outputRow")), Qt::LeftButton);
        QCOMPARE(previews.size(), 1);
        QVERIFY(inspector.resource());

        QScrollArea *scroll = inspector.findChild<QScrollArea *>();
        QWidget *content = scroll->widget();
        // The scroll area's content is drawn directly rather than through render, so the full
        // height is captured instead of the clipped viewport. Collapsing and re-expanding the
        // files pane rebuilds it in the new theme before the content is sized to its hint.
        for (const bool dark : {false, true}) {
            m_kit.theme.setDark(dark);
            inspector.setExpanded(QStringLiteral("files"), false);
            inspector.setExpanded(QStringLiteral("files"), true);
            content->resize(380, content->sizeHint().height());
            const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/runs");
            QDir().mkpath(folder);
            QImage image(content->size(), QImage::Format_ARGB32);
            image.fill(m_kit.look.color(&Ink::page));
            content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            QVERIFY(image.save(QDir(folder).filePath(dark ? QStringLiteral("inspector-dark.png")
                                                          : QStringLiteral("inspector-light.png"))));
        }
        // Later tests and renders expect the light theme.
        m_kit.theme.setDark(false);
    }

    // A web address offers preview and opening in the browser. A local file on the loopback host
    // adds opening with the default application, showing in the file manager and copying the path.
    // The extensionless file on the LAN host offers a downloaded copy in the file manager instead
    // of opening. The row's button shows the joined path.
    void outputRowActions()
    {
        const SavedHost local = host();
        const SavedHost remote = host(QStringLiteral("http://192.168.1.9:43117"));
        OutputRow web(ReadingResource(QStringLiteral("https://example.com/a"), std::nullopt), QString(),
                      local, nullptr, session(), {});
        QCOMPARE(web.actionTitles(), (QStringList{QStringLiteral("预览"), QStringLiteral("在浏览器中打开")}));
        OutputRow here(ReadingResource::filePath(QStringLiteral("a.pdf"), QStringLiteral("/w")), QString(),
                       local, nullptr, session(), {});
        QCOMPARE(here.actionTitles(),
                 (QStringList{QStringLiteral("预览"), QStringLiteral("用默认应用打开"),
                              QStringLiteral("在文件管理器中显示"), QStringLiteral("复制路径")}));
        OutputRow there(ReadingResource::filePath(QStringLiteral("Makefile"), QStringLiteral("/w")),
                        QString(), remote, nullptr, session(), {});
        QCOMPARE(there.actionTitles(),
                 (QStringList{QStringLiteral("预览"), QStringLiteral("在文件管理器中显示下载副本"),
                              QStringLiteral("复制路径")}));
        QCOMPARE(child<QAbstractButton>(&there, QStringLiteral("outputRow"))->text(),
                 QStringLiteral("/w/Makefile"));
    }
};

} // namespace testrunviews

// The widget tests need a full QApplication. The moc include provides the meta-object code for the
// Q_OBJECT class defined in this source.
QTEST_MAIN(testrunviews::TestRunViews)
#include "TestRunViews.moc"
