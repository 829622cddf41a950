// The thread composer bar: the draft going both ways between the box and the
// conversation's store with one request identifier per composed message, the
// quote row and its removal, the relay card and chain bar above the rest,
// the user's actions as signals, and pictures in both appearances.
#include "../ui-kit/KitFixture.h"
#include "compose/NativeDraft.h"
#include "timeline/ThreadComposerBar.h"
#include "timeline/ThreadComposerBarRules.h"
#include "timeline/ThreadComposerStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Makes the renders folder beside the build directory if missing and returns its absolute path.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline-host");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Each attachment gets a new random identifier unless one is passed, so two calls make two
// different files; the path is the name under /tmp.
DraftAttachment attachment(const QString &name, QUuid id = QUuid::createUuid())
{
    return DraftAttachment{id, name, QStringLiteral("/tmp/") + name, false};
}

// The bar's inputs for one account, session and engine, with a placeholder; running keeps its
// default.
ThreadComposerBar::Inputs inputs()
{
    ThreadComposerBar::Inputs in;
    in.account = QStringLiteral("acct-1");
    in.session = QStringLiteral("session-1");
    in.engine = QStringLiteral("claude");
    in.placeholder = QStringLiteral("给 Claude 发消息");
    return in;
}

// Builds a chain whose segments are seg-1 through seg-N and whose active segment is the last, so
// chainKey reads logical/seg-N.
Transcript::UnionChain chain(bool unionMode, int segments)
{
    Transcript::UnionChain c;
    c.logicalId = QStringLiteral("logical");
    c.unionMode = unionMode;
    c.activeSegmentId = QStringLiteral("seg-%1").arg(segments);
    for (int i = 1; i <= segments; ++i) {
        Transcript::UnionSegment segment;
        segment.segmentId = QStringLiteral("seg-%1").arg(i);
        c.segments.append(segment);
    }
    return c;
}
} // namespace

class TestThreadComposerBar final : public QObject
{
    Q_OBJECT
    std::unique_ptr<KitFixture> m_kit;

private slots:
    void init()
    {
        // A fresh fixture for each test, with Chinese set so accessible names compare in Chinese.
        m_kit = std::make_unique<KitFixture>();
        m_kit->env.localization().setLanguage(RelayLanguage::chinese);
    }
    void cleanup() { m_kit.reset(); }

