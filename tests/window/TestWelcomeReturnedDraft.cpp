// A new conversation's first message handed back to the welcome screen after
// something else was typed and attached there: its text replaces the prompt
// (nothing of what was typed is kept before or after it) and its files join
// the attachments already there. Taken back from its bubble on the screen
// that shows it, and taken back while the person had left that screen, when
// the window keeps it for the next welcome screen.
#include "../app/ApplicationWorld.h"
#include "TemporaryHome.h"
#include "compose/AttachmentPicker.h"
#include "compose/core/DraftState.h"
#include "timeline/PendingBubbleView.h"
#include "window/MiddleView.h"
#include "window/WelcomeView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QTest>

namespace testwelcomereturneddraft {

namespace {
// A folder of the home for the conversations to run in.
QString workFolder()
{
    const QString folder = QDir::home().filePath(QStringLiteral("journal"));
    QDir().mkpath(folder);
    return QFileInfo(folder).canonicalFilePath();
}

// A file of the home a person picks to attach.
QString pickable(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir::home().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// Types `text` into the prompt and attaches the file at `path` as the
// attachment chooser does; false when the draft does not show both.
bool typeAndAttach(WelcomeView *welcome, const QString &text, const QString &path)
{
    QTest::keyClicks(welcome->prompt(), text);
    const qsizetype before = welcome->draft().attachments().size();
    welcome->attachments()->importFiles({path});
    return QTest::qWaitFor(
        [&] {
            return welcome->draft().text().endsWith(text) && !welcome->draft().loading() &&
                   welcome->draft().attachments().size() == before + 1;
        },
        30000);
}

// The names on the attachment chips of the welcome screen, in their order.
QStringList chipNames(WelcomeView *welcome)
{
    QStringList names;
    for (QAbstractButton *chip : welcome->attachments()->findChildren<QAbstractButton *>())
        if (chip->objectName().startsWith(u"attachmentChip-") && chip->isVisibleTo(welcome))
            names.append(chip->toolTip());
    return names;
}

QStringList draftNames(WelcomeView *welcome)
{
    QStringList names;
    for (const DraftAttachment &file : welcome->draft().attachments())
        names.append(file.name);
    return names;
}

// The host refuses the start for good: it waits for the person.
QJsonObject refusedPost()
{
    return QJsonObject{
        {"method", "POST"}, {"path", "jobs"}, {"status", 400}, {"body", R"({"error":"账号暂不可用"})"}};
}

QAbstractButton *withdrawOf(WelcomeView *welcome)
{
    PendingBubbleView *bubble = welcome ? welcome->pendingBubble() : nullptr;
    auto *button = bubble ? bubble->findChild<QAbstractButton *>(QStringLiteral("pendingWithdraw")) : nullptr;
    return button && button->isVisibleTo(welcome) && button->isEnabled() ? button : nullptr;
}
} // namespace

class TestWelcomeReturnedDraft : public QObject
{
    Q_OBJECT

private slots:
    void aTakenBackStartReplacesTheTextAndAddsItsFiles_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("taken back where its bubble shows") << false;
        QTest::newRow("taken back while the screen was left") << true;
    }
    void aTakenBackStartReplacesTheTextAndAddsItsFiles()
    {
        QFETCH(bool, leave);
        TemporaryHome home;
        ApplicationWorld world;
        const QString folder = workFolder();
        // A conversation to go to meanwhile.
        const QString earlier = world.finishedConversation(QStringLiteral("demo"), folder);
        QVERIFY(!earlier.isEmpty());
        QVERIFY(world.start());
        MiddleView *desktop = world.desktop();
        desktop->setDirectory(folder);
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((welcome = world.welcome()) != nullptr, 30000);
        const QString minutes = pickable(QStringLiteral("minutes.txt"), "monday: budget\n");
        const QString agenda = pickable(QStringLiteral("agenda.txt"), "1. budget\n2. hiring\n");

        // The first message goes with a file and is refused: the welcome
        // screen shows it in its bubble, with withdraw.
        const QString first = QStringLiteral("summarise the minutes");
        QVERIFY(typeAndAttach(welcome, first, minutes));
        QCOMPARE(welcome->draft().text(), first);
        world.host.injectFaults(QJsonArray{refusedPost()});
        QTest::keyClick(welcome->prompt(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop->selection() && withdrawOf(world.welcome()), 30000);
        welcome = world.welcome();
        const QString id = welcome->pendingBubble()->item().id;
        QVERIFY(welcome->draft().text().isEmpty());
        QVERIFY(welcome->draft().attachments().isEmpty());

        const QString second = QStringLiteral("a second thought");
        if (!leave) {
            // Something else typed and attached, then the bubble's withdraw.
            QVERIFY(typeAndAttach(welcome, second, agenda));
            withdrawOf(welcome)->click();
        } else {
            // The host takes its time to say it does not hold the message;
            // meanwhile the person goes to another conversation and comes
            // back to a new welcome screen, where they type and attach.
            world.host.injectFaults(QJsonArray{
                QJsonObject{{"method", "GET"}, {"path", "jobs"}, {"delayMs", 4000}, {"times", 3}}});
            QPointer<WelcomeView> left(welcome);
            withdrawOf(welcome)->click();
            QVERIFY(welcome->pendingBubble()->withdrawing());
            world.selectConversation(earlier);
            QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && desktop->selection()->id == earlier, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!left, 30000);
            auto *again = desktop->findChild<QAbstractButton *>(QStringLiteral("sidebarNewConversation"));
            QVERIFY(again);
            again->click();
            QTRY_VERIFY_WITH_TIMEOUT((welcome = world.welcome()) != nullptr && welcome->isVisible(), 30000);
            QVERIFY(typeAndAttach(welcome, second, agenda));
            QCOMPARE(welcome->draft().text(), second);
            // Still being taken back: what follows is the window's hand-over.
            QVERIFY(world.app->outbox().item(id));
        }

        QTRY_VERIFY_WITH_TIMEOUT(!world.app->outbox().item(id), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().text(), first, 30000);
        QCOMPARE(welcome->prompt()->toPlainText(), first);
        const QStringList both{QStringLiteral("agenda.txt"), QStringLiteral("minutes.txt")};
        QCOMPARE(draftNames(welcome), both);
        QTRY_COMPARE(chipNames(welcome), both);
        // The files handed back are there to send again.
        for (const DraftAttachment &file : welcome->draft().attachments())
            QVERIFY2(QFileInfo(file.file).isFile(), qPrintable(file.file));
        QTRY_VERIFY_WITH_TIMEOUT(!welcome->pendingBubble(), 10000);
    }
};

} // namespace testwelcomereturneddraft

QTEST_MAIN(testwelcomereturneddraft::TestWelcomeReturnedDraft)
#include "TestWelcomeReturnedDraft.moc"
