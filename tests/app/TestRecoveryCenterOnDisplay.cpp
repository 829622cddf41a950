// The records of the window's host ("待处理与发送记录") on a real X server
// under a window manager, as a person meets them: a prompt staged on this
// computer in an earlier run and never confirmed, and a job the host was
// running when it last stopped, whose outcome it cannot tell. The records
// ask before they remove the copy or take the job as checked; the sheet
// they live in may close while such a question is open (a resumed prompt
// lands and opens its conversation, a desktop notification opens another),
// and the question goes with them, unanswered, the window going on. An
// answer given while the records are there is acted on.
#include "ApplicationWorld.h"
#include "DisplayInput.h"
#include "StepsOnAnyLoop.h"
#include "TemporaryHome.h"
#include "window/MiddleView.h"
#include "approvals/RecoveryCenter.h"
#include "conversation/ConversationView.h"
#include "host-client/HostClient.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "workspace/PushServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace testrecoverycenterondisplay {

namespace {
// A host data folder holding one job that was running when its host last
// stopped: the host starts with that job's outcome unknown, among the
// records a person must check.
struct InterruptedJobFolder
{
    QTemporaryDir folder;
    const QString job = QUuid::createUuid().toString(QUuid::WithoutBraces);

    InterruptedJobFolder()
    {
        QDir().mkpath(folder.filePath(QStringLiteral("jobs")));
        const QJsonObject record{{"id", job},        {"accountId", "demo"},
                                 {"kind", "prompt"}, {"status", "running"},
                                 {"log", ""},        {"startedAt", "2025-03-01T08:00:00Z"}};
        const QJsonObject body{{"kind", "prompt"}, {"accountId", "demo"}, {"prompt", "整理上周的日志"}};
        QFile file(folder.filePath(QStringLiteral("jobs/interrupted.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{"job", record}, {"body", body}}).toJson());
    }

    StandInHost::Options hostOptions() const
    {
        StandInHost::Options options;
        options.dataDir = folder.path();
        return options;
    }
};

// The application opened as main opens it, on that host paired as
// "studio"; the window manager activates it.
struct RecordsWorld : InterruptedJobFolder, ApplicationWorld
{
    RecordsWorld() : ApplicationWorld({hostOptions()}) {}

    bool open()
    {
        return openOnDisplay();
    }

    // A follow-up in conversation `session`, staged on this computer two
    // hours ago and never confirmed: too old for the outbox to take up
    // again, so the records list it.
    OutboxEntry stagedPrompt(const QString &session)
    {
        const QJsonObject body{{"kind", "prompt"},
                               {"accountId", "demo"},
                               {"sessionId", session},
                               {"prompt", "继续整理"},
                               {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}};
        ManualClock earlier(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600));
        Clock *previous = Clock::setShared(&earlier);
        const OutboxEntry entry =
            OutboxStaging::stage(HostClient(host.pairing()), body, {}, std::nullopt, std::nullopt);
        Clock::setShared(previous);
        return entry;
    }

    // The conversation shows the reply to the resumed prompt, whole.
    static bool resumedReplyShown(ConversationView *view)
    {
        auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
        const conversationwindow::Replies shown = conversationwindow::replies(*timeline);
        return shown.streaming == 0 && shown.text.contains(QStringLiteral("继续整理"));
    }

    bool staged(const OutboxEntry &entry)
    {
        return OutboxStaging::isStaged(HostClient(host.pairing()), entry);
    }

    QJsonObject jobOnHost()
    {
        return host.call("GET", QStringLiteral("jobs/") + job).value("job").toObject();
    }
    int acknowledgements() { return host.requestCount(QStringLiteral("PATCH jobs/") + job); }

    RecoveryCenter *records()
    {
        QDialog *sheet = desktop() ? desktop()->sheetDialog() : nullptr;
        return sheet && sheet->isVisible() ? sheet->findChild<RecoveryCenter *>() : nullptr;
    }

    // Opens the records from the sidebar's view menu and waits for both of
    // them to show.
    RecoveryCenter *openRecords(DisplayInput &input, const OutboxEntry &entry)
    {
        auto *menus = desktop()->findChild<QWidget *>(QStringLiteral("sidebarViewMenu"));
        input.click(menus);
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    menu = desktop()->findChild<QMenu *>(QStringLiteral("sidebarViewMenuItems"));
                    return menu && menu->isVisible();
                },
                10000))
            return nullptr;
        QAction *item = menu->findChild<QAction *>(QStringLiteral("sidebarRecovery"));
        if (!item)
            return nullptr;
        input.moveTo(menu->mapToGlobal(menu->actionGeometry(item).center()));
        input.press();
        input.release();
        RecoveryCenter *center = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                center = records();
                return center && control(QStringLiteral("recoveryResume-") + entry.id) &&
                       control(QStringLiteral("recoveryAcknowledge-") + job) &&
                       QApplication::activeWindow() == center->window();
            },
            30000);
        if (!shown)
            qWarning() << "records" << records() << "resume"
                       << control(QStringLiteral("recoveryResume-") + entry.id) << "acknowledge"
                       << control(QStringLiteral("recoveryAcknowledge-") + job) << "active"
                       << QApplication::activeWindow() << "entries"
                       << (center ? center->entries().size() : -1) << "jobs"
                       << (center ? center->jobs().size() : -1) << "error"
                       << (center ? center->error().value_or(QString()) : QString())
                       << host.call("GET", "jobs?attention=1");
        return shown ? center : nullptr;
    }

    // A row of the records as they show now.
    QWidget *row(const QString &name)
    {
        RecoveryCenter *center = records();
        return center ? center->findChild<QWidget *>(name) : nullptr;
    }

    // A control of the records as they show now (their rows are built
    // again at every reload).
    QAbstractButton *control(const QString &name)
    {
        RecoveryCenter *center = records();
        auto *button = center ? center->findChild<QAbstractButton *>(name) : nullptr;
        return button && button->isVisible() ? button : nullptr;
    }
};

