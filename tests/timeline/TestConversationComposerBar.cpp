// The thread composer bar: the draft going both ways between the box and the
// conversation's store with one request identifier per composed message, the
// quote row and its removal, the handoff card and chain bar above the rest,
// the user's actions as signals, and pictures in both appearances.
#include "../ui-kit/KitFixture.h"
#include "../workspace/WorkspaceFixtures.h"
#include "compose/ModelControls.h"
#include "workspace/Workspace.h"
#include "compose/NativeDraft.h"
#include "handoff/HandoffProgressCard.h"
#include "handoff/core/HandoffChainRules.h"
#include "handoff/HandoffChainViews.h"
#include "timeline/ConversationComposerBar.h"
#include "compose/core/ConversationComposerStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace testconversationcomposerbar {

namespace {
// Builds the folder under the test build directory where render() saves its PNG files. mkpath also
// succeeds when the folder already exists, so repeated runs and data rows reuse it. absolutePath
// resolves the "..", so saved paths are full paths.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline-host");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// The default argument creates a new identifier on each call, so two calls with the same name give
// two different files. A test that needs the same file with a new name copies the value and
// changes only its name, as the attachments test does with `renamed = a`.
DraftAttachment attachment(const QString &name, QUuid id = QUuid::createUuid())
{
    return DraftAttachment{id, name, QStringLiteral("/tmp/") + name, false};
}

// Baseline inputs for every test. Tests copy them and add a handoff chain, a running handoff or
// the running flag on top. The account "acct-1" is the one the hand-on menu test expects to leave
// out of its targets.
ConversationComposerBar::Inputs inputs()
{
    ConversationComposerBar::Inputs in;
    in.account = QStringLiteral("acct-1");
    in.session = QStringLiteral("session-1");
    in.engine = QStringLiteral("claude");
    in.placeholder = QStringLiteral("给 Claude 发消息");
    return in;
}

// Builds a chain of segments numbered 1 to `segments`; the active segment is always the last one,
// "seg-N". For example, chain(false, 2) has seg-1 on claude and seg-2 on codex with seg-2 active,
// so the previous engine is Claude and the expected trail is "来自 Claude". chain(false, 3) has
// codex before the active seg-3, so its trail is "来自 Codex".
Transcript::HandoffChain chain(bool chainMode, int segments)
{
    Transcript::HandoffChain c;
    c.logicalId = QStringLiteral("logical");
    c.chainMode = chainMode;
    c.activeSegmentId = QStringLiteral("seg-%1").arg(segments);
    for (int i = 1; i <= segments; ++i) {
        Transcript::HandoffSegment segment;
        segment.segmentId = QStringLiteral("seg-%1").arg(i);
        segment.accountId = QStringLiteral("acct-%1").arg(i);
        segment.accountLabel = QStringLiteral("工作账号 %1").arg(i);
        // Odd segment numbers give a nonzero remainder and so run on claude; even ones run on
        // codex.
        segment.engine = i % 2 ? QStringLiteral("claude") : QStringLiteral("codex");
        c.segments.append(segment);
    }
    return c;
}
} // namespace

class TestConversationComposerBar final : public QObject
{
    Q_OBJECT
    std::unique_ptr<KitFixture> m_kit;
    // Where the bars of a test that keeps no memory of its own remember
    // the closed chain bars.
    std::unique_ptr<HandoffChainBarMemory> m_chainBars;

private slots:
    // Each test gets a new Chinese-language kit fixture, so the expected labels are the Chinese
    // texts. Haptics, clock and defaults start empty, which lets the quote test expect exactly one
    // haptic. The shared chain-bar memory is recreated too, so a bar closed in one test stays open
    // in the next.
    void init()
    {
        m_kit = std::make_unique<KitFixture>(Language::chinese);
        m_chainBars = std::make_unique<HandoffChainBarMemory>();
    }
    // Releases the two fixtures in the reverse order of init: the chain-bar memory goes before the
    // kit fixture.
    void cleanup()
    {
        m_chainBars.reset();
        m_kit.reset();
    }

