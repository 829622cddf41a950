// Where the conversation screen's reader sends what the user opens: mail and phone
// links to the opener the screen was composed with (or to the one its
// context names), pages and files into the resource preview, other schemes
// nowhere; and the reading views get that same opener for "open in browser".
#include "../OfflinePort.h"
#include "TestEnvironment.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/core/ConversationSync.h"
#include "workspace/ConversationWarmCache.h"

#include <QTest>

namespace testconversationreaderlinks {

// Each test builds its own Screen, so no recorded URL or resource carries over between cases.
class TestConversationReaderLinks : public QObject
{
    Q_OBJECT

    struct Screen
    {
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        ConversationWarmCache warmCache;
        // URLs handed to the opener carried in the screen inputs, in call order.
        QList<QUrl> composed;
        // URLs handed to the action context's opener, in call order.
        QList<QUrl> contextOpened;
        std::unique_ptr<ConversationSync> sync;
        std::unique_ptr<ConversationActions> actions;

        // `composedOpener`: the screen's inputs carry an opener;
        // `contextOpener`: its action context names its own.
        Screen(bool composedOpener, bool contextOpener)
        {
            ConversationScreenInputs inputs;
            inputs.session.id = QStringLiteral("s-1");
            inputs.session.accountId = QStringLiteral("a1");
            // The pairing is never contacted: the offline port set below stands in for the host.
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            if (composedOpener)
                inputs.openWithSystem = [this](const QUrl &url) {
                    composed.append(url);
                    return true;
                };
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            auto port = std::make_shared<OfflinePort>();
            // The offline port is told that events are unsupported.
            port->eventsUnsupported = true;
            env.host = port;
            sync = std::make_unique<ConversationSync>(std::move(inputs), warmCache, std::move(env));
            ConversationActionContext context;
            if (contextOpener)
                context.openWithSystem = [this](const QUrl &url) { contextOpened.append(url); };
            actions = std::make_unique<ConversationActions>(*sync, std::move(context));
        }
    };

private slots:
    void linksGoWhereTheyBelong_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("preview");
        QTest::newRow("mail") << "mailto:a@b.org" << true << false;
        // Scheme matching ignores case, so an upper-case tel link still goes to the system opener.
        QTest::newRow("phone, capitals") << "TEL:+4930123" << true << false;
        QTest::newRow("web page") << "https://example.org/a.html" << false << true;
        // A bare path is previewed, and the link text is stored unchanged as the resource path.
        QTest::newRow("file of the conversation") << "/work/notes.md" << false << true;
        // An unhandled scheme reaches neither an opener nor the preview.
        QTest::newRow("other scheme") << "ftp://example.org/x" << false << false;
    }
    void linksGoWhereTheyBelong()
    {
        QFETCH(QString, link);
        QFETCH(bool, system);
        QFETCH(bool, preview);
        Screen screen(true, false);
        screen.actions->readerActions().open(link);
        // The system opener gets the link as a QUrl exactly once, or not at all.
        QCOMPARE(screen.composed, system ? QList<QUrl>{QUrl(link)} : QList<QUrl>{});
        QCOMPARE(screen.sync->state().resource().has_value(), preview);
        if (preview)
            QCOMPARE(screen.sync->state().resource()->path, link);
    }

    void theContextsOpenerComesFirst()
    {
        // With both openers present, openResource uses the context's opener and never calls the
        // composed one.
        Screen screen(true, true);
        screen.actions->openResource(QStringLiteral("mailto:a@b.org"));
        QCOMPARE(screen.contextOpened, QList<QUrl>{QUrl(QStringLiteral("mailto:a@b.org"))});
        QVERIFY(screen.composed.isEmpty());
    }

    void theViewsGetTheComposedOpener()
    {
        Screen screen(true, false);
        const ReaderActions &actions = screen.actions->readerActions();
        QVERIFY(actions.openWithSystem);
        // The views' opener is the composed one: its true result comes back and the URL is
        // recorded there.
        QVERIFY(actions.openWithSystem(QUrl(QStringLiteral("https://example.org"))));
        QCOMPARE(screen.composed, QList<QUrl>{QUrl(QStringLiteral("https://example.org"))});
    }

    void withoutAnOpenerNothingOpens()
    {
        Screen screen(false, false);
        // With no opener a mail link is dropped rather than falling back to the preview, and the
        // views get an empty opener.
        screen.actions->readerActions().open(QStringLiteral("mailto:a@b.org"));
        QVERIFY(!screen.actions->readerActions().openWithSystem);
        QVERIFY(!screen.sync->state().resource());
    }
};

} // namespace testconversationreaderlinks

QTEST_GUILESS_MAIN(testconversationreaderlinks::TestConversationReaderLinks)
#include "TestConversationReaderLinks.moc"
