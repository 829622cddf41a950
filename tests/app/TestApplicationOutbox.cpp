// The application's one outbox is the one its screens send through: the
// first message of a new conversation from the welcome screen and a later
// message from the conversation screen's composer both show among the items
// of the sender the application owns, as the application builds itself.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/WelcomeView.h"
#include "compose/core/ConversationComposerStore.h"
#include "outbox/OutboxSender.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QTest>
#include <algorithm>

namespace testapplicationoutbox {

namespace {
struct OutboxHome
{
    TemporaryHome home;
};

struct OutboxWorld : OutboxHome, ApplicationWorld
{
};

bool holdsPrompt(const QList<OutboxSender::Item> &items, const QString &text)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const OutboxSender::Item &item) { return item.text == text; });
}
} // namespace

class TestApplicationOutbox : public QObject
{
    Q_OBJECT

private slots:
    void welcomeAndConversationSendThroughTheApplicationsOutbox()
    {
        OutboxWorld world;
        QVERIFY(world.start());
        MiddleView *desktop = world.desktop();
        OutboxSender &outbox = world.app->outbox();
        QVERIFY(outbox.items().isEmpty());

        // The welcome screen's start is an item of the application's outbox
        // at once, before the host names the conversation.
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        desktop->setDirectory(QFileInfo(world.home.path()).canonicalFilePath());
        welcome->prompt()->setPlainText(QStringLiteral("第一条消息"));
        welcome->submit();
        QVERIFY(desktop->selection());
        const std::optional<QString> request = desktop->selection()->startingRequestID();
        QVERIFY(request);
        const std::optional<OutboxSender::Item> start = outbox.item(request);
        QVERIFY(start);
        QVERIFY(!start->session);
        QCOMPARE(start->text, QStringLiteral("第一条消息"));

        // Delivered, it becomes the conversation the screen shows, and the
        // item is bound to it.
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(desktop)) != nullptr &&
                                     !view->state().session().startingRequestID(),
                                 30000);
        const QString session = view->state().session().id;
        QCOMPARE(&view->sync().outbox(), &outbox);
        if (const auto bound = outbox.item(request))
            QCOMPARE(bound->session, std::optional<QString>(session));
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && !view->state().latestJob()->running(), 30000);

        // A message from the conversation screen's composer is an item of
        // the same outbox, under that conversation.
        auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send);
        view->state().composerStore().setDraft(QStringLiteral("第二条消息"));
        QTRY_VERIFY(send->isEnabled());
        send->click();
        QVERIFY(holdsPrompt(outbox.pending(session, view->state().client().localScope()),
                            QStringLiteral("第二条消息")));
        QTRY_VERIFY_WITH_TIMEOUT(world.host.lastBody(QStringLiteral("POST jobs")).value("prompt") ==
                                     QStringLiteral("第二条消息"),
                                 30000);
    }
};

} // namespace testapplicationoutbox

QTEST_MAIN(testapplicationoutbox::TestApplicationOutbox)
#include "TestApplicationOutbox.moc"