    // Checks that the draft flows from the store into the box and back, that every edit gives a
    // new request identifier, and that construction, showing, and setting an unchanged value keep
    // it.
    void theDraftGoesBothWaysWithOneIdentifierPerMessage()
    {
        ConversationComposerStore store;
        store.setDraft(QStringLiteral("kept from before"));
        // The identifier is captured before the bar exists, so any change caused by construction
        // or by show() fails the next comparison.
        const QUuid first = store.requestID();
        // The last argument is the can-send predicate; this test does not send, so it answers
        // true.
        ConversationComposerBar bar(store, *m_chainBars, inputs(), [] { return true; });
        bar.resize(640, 200);
        bar.show();
        // Showing the bar is not an edit.
        QCOMPARE(store.requestID(), first);
        auto *editor = bar.findChild<ImagePasteTextView *>(QStringLiteral("messageDraft"));
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), u"kept from before"_qs);

        // The spy is attached after construction, so it counts only the typed "!": one keystroke,
        // exactly one draftChanged.
        QSignalSpy drafts(&store, &ConversationComposerStore::draftChanged);
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral("!"));
        QCOMPARE(store.draft(), u"kept from before!"_qs);
        QCOMPARE(drafts.size(), 1);
        const QUuid typed = store.requestID();
        QVERIFY(typed != first);
        // Backspace brings the text back to its starting value, yet the identifier becomes a third
        // value. It follows each edit, not the content.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(store.draft(), u"kept from before"_qs);
        QVERIFY(store.requestID() != typed && store.requestID() != first);

        // The screen clears the draft after a send: the box follows.
        store.setDraft(QString());
        // The other direction: a store change replaces the box's text.
        QCOMPARE(editor->toPlainText(), QString());
        const QUuid cleared = store.requestID();
        store.setDraft(QString()); // the same value: nobody is told, the identifier stays
        QCOMPARE(store.requestID(), cleared);
    }

    // Checks which attachment changes give a new identifier: a rename in the same position keeps
    // it, while a new order changes it. The picking flag and the error line are also checked to
    // travel both ways.
    void attachmentsChangeTheIdentifierOnlyWhenTheFilesDo()
    {
        ConversationComposerStore store;
        ConversationComposerBar bar(store, *m_chainBars, inputs(), [] { return true; });
        const DraftAttachment a = attachment(QStringLiteral("a.txt"));
        const DraftAttachment b = attachment(QStringLiteral("b.txt"));
        // Attachments set through the bar's draft are written through to the store, in the same
        // order.
        bar.draft().setAttachments({a, b});
        QCOMPARE(store.attachments(), (QList<DraftAttachment>{a, b}));
        const QUuid two = store.requestID();
        // The same file under a new name in the same place.
        DraftAttachment renamed = a;
        renamed.name = QStringLiteral("renamed.txt");
        bar.draft().setAttachments({renamed, b});
        QCOMPARE(store.attachments().first().name, u"renamed.txt"_qs);
        QCOMPARE(store.requestID(), two);
        // The same two files swapped: the order alone counts as a change of files.
        bar.draft().setAttachments({b, renamed});
        QVERIFY(store.requestID() != two);
        // The picker flag and the error line go both ways too.
        store.setPicking(true);
        QVERIFY(bar.draft().loading());
        bar.draft().setError(QStringLiteral("没有发送"));
        QCOMPARE(store.actionError(), std::optional<QString>(u"没有发送"_qs));
    }

    void theQuoteShowsAndGoes()
    {
        ConversationComposerStore store;
        ConversationComposerBar bar(store, *m_chainBars, inputs(), [] { return true; });
        bar.resize(640, 300);
        bar.show();
        auto *quote = bar.findChild<QWidget *>(QStringLiteral("quotePreview"));
        QVERIFY(quote);
        // With no quoted text in the store, the quote row exists but is hidden.
        QVERIFY(!quote->isVisible());
        store.setQuotedText(QStringLiteral("a passage worth asking about"));
        store.invalidateRequestID();
        QVERIFY(quote->isVisible());
        QCOMPARE(bar.findChild<QLabel *>(QStringLiteral("quotedText"))->text(),
                 u"a passage worth asking about"_qs);
        auto *remove = bar.findChild<QToolButton *>(QStringLiteral("removeQuoteButton"));
        QCOMPARE(remove->accessibleName(), u"移除引用"_qs);
        const QUuid quoted = store.requestID();
        // A single click on the remove button clears the quote in the store, changes the
        // identifier and hides the row. It also plays exactly one haptic of kind action, since the
        // fixture started this test with none.
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(!store.quotedText());
        QVERIFY(store.requestID() != quoted);
        QVERIFY(!quote->isVisible());
        QCOMPARE(m_kit->hapticKinds(), QList<HapticKind>{HapticKind::action});
    }

    void actionsReachTheScreen()
    {
        ConversationComposerStore store;
        bool canSend = false;
        // canSend is captured by reference so the test can flip the predicate's answer between the
        // two sends.
        ConversationComposerBar bar(store, *m_chainBars, inputs(), [&canSend] { return canSend; });
        QSignalSpy submitted(&bar, &ConversationComposerBar::submitRequested);
        QSignalSpy stopped(&bar, &ConversationComposerBar::stopRequested);
        // With the predicate answering false, the send action emits no submitRequested.
        bar.composer()->runAction(chatcomposer::Action::send);
        QCOMPARE(submitted.size(), 0); // nothing can be sent yet
        canSend = true;
        // The test renders again with unchanged inputs before the second send, so the predicate's
        // new answer is read after canSend changed.
        bar.setInputs(bar.inputs()); // the screen renders again: asked anew
        bar.composer()->runAction(chatcomposer::Action::send);
        QCOMPARE(submitted.size(), 1);
        ConversationComposerBar::Inputs running = bar.inputs();
        // Stop is run only after the inputs say a reply is running.
        running.running = true;
        bar.setInputs(running);
        bar.composer()->runAction(chatcomposer::Action::stop);
        QCOMPARE(stopped.size(), 1);
    }

    // The bar shows the chain bar for a chain in chain mode or handed on,
    // unless it was closed for this chain and segment, and names the trail.
    void theChainBarShowsForHandoffChains_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("chainMode");
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("closedBefore");
        QTest::addColumn<QString>("trail"); // empty: no bar
        // With `present` false the inputs carry no chain at all, so the segment count of 0 is
        // never used.
        QTest::newRow("no chain") << false << false << 0 << false << QString();
        // One segment and no chain mode: nothing was handed on, so the chain is present but gets
        // no bar.
        QTest::newRow("one segment, not in chain mode") << true << false << 1 << false << QString();
        QTest::newRow("chain mode, first segment") << true << true << 1 << false << u"联合模式"_qs;
        // Segment 1 ran on claude, segment 2 on codex: the previous engine's name.
        QTest::newRow("handed on") << true << false << 2 << false << u"来自 Claude"_qs;
        // The closed chain equals the shown one (same logical ID, active seg-2), so the bar stays
        // away.
        QTest::newRow("handed on, closed before") << true << false << 2 << true << QString();
        QTest::newRow("chain mode, closed before") << true << true << 1 << true << QString();
    }
    void theChainBarShowsForHandoffChains()
    {
        QFETCH(bool, present);
        QFETCH(bool, chainMode);
        QFETCH(int, segments);
        QFETCH(bool, closedBefore);
        QFETCH(QString, trail);
        HandoffChainBarMemory memory;
        // The chain is closed through a separate copy built by chain(), while the bar gets another
        // copy. Closing therefore matches chains by their contents, not by object identity.
        if (closedBefore)
            memory.close(chain(chainMode, segments));
        ConversationComposerStore store;
        ConversationComposerBar::Inputs in = inputs();
        if (present)
            in.handoffChain = chain(chainMode, segments);
        ConversationComposerBar bar(store, memory, in, [] { return true; });
        bar.setChainMemory(&memory);
        bar.show();
        // A bar exists exactly when a trail is expected. There is exactly one HandoffChainBar
        // child, so no hidden or leftover second bar is accepted.
        QCOMPARE(bar.chainBar() != nullptr, !trail.isEmpty());
        QCOMPARE(bar.findChildren<HandoffChainBar *>().size(), trail.isEmpty() ? 0 : 1);
        if (trail.isEmpty())
            return;
        QCOMPARE(bar.findChild<QLabel *>(u"handoffChainTrail"_qs)->text(), trail);
        // A new render with the same chain keeps the same bar.
        QWidget *shown = bar.chainBar();
        // Rendering again with the same chain must return the very same widget pointer, not a
        // rebuilt bar.
        bar.setInputs(in);
        QCOMPARE(bar.chainBar(), shown);
        // The transcript without the chain takes the bar away.
        in.handoffChain.reset();
        bar.setInputs(in);
        QVERIFY(!bar.chainBar());
    }

    // Closed by its button, the bar stays closed for that chain and segment,
    // also in another screen of the same conversation, and comes back with
    // the next handoff (a new active segment).
    void aClosedChainBarStaysClosedUntilTheNextHandoff()
    {
        HandoffChainBarMemory memory;
        ConversationComposerStore store;
        ConversationComposerBar::Inputs in = inputs();
        in.handoffChain = chain(false, 2);
        ConversationComposerBar bar(store, memory, in, [] { return true; });
        bar.setChainMemory(&memory);
        ConversationComposerStore otherStore;
        // A second bar with its own store but the same memory stands for another screen of the
        // conversation. It is never shown, yet it must also lose its chain bar.
        ConversationComposerBar other(otherStore, memory, in, [] { return true; });
        other.setChainMemory(&memory);
        bar.show();
        QVERIFY(bar.chainBar() && other.chainBar());

        // Clicking close marks the chain closed in the memory and persists it in the defaults. The
        // stored entry is the logical ID and the active segment joined by "/", here
        // "logical/seg-2".
        QTest::mouseClick(bar.findChild<QToolButton *>(u"handoffChainClose"_qs), Qt::LeftButton);
        QVERIFY(memory.isClosed(*in.handoffChain));
        QCOMPARE(m_kit->env.defaults().value(HandoffChainBarMemory::storageKey).toStringList(),
                 QStringList{u"logical/seg-2"_qs});
        QVERIFY(!bar.chainBar());
        QVERIFY(!other.chainBar());
        // Rendering again with the same closed chain does not bring the bar back.
        bar.setInputs(in);
        QVERIFY(!bar.chainBar());

        // Three segments make seg-3 the active one, which is not in the memory, so a new bar
        // appears. Its trail names seg-2's engine, Codex.
        in.handoffChain = chain(false, 3);
        bar.setInputs(in);
        QVERIFY(bar.chainBar());
        // (The closed bar may still be fading out beside it.)
        QCOMPARE(bar.chainBar()->findChild<QLabel *>(u"handoffChainTrail"_qs)->text(), u"来自 Codex"_qs);
    }

    // The bar closes itself when its time runs out ("app.handoffChainBarSeconds"
    // of 0.0004 s is no time at all), and remembers it as closed.
    void theChainBarClosesItselfWhenItsTimeRunsOut()
    {
        // The setting is written before the bar is built, so the bar's timer uses the tiny
        // duration. QTRY_VERIFY then runs the event loop until the bar is gone.
        m_kit->env.defaults().set(QStringLiteral("app.handoffChainBarSeconds"), 0.0004);
        HandoffChainBarMemory memory;
        ConversationComposerStore store;
        ConversationComposerBar::Inputs in = inputs();
        in.handoffChain = chain(true, 1);
        ConversationComposerBar bar(store, memory, in, [] { return true; });
        bar.setChainMemory(&memory);
        QVERIFY(bar.chainBar());
        QTRY_VERIFY(!bar.chainBar());
        QVERIFY(memory.isClosed(*in.handoffChain));
    }

    // The hand-on menu lists the workspace's targets without the
    // conversation's own account; a target hands over in one step, the last
    // entry opens the full choices.
    void theChainBarMenuHandsOnOrOpensTheChoices()
    {
        // The workspace holds acct-1 (the conversation's own account, as in inputs()) and acct-2
        // on codex. Only acct-2 may appear as a target.
        Workspace workspace;
        QJsonArray accounts{fixtures::accountJson(QStringLiteral("acct-1")),
                            fixtures::accountJson(QStringLiteral("acct-2"), QStringLiteral("codex"))};
        WorkspaceTestAccess::setInfo(workspace,
                                     fixtures::info(fixtures::infoJson(accounts, QStringLiteral("acct-1"))));
        HandoffChainBarMemory memory;
        ConversationComposerStore store;
        ConversationComposerBar::Inputs in = inputs();
        in.handoffChain = chain(true, 2);
        ConversationComposerBar::Operations operations;
        // The operations give the bar the workspace's model controls and a live account list; they
        // are moved into the bar.
        operations.controls = ModelControlsSource{&workspace, nullptr};
        operations.accounts = [&workspace] { return workspace.accounts(); };
        ConversationComposerBar bar(
            store, memory, in, [] { return true; }, std::move(operations));
        bar.setChainMemory(&memory);
        QSignalSpy handoffs(&bar, &ConversationComposerBar::seamlessHandoffRequested);
        QSignalSpy choices(&bar, &ConversationComposerBar::handoffRequested);
        auto *menu = bar.findChild<QMenu *>(u"handoffChainMenu"_qs);
        QVERIFY(menu);
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << (action->isSeparator() ? u"—"_qs : action->objectName());
        QCOMPARE(entries, (QStringList{u"handoffChainTarget-acct-2"_qs, u"—"_qs, u"handoffChainOptions"_qs}));
        // Triggering a target emits seamlessHandoffRequested with the target account ID as the
        // first argument. The options entry emits handoffRequested instead.
        menu->findChild<QAction *>(u"handoffChainTarget-acct-2"_qs)->trigger();
        QCOMPARE(handoffs.size(), 1);
        QCOMPARE(handoffs.first().first().toString(), u"acct-2"_qs);
        menu->findChild<QAction *>(u"handoffChainOptions"_qs)->trigger();
        QCOMPARE(choices.size(), 1);
        // Choosing does not close the bar.
        QVERIFY(bar.chainBar());
    }

    void handoffClock_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("shown");
        // The clock shows minutes and seconds only. A negative elapsed time shows as 0:00, and
        // minutes keep growing past an hour: 3665 s = 61 × 60 + 5 gives "61:05".
        QTest::newRow("start") << qint64(0) << u"0:00"_qs;
        QTest::newRow("started in the future") << qint64(-5) << u"0:00"_qs;
        QTest::newRow("seconds") << qint64(9) << u"0:09"_qs;
        QTest::newRow("an hour, no hour field") << qint64(3600) << u"60:00"_qs;
        QTest::newRow("61 minutes 5 seconds") << qint64(3665) << u"61:05"_qs;
    }
    void handoffClock()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, shown);
        QCOMPARE(handoffprogress::elapsed(seconds), shown);
    }

    // While a one-step handoff from the conversation runs, the bar shows its
    // card: the export step, then the wait with a clock from the start, the
    // note for a long conversation; it goes when the handoff ends.
    void theHandoffCardFollowsTheHandoff()
    {
        ConversationComposerStore store;
        ConversationComposerBar::Inputs in = inputs();
        in.handoffSource = QStringLiteral("Claude");
        // The fields are, in order: the target's name (shown in the wait step), the phase, the
        // start time and the long-conversation flag. All are changed later through handingOff.
        in.handingOff = ConversationComposerBar::Inputs::HandingOff{QStringLiteral("Codex"), HandoffPhase::exporting,
                                                          m_kit->clock.now(), false};
        ConversationComposerBar bar(store, *m_chainBars, in, [] { return true; });
        QVERIFY(bar.handoffCard());
        auto *card = bar.findChild<HandoffProgressCard *>(u"handoffProgress"_qs);
        QVERIFY(card);
        QCOMPARE(bar.findChild<QLabel *>(u"handoffExportStep"_qs)->text(), u"导出 Claude 的对话"_qs);
        QCOMPARE(bar.findChild<QLabel *>(u"handoffWaitStep"_qs)->text(), u"等待 Codex 接手"_qs);
        QCOMPARE(bar.findChild<QLabel *>(u"handoffNote"_qs)->text(),
                 u"接手后会自动打开它的对话，可能需要几十秒。"_qs);
        QCOMPARE(card->clockText(), QString()); // no clock while exporting

        in.handingOff->phase = HandoffPhase::waiting;
        // The handoff started 61 × 60 + 4 seconds before the kit's clock reads now, so the card
        // shows "61:04". Advancing that fake clock by one second gives "61:05" without a new
        // setInputs, so the card ticks on the kit's clock by itself.
        in.handingOff->startedAt = m_kit->clock.now().addSecs(-(61 * 60 + 4));
        in.handingOff->longConversation = true;
        bar.setInputs(in);
        // The new phase updates the existing card in place rather than replacing it.
        QCOMPARE(bar.findChild<HandoffProgressCard *>(u"handoffProgress"_qs), card); // the same card
        QCOMPARE(card->clockText(), u"61:04"_qs);
        m_kit->clock.advance(1);
        QCOMPARE(card->clockText(), u"61:05"_qs);
        QCOMPARE(bar.findChild<QLabel *>(u"handoffNote"_qs)->text(),
                 u"由于您的会话较长，接力过程请您稍等。接手后会自动打开它的对话。"_qs);

        in.handingOff.reset();
        bar.setInputs(in);
        QVERIFY(!bar.handoffCard());
        QVERIFY(!bar.findChild<HandoffProgressCard *>(u"handoffProgress"_qs));
        m_kit->clock.advance(1); // the clock of the card that went ticks no more
    }

    void theHandoffCardStandsAboveEverything()
    {
        HandoffChainBarMemory memory;
        ConversationComposerStore store;
        store.setQuotedText(QStringLiteral("quoted"));
        ConversationComposerBar::Inputs in = inputs();
        in.handoffChain = chain(false, 2);
        in.handoffSource = QStringLiteral("Claude");
        in.handingOff = ConversationComposerBar::Inputs::HandingOff{QStringLiteral("Codex"), HandoffPhase::waiting,
                                                          m_kit->clock.now(), false};
        ConversationComposerBar bar(store, memory, in, [] { return true; });
        bar.setChainMemory(&memory);
        bar.resize(640, 400);
        bar.show();
        // After show() the bar is resized to its own size hint and events are processed, so child
        // positions are settled before they are compared.
        bar.resize(640, bar.sizeHint().height());
        QCoreApplication::processEvents();
        // Returns a named child's top edge in the bar's coordinates. Expected order from top to
        // bottom: handoff card, chain bar, quote, composer.
        auto top = [&bar](const char *name) {
            auto *widget = bar.findChild<QWidget *>(QString::fromLatin1(name));
            return widget->mapTo(&bar, QPoint(0, 0)).y();
        };
        QVERIFY(top("handoffProgress") < top("handoffChainBar"));
        QVERIFY(top("handoffChainBar") < top("quotePreview"));
        QVERIFY(top("quotePreview") < top("chatComposer"));
        // A chain bar that comes back after the handoff card went still sits
        // above the quote.
        in.handingOff.reset();
        // Closing seg-2 and moving to seg-3 makes the chain bar a new one, created after the card
        // went. It must still be placed above the quote.
        memory.close(*in.handoffChain);
        in.handoffChain = chain(false, 3);
        bar.setInputs(in);
        bar.resize(640, bar.sizeHint().height());
        QCoreApplication::processEvents();
        QVERIFY(!bar.findChild<QWidget *>(QStringLiteral("handoffProgress")));
        QVERIFY(top("handoffChainBar") < top("quotePreview"));
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("relay");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("relay, light") << false << true;
        QTest::newRow("relay, dark") << true << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        QFETCH(bool, relay);
        m_kit->theme.setDark(dark);
        ConversationComposerStore store;
        store.setQuotedText(QStringLiteral(
            "The build fails because the target links a library that is not installed; the link line "
            "names it twice and the second one wins. 构建失败是因为链接了一个没有安装的库。"));
        store.setDraft(QStringLiteral("Why does the second one win?"));
        HandoffChainBarMemory memory;
        ConversationComposerBar::Inputs in = inputs();
        in.handoffChain = chain(false, 2);
        if (relay) {
            in.handoffSource = QStringLiteral("Claude");
            in.handingOff = ConversationComposerBar::Inputs::HandingOff{
                QStringLiteral("Codex"), HandoffPhase::waiting, m_kit->clock.now().addSecs(-42), false};
        }
        ConversationComposerBar bar(store, memory, in, [] { return true; });
        bar.setChainMemory(&memory);
        // Uses heightForWidth at the render width when the bar supports it, otherwise the size
        // hint.
        auto height = [&bar] {
            return bar.hasHeightForWidth() ? bar.heightForWidth(760) : bar.sizeHint().height();
        };
        bar.resize(760, height());
        bar.show();
        QCoreApplication::processEvents();
        // Resizing again after the first layout pass picks up a height that may have changed once
        // the bar was shown.
        bar.resize(760, height());
        // For example, relay and dark give "composer-bar-relay-dark.png", and neither gives
        // "composer-bar-light.png".
        QVERIFY(bar.grab().save(
            renders() +
            QStringLiteral("/composer-bar-%1%2.png").arg(relay ? "relay-" : "", dark ? "dark" : "light")));
    }
};

} // namespace testconversationcomposerbar

QTEST_MAIN(testconversationcomposerbar::TestConversationComposerBar)
#include "TestConversationComposerBar.moc"