// The question on screen that asks `text`, if any.
QMessageBox *question(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible() && box->text() == text)
            return box;
    return nullptr;
}

// The question asking `text`, once the window manager has given it the
// keyboard: a person answers it then.
QMessageBox *answerable(const QString &text)
{
    QMessageBox *box = question(text);
    return box && QApplication::activeWindow() == box ? box : nullptr;
}

QAbstractButton *answer(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

// The way out of steps that never came: every question still open is
// dismissed, so that no loop waits for ever.
void dismissQuestions()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            box->reject();
}

// What each question of the records asks, and the answer that acts.
struct Question
{
    QString control;
    QString text;
    QString act;
};

Question questionOf(const QString &kind, const QString &job, const OutboxEntry &entry)
{
    if (kind == u"acknowledge")
        return {QStringLiteral("recoveryAcknowledge-") + job, L("确认已在主机核对原任务？"),
                L("已核对原任务")};
    return {QStringLiteral("recoveryDiscard-") + entry.id,
            L("仅移除本机保存的待发消息和附件，不会取消主机任务。"), L("移除本机副本")};
}
} // namespace

class TestRecoveryCenterOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // A prompt resumed from the records opens its conversation once the host
    // has it, closing the records. While it is on its way, the job's check
    // waits: it cannot be asked for, so no question is open when the
    // records close, and the job stays unchecked.
    void aJobIsNotCheckedWhileAPromptIsResumed()
    {
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        RecordsWorld world;
        QVERIFY(world.open());
        const QString session = world.finishedConversation();
        QVERIFY(!session.isEmpty());
        await(world.workspace().sync(true));
        const OutboxEntry entry = world.stagedPrompt(session);
        QPointer<RecoveryCenter> center = world.openRecords(input, entry);
        QVERIFY(center);
        QVERIFY(world.control(QStringLiteral("recoveryAcknowledge-") + world.job)->isEnabled());
        // The host takes its time over the prompt.
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"delayMs", 5000}}});

        // Should a question be open when the records go, one still there is
        // answered once they are gone.
        StepsOnAnyLoop steps({{QStringLiteral("the records go"), [&] { return !center; }, {}},
                              {QStringLiteral("the answer"),
                               [] {
                                   const QString asked = L("确认已在主机核对原任务？");
                                   return !question(asked) || answerable(asked);
                               },
                               [&] {
                                   if (QMessageBox *box = question(L("确认已在主机核对原任务？")))
                                       input.click(answer(box, L("已核对原任务")));
                               }}},
                             dismissQuestions);
        input.click(world.control(QStringLiteral("recoveryResume-") + entry.id));
        QAbstractButton *acknowledge = world.control(QStringLiteral("recoveryAcknowledge-") + world.job);
        QVERIFY(acknowledge);
        input.click(acknowledge);
        acknowledge = world.control(QStringLiteral("recoveryAcknowledge-") + world.job);
        QVERIFY(acknowledge && !acknowledge->isEnabled());
        QVERIFY(!question(L("确认已在主机核对原任务？")));

        QTRY_VERIFY_WITH_TIMEOUT(steps.over(), 60000);
        QVERIFY2(!steps.failed(), qPrintable(steps.why()));
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop()->selection() && world.desktop()->selection()->id == session,
                                 30000);
        QVERIFY(!world.desktop()->sheetDialog());
        // The resumed prompt's round runs to its end in the conversation.
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(world.desktop())) &&
                                     view->state().latestJob() && !view->state().latestJob()->running() &&
                                     world.resumedReplyShown(view),
                                 30000);
        QVERIFY(!world.staged(entry));
        QVERIFY(!question(L("确认已在主机核对原任务？")));
        QCOMPARE(world.acknowledgements(), 0);
        QCOMPARE(world.jobOnHost().value("status").toString(), QStringLiteral("uncertain"));
        QVERIFY(!world.jobOnHost().contains("reconciledAt"));
    }

    // A question of the records is open when a click on a desktop
    // notification opens a conversation, which closes the records. The
    // question goes with them, and nothing it asked about is done.
    void aQuestionGoesWithTheRecordsClosedUnderIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("job checked") << QStringLiteral("acknowledge");
        QTest::newRow("copy removed") << QStringLiteral("discard");
    }
    void aQuestionGoesWithTheRecordsClosedUnderIt()
    {
        QFETCH(QString, kind);
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        RecordsWorld world;
        QVERIFY(world.open());
        const QString session = world.finishedConversation();
        QVERIFY(!session.isEmpty());
        await(world.workspace().sync(true));
        const OutboxEntry entry = world.stagedPrompt(session);
        QPointer<RecoveryCenter> center = world.openRecords(input, entry);
        QVERIFY(center);
        const Question asked = questionOf(kind, world.job, entry);

        NotificationTarget target;
        target.event = QStringLiteral("completed");
        target.route = HostClient(world.host.pairing()).localScope();
        target.account = QStringLiteral("demo");
        target.session = session;
        QPointer<QMessageBox> box;
        StepsOnAnyLoop steps(
            {{QStringLiteral("the question"), [&] { return (box = question(asked.text)) != nullptr; },
              [&] { world.workspace().openNotification(target); }},
             {QStringLiteral("the records go"), [&] { return !center; }, {}},
             // A question still there is answered now.
             {QStringLiteral("the answer"), [&] { return !box || QApplication::activeWindow() == box; },
              [&] {
                  if (box && box->isVisible())
                      input.click(answer(box, asked.act));
              }}},
            dismissQuestions);
        input.click(world.control(asked.control));

        QTRY_VERIFY_WITH_TIMEOUT(steps.over(), 60000);
        QVERIFY2(!steps.failed(), qPrintable(steps.why()));
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop()->selection() && world.desktop()->selection()->id == session,
                                 30000);
        QVERIFY(!world.desktop()->sheetDialog());
        QVERIFY(!box);
        QVERIFY(world.staged(entry));
        QCOMPARE(world.acknowledgements(), 0);
        QCOMPARE(world.jobOnHost().value("status").toString(), QStringLiteral("uncertain"));
        // The window goes on: the records open again, both still listed.
        QVERIFY(world.openRecords(input, entry));
    }

    // Answered while the records are there, each question is acted on: the
    // job is taken as checked on the host and leaves the records, the copy
    // leaves this computer and the records.
    void anAnswerIsActedOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("job checked") << QStringLiteral("acknowledge");
        QTest::newRow("copy removed") << QStringLiteral("discard");
    }
    void anAnswerIsActedOn()
    {
        QFETCH(QString, kind);
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        RecordsWorld world;
        QVERIFY(world.open());
        const OutboxEntry entry = world.stagedPrompt(world.finishedConversation());
        QVERIFY(world.openRecords(input, entry));
        const Question asked = questionOf(kind, world.job, entry);

        StepsOnAnyLoop steps(
            {{QStringLiteral("the question"), [&] { return answerable(asked.text) != nullptr; },
              [&] { input.click(answer(answerable(asked.text), asked.act)); }}},
            dismissQuestions);
        input.click(world.control(asked.control));
        QTRY_VERIFY_WITH_TIMEOUT(steps.over(), 60000);
        QVERIFY2(!steps.failed(), qPrintable(steps.why()));

        QTRY_VERIFY(!question(asked.text));
        if (kind == u"acknowledge") {
            QTRY_VERIFY_WITH_TIMEOUT(world.jobOnHost().contains("reconciledAt"), 30000);
            QCOMPARE(world.acknowledgements(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(!world.row(QStringLiteral("recoveryJob-") + world.job), 30000);
            QVERIFY(world.staged(entry));
        } else {
            QTRY_VERIFY(!world.staged(entry));
            QTRY_VERIFY(!world.row(QStringLiteral("recoveryEntry-") + entry.id));
            QCOMPARE(world.acknowledgements(), 0);
        }
        QVERIFY(world.records());
    }
};

} // namespace testrecoverycenterondisplay

QTEST_MAIN(testrecoverycenterondisplay::TestRecoveryCenterOnDisplay)
#include "TestRecoveryCenterOnDisplay.moc"