    void theDraftGoesBothWaysWithOneIdentifierPerMessage()
    {
        ThreadComposerStore store;
        store.setDraft(QStringLiteral("kept from before"));
        // The identifier is taken before the bar exists, to show that building and showing the bar
        // keep it.
        const QUuid first = store.requestID();
        ThreadComposerBar bar(store, inputs(), [] { return true; });
        bar.resize(640, 200);
        bar.show();
        // Showing the bar is not an edit.
        QCOMPARE(store.requestID(), first);
        auto *editor = bar.findChild<ImagePasteTextView *>(QStringLiteral("messageDraft"));
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), u"kept from before"_qs);

        // Counts draftChanged so one keystroke is seen to reach the store exactly once.
        QSignalSpy drafts(&store, &ThreadComposerStore::draftChanged);
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("!"));
        QCOMPARE(store.draft(), u"kept from before!"_qs);
        QCOMPARE(drafts.size(), 1);
        const QUuid typed = store.requestID();
        // Typing gives the message a new identifier. Deleting the character afterwards gives yet
        // another rather than the first one back, so each edit counts as a new message even when
        // the text returns to what it was.
        QVERIFY(typed != first);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(store.draft(), u"kept from before"_qs);
        QVERIFY(store.requestID() != typed && store.requestID() != first);

        // The screen clears the draft after a send: the box follows.
        store.setDraft(QString());
        QCOMPARE(editor->toPlainText(), QString());
        const QUuid cleared = store.requestID();
        store.setDraft(QString()); // the same value: nobody is told, the identifier stays
        QCOMPARE(store.requestID(), cleared);
    }

    void attachmentsChangeTheIdentifierOnlyWhenTheFilesDo()
    {
        ThreadComposerStore store;
        ThreadComposerBar bar(store, inputs(), [] { return true; });
        const DraftAttachment a = attachment(QStringLiteral("a.txt"));
        const DraftAttachment b = attachment(QStringLiteral("b.txt"));
        // Attachments set on the bar's draft reach the store.
        bar.draft().setAttachments({a, b});
        QCOMPARE(store.attachments(), (QList<DraftAttachment>{a, b}));
        const QUuid two = store.requestID();
        // The same file under a new name in the same place.
        DraftAttachment renamed = a;
        renamed.name = QStringLiteral("renamed.txt");
        bar.draft().setAttachments({renamed, b});
        QCOMPARE(store.attachments().first().name, u"renamed.txt"_qs);
        // A rename in the same position keeps the identifier, since the files and their order are
        // unchanged.
        QCOMPARE(store.requestID(), two);
        // Swapping the order counts as a change of files and gives a new identifier.
        bar.draft().setAttachments({b, renamed});
        QVERIFY(store.requestID() != two);
        // The picker flag and the error line go both ways too.
        store.setPicking(true);
        // The store's picking flag shows as loading on the draft, and an error set on the draft
        // shows as the store's action error.
        QVERIFY(bar.draft().loading());
        bar.draft().setError(QStringLiteral("没有发送"));
        QCOMPARE(store.actionError(), std::optional<QString>(u"没有发送"_qs));
    }

    void theQuoteShowsAndGoes()
    {
        ThreadComposerStore store;
        ThreadComposerBar bar(store, inputs(), [] { return true; });
        bar.resize(640, 300);
        bar.show();
        auto *quote = bar.findChild<QWidget *>(QStringLiteral("quotePreview"));
        QVERIFY(quote);
        // With no quote, the preview row is hidden.
        QVERIFY(!quote->isVisible());
        store.setQuotedText(QStringLiteral("a passage worth asking about"));
        // The identifier is renewed here, so the one captured below belongs to the quoted state
        // that the removal must change.
        store.invalidateRequestID();
        QVERIFY(quote->isVisible());
        QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("quotedText"))->text(),
                 u"a passage worth asking about"_qs);
        auto *remove = bar.findChild<QToolButton *>(QStringLiteral("removeQuoteButton"));
        QCOMPARE(remove->accessibleName(), u"移除引用"_qs);
        const QUuid quoted = store.requestID();
        // Removing the quote clears it in the store, renews the identifier, hides the row and
        // plays one action haptic.
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(!store.quotedText());
        QVERIFY(store.requestID() != quoted);
        QVERIFY(!quote->isVisible());
        QCOMPARE(m_kit->hapticKinds(), QList<HapticKind>{HapticKind::action});
    }

    void actionsReachTheScreen()
    {
        ThreadComposerStore store;
        bool canSend = false;
        // The send check is a closure over canSend. Changing canSend alone is not enough; the bar
        // asks again only once its inputs are set anew.
        ThreadComposerBar bar(store, inputs(), [&canSend] { return canSend; });
        QSignalSpy submitted(&bar, &ThreadComposerBar::submitRequested);
        QSignalSpy stopped(&bar, &ThreadComposerBar::stopRequested);
        bar.composer()->runAction(chatcomposer::Action::send);
        QCOMPARE(submitted.size(), 0); // nothing can be sent yet
        canSend = true;
        bar.setInputs(bar.inputs()); // the screen renders again: asked anew
        bar.composer()->runAction(chatcomposer::Action::send);
        QCOMPARE(submitted.size(), 1);
        ThreadComposerBar::Inputs running = bar.inputs();
        running.running = true;
        // Marking the inputs as running lets the stop action go out as stopRequested.
        bar.setInputs(running);
        bar.composer()->runAction(chatcomposer::Action::stop);
        QCOMPARE(stopped.size(), 1);
    }

    void chainBar_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("unionMode");
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("shows");
        // The bar shows in union mode or with two or more segments, and not when there is no chain
        // or the bar was closed.
        QTest::newRow("no chain") << false << false << 0 << false << false;
        QTest::newRow("one segment, union mode off") << true << false << 1 << false << false;
        QTest::newRow("one segment, union mode on") << true << true << 1 << false << true;
        QTest::newRow("two segments") << true << false << 2 << false << true;
        QTest::newRow("two segments, closed") << true << false << 2 << true << false;
    }
    void chainBar()
    {
        QFETCH(bool, present);
        QFETCH(bool, unionMode);
        QFETCH(int, segments);
        QFETCH(bool, closed);
        QFETCH(bool, shows);
        const std::optional<Transcript::UnionChain> c =
            present ? std::optional(chain(unionMode, segments)) : std::nullopt;
        QCOMPARE(ThreadComposerBarRules::showsChainBar(c, closed), shows);
        if (present)
            QCOMPARE(ThreadComposerBarRules::chainKey(*c), u"logical/seg-"_qs + QString::number(segments));
    }

    void theRelayCardStandsAboveEverything()
    {
        ThreadComposerStore store;
        store.setQuotedText(QStringLiteral("quoted"));
        ThreadComposerBar bar(store, inputs(), [] { return true; });
        bar.resize(640, 400);
        bar.show();
        // Plain widgets of fixed height for the chain bar and the relay card. They become children
        // of the bar, as the lookups by name below rely on.
        auto *chainBar = new QWidget;
        chainBar->setObjectName(QStringLiteral("chain"));
        chainBar->setFixedHeight(30);
        bar.setUnionChainBar(chainBar);
        auto *relay = new QWidget;
        relay->setObjectName(QStringLiteral("relay"));
        relay->setFixedHeight(30);
        bar.setRelayCard(relay);
        // Resized to the new size hint, with events processed, so the added widgets are laid out
        // before their positions are read.
        bar.resize(640, bar.sizeHint().height());
        QCoreApplication::processEvents();
        // Top edge of a named child in the bar's own coordinates.
        auto top = [&bar](const char *name) {
            auto *widget = bar.findChild<QWidget *>(QString::fromLatin1(name));
            return widget->mapTo(&bar, QPoint(0, 0)).y();
        };
        // From top to bottom: relay card, chain bar, quote, composer.
        QVERIFY(top("relay") < top("chain"));
        QVERIFY(top("chain") < top("quotePreview"));
        QVERIFY(top("quotePreview") < top("chatComposer"));
        bar.setRelayCard(nullptr);
        // Clearing the relay card leaves no child by that name.
        QVERIFY(!bar.findChild<QWidget *>(QStringLiteral("relay")));
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        // The system appearance is forced so one test draws both appearances.
        m_kit->look.setSystemDarkForTesting(dark);
        ThreadComposerStore store;
        store.setQuotedText(QStringLiteral(
            "The build fails because the target links a library that is not installed; the link line "
            "names it twice and the second one wins. 构建失败是因为链接了一个没有安装的库。"));
        store.setDraft(QStringLiteral("Why does the second one win?"));
        ThreadComposerBar bar(store, inputs(), [] { return true; });
        // Uses height for width when the bar offers it, otherwise the size hint.
        auto height = [&bar] {
            return bar.hasHeightForWidth() ? bar.heightForWidth(760) : bar.sizeHint().height();
        };
        bar.resize(760, height());
        bar.show();
        QCoreApplication::processEvents();
        // Measured again after showing, since the laid-out bar may want a different height at
        // width 760.
        bar.resize(760, height());
        QVERIFY(
            bar.grab().save(renders() + QStringLiteral("/composer-bar-%1.png").arg(dark ? "dark" : "light")));
    }
};

QTEST_MAIN(TestThreadComposerBar)
#include "TestThreadComposerBar.moc"
