/*
 * Drives the real timeline row widgets and checks their names, measured heights, in-place updates,
 * clicks, keys, wheel and context menus, and the clipboard and haptic feedback they produce. Views
 * come from TimelineRowViews::create with a TimelineRowContext, or are built directly when a test
 * needs the constructor's own arguments. Calls turns each ReaderActions callback into a list of
 * recorded arguments, and its resource loader answers synchronously from an optional function. A
 * SharedHaptics made in init lets playedCount count feedback in each test, and a SharedClock over
 * a ManualClock lets delivery tests move time by hand. The member caches last across test
 * functions, so tests that depend on cache contents build their own.
 */
#include "SharedClock.h"
#include "SharedHaptics.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "TimelineRowFixtures.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "rounds/core/AttachmentPhotos.h"
#include "rounds/core/UserTurnAttachments.h"
#include "timeline/ConversationAssistantFooterView.h"
#include "timeline/ConversationCodeBlockView.h"
#include "timeline/ConversationDeliveryLabel.h"
#include "timeline/ConversationTableBlockView.h"
#include "timeline/PreparedUserMessageRow.h"
#include "timeline/TimelineRowViews.h"
#include "timeline/UserAttachmentPhotoView.h"
#include "transcript/NativeReadingText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace testtimelinerowviews {

using namespace rowfixtures;
using Kind = ChatTimelineRow::Kind;

namespace {
// A prose line followed by a two-line swift fence. The copy test expects the fence lines stripped,
// and the expand test expects them kept.
const QString codeReply = u"Run this:\n\n```swift\nlet x = 1\nprint(x)\n```\n"_qs;
// Five columns, a header and two body rows, wide enough that the grid has to scroll sideways at a
// width of 320.
const QString tableReply =
    u"| Name | Kind | Size | Owner | Description of the file |\n|---|---|---|---|---|\n"
    "| main.cpp | source | 12 KB | alice | the entry point of the whole program |\n"
    "| README.md | text | 3 KB | bob | how to build and run it |\n"_qs;

// What the reading callbacks were asked to do.
struct Calls
{
    // Each list gathers the arguments of one ReaderActions callback, in the order of the calls.
    QStringList opened, quoted, expanded, exported;
    QList<std::optional<QString>> handedOff;
    QStringList loads;
    // The lambdas capture this, so a Calls must outlive every view holding its actions.
    // loadResourceData calls done before it returns. Without a load function every request answers
    // nullopt, and each request's link is still recorded in loads.
    ReaderActions actions(std::function<std::optional<QByteArray>(const QString &)> load = {})
    {
        ReaderActions made;
        made.open = [this](const QString &link) { opened << link; };
        made.quote = [this](const QString &text) { quoted << text; };
        made.expand = [this](const QString &text) { expanded << text; };
        made.exportText = [this](const QString &text) { exported << text; };
        made.handoffConversation = [this](const std::optional<QString> &turn) { handedOff << turn; };
        made.loadResourceData = [this, load](const QString &link,
                                             std::function<void(std::optional<QByteArray>)> done) {
            loads << link;
            done(load ? load(link) : std::nullopt);
        };
        return made;
    }
};

// Counts the feedback recorded by the shared Haptics. Tests expect it to be zero at the start of
// each test, relying on the SharedHaptics made in init.
int playedCount()
{
    return int(Haptics::shared().played().size());
}
} // namespace

class TestTimelineRowViews final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedLook> m_look;
    std::unique_ptr<SharedHaptics> m_haptics;
    // Not rebuilt in init, so anything stored here by one test stays for the next.
    AttachmentPhotoCache m_photos;
    AttachmentImageCache m_images;

    // calls is ignored. Only mutableCalls wires callbacks, and without it the context keeps
    // default ReaderActions. No toggleRound is set here.
    TimelineRowContextPtr context(const Calls *calls = nullptr, Calls *mutableCalls = nullptr)
    {
        Q_UNUSED(calls);
        auto made = std::make_shared<TimelineRowContext>();
        made->sizes = TimelineListPlan::sizes(1.0, ReadingSize::standard);
        made->photoCache = &m_photos;
        made->imageCache = &m_images;
        if (mutableCalls)
            made->actions = mutableCalls->actions();
        return made;
    }

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
        m_haptics = std::make_unique<SharedHaptics>();
    }
    void cleanup()
    {
        m_haptics.reset();
        m_look.reset();
        m_environment.reset();
    }

    // Every kind gets a view named after its row that can be measured
    // before it is shown; tail rows take no room.
    void everyKindHasAMeasurableView_data()
    {
        QTest::addColumn<ChatTimelineRow>("row");
        QTest::addColumn<bool>("takesRoom");
        Transcript::Turn notice;
        notice.id = u"n1"_qs;
        notice.role = u"notice"_qs;
        notice.text = u"已切换模型"_qs;
        Transcript::Turn reply;
        reply.id = u"a1"_qs;
        reply.role = u"assistant"_qs;
        QTest::newRow("divider") << row(u"divider-r1"_qs, Kind::timeDivider,
                                        ChatTimelineRow::TimeDivider{QDateTime::currentDateTime()})
                                 << true;
        QTest::newRow("collapsed round") << row(u"collapsed-r1"_qs, Kind::collapsedRound,
                                                ChatTimelineRow::CollapsedRound{3, u"修复登录"_qs})
                                         << true;
        QTest::newRow("round header")
            << row(u"header-r1"_qs, Kind::roundHeader, ChatTimelineRow::RoundHeader{3}) << true;
        QTest::newRow("user") << userRow(userTurn(u"u1"_qs, u"你好"_qs)) << true;
        // The activity row and both tail rows are expected to measure zero height. Every other
        // kind, including the payload-less truncated notice, must measure more than zero.
        QTest::newRow("activity") << row(u"activity-r1"_qs, Kind::roundActivity,
                                         ChatTimelineRow::RoundActivity{})
                                  << false;
        QTest::newRow("notice") << row(u"notice-n1"_qs, Kind::noticeMessage,
                                       ChatTimelineRow::NoticeMessage{{{notice}, 0}})
                                << true;
        ChatTimelineRow::AssistantAuthor author{{{reply}, 0}, u"demo"_qs, true};
        QTest::newRow("author") << row(u"author-a1"_qs, Kind::assistantAuthor, author) << true;
        QTest::newRow("prose") << proseRow(u"a1"_qs, u"Some **bold** reply text."_qs) << true;
        QTest::newRow("code") << codeRow(u"a1"_qs, codeReply, u"swift"_qs) << true;
        QTest::newRow("table") << tableRow(u"a1"_qs, tableReply) << true;
        QTest::newRow("footer") << footerRow(u"a1"_qs, u"reply"_qs, u"用时 12 秒"_qs) << true;
        QTest::newRow("truncated") << row(u"truncated"_qs, Kind::truncatedNotice, std::monostate{},
                                          std::nullopt)
                                   << true;
        QTest::newRow("tail cards") << row(u"tail-cards"_qs, Kind::tailCards, std::monostate{}, std::nullopt)
                                    << false;
        QTest::newRow("tail status") << row(u"tail-status"_qs, Kind::tailStatus, std::monostate{},
                                            std::nullopt)
                                     << false;
    }
    void everyKindHasAMeasurableView()
    {
        QFETCH(ChatTimelineRow, row);
        QFETCH(bool, takesRoom);
        // The view has no parent and is never shown, so heightForWidth has to work on a hidden
        // widget. The name expected for "divider-r1", for example, is "timelineRow-divider-r1".
        std::unique_ptr<TimelineRowView> view(TimelineRowViews::create(row, context()));
        QCOMPARE(view->objectName(), u"timelineRow-"_qs + row.id);
        QCOMPARE(view->kind(), row.kind);
        QVERIFY(!view->isVisible());
        const int height = view->heightForWidth(600);
        if (takesRoom)
            QVERIFY2(height > 0, qPrintable(QString::number(height)));
        else
            QCOMPARE(height, 0);
    }

    // update keeps the same NativeReadingText child while the kind stays the same, and the longer
    // text measures taller at 300. Passing an equal row again leaves the compositions counter
    // unchanged. A footer row is refused with false and leaves both kind and row as they were, so
    // callers must make a new view when the kind changes.
    void updatesInPlaceUntilTheKindChanges()
    {
        auto shared = context();
        std::unique_ptr<TimelineRowView> view(
            TimelineRowViews::create(proseRow(u"a1"_qs, u"One line."_qs), shared));
        auto *text = view->findChild<NativeReadingText *>(u"replyProse"_qs);
        QVERIFY(text);
        const int narrow = view->heightForWidth(300);
        // A streamed reply grows: the same view and text show it.
        ChatTimelineRow longer = proseRow(u"a1"_qs, u"One line.\n\nAnd a second paragraph that goes on for a "
                                                    "while, long enough to wrap at three hundred points."_qs);
        QVERIFY(view->update(longer));
        QCOMPARE(view->findChild<NativeReadingText *>(u"replyProse"_qs), text);
        QVERIFY(view->heightForWidth(300) > narrow);
        QCOMPARE(view->row(), longer);
        // An equal row changes nothing; another kind is refused as it stands.
        const int compositions = text->compositions();
        QVERIFY(view->update(longer));
        QCOMPARE(text->compositions(), compositions);
        QVERIFY(!view->update(footerRow(u"a1"_qs, u"x"_qs, std::nullopt)));
        QCOMPARE(view->kind(), Kind::proseSection);
        QCOMPARE(view->row(), longer);
    }

    // The context is copied so that only the sizes differ. Doubling the scale to 2.0 must make the
    // same code block taller at 600.
    void newSizesReachTheRows()
    {
        auto shared = context();
        std::unique_ptr<TimelineRowView> view(
            TimelineRowViews::create(codeRow(u"a1"_qs, codeReply, u"swift"_qs), shared));
        const int before = view->heightForWidth(600);
        auto bigger = std::make_shared<TimelineRowContext>(*shared);
        bigger->sizes = TimelineListPlan::sizes(2.0, ReadingSize::standard);
        view->setContext(bigger);
        QVERIFY(view->heightForWidth(600) > before);
    }

    void roundButtonsToggleTheirRound_data()
    {
        QTest::addColumn<ChatTimelineRow>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        // The last row argument, "round-12", is the key passed to toggleRound. The button's
        // accessible name carries the round number 12.
        QTest::newRow("collapsed") << row(u"c"_qs, Kind::collapsedRound,
                                          ChatTimelineRow::CollapsedRound{12, QString()}, u"round-12"_qs)
                                   << u"expandRound"_qs << u"展开轮次 12"_qs;
        QTest::newRow("header") << row(u"h"_qs, Kind::roundHeader, ChatTimelineRow::RoundHeader{12},
                                       u"round-12"_qs)
                                << u"collapseRound"_qs << u"收起轮次 12"_qs;
    }
    void roundButtonsToggleTheirRound()
    {
        QFETCH(ChatTimelineRow, row);
        QFETCH(QString, button);
        QFETCH(QString, name);
        QStringList toggled;
        // A bare context with only toggleRound set: no caches and default actions.
        auto shared = std::make_shared<TimelineRowContext>();
        shared->toggleRound = [&toggled](const QString &round) { toggled << round; };
        std::unique_ptr<TimelineRowView> view(TimelineRowViews::create(row, shared));
        auto *control = view->findChild<QAbstractButton *>(button);
        QVERIFY(control);
        QCOMPARE(control->accessibleName(), name);
        // The view is sized and shown so that the button can take the click and, later, keyboard
        // focus.
        view->resize(500, view->heightForWidth(500));
        view->show();
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(toggled, QStringList{u"round-12"_qs});
        // The click plays one feedback. The key press below is only checked for its second toggle.
        QCOMPARE(playedCount(), 1);
        // And by keyboard.
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        QCOMPARE(toggled.size(), 2);
    }

    // A "sent" turn timed at now keeps the waiting wording until exactly 10 seconds have passed.
    // It is unchanged at 9.9 and switches at 10.0 with no call on the row, so the label follows
    // the shared clock by itself.
    void deliveryWordingTurnsByItselfAfterTenSeconds()
    {
        ManualClock clock;
        // Declared before the row, so the clock the label depends on outlives it.
        SharedClock shared(clock);
        PreparedUserTurn turn = userTurn(u"u1"_qs, u"继续"_qs);
        turn.turn.delivery = u"sent"_qs;
        turn.timestampDate = clock.now();
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        // Built with no scale argument in AttachmentPhotoSources, and no photos are involved here.
        PreparedUserMessageRow row(turn, ReaderActions(), AttachmentPhotoSources{photos, images});
        auto *label = row.findChild<ConversationDeliveryLabel *>(u"deliveryLabel"_qs);
        QVERIFY(label);
        QCOMPARE(label->text(), u"等待送达确认"_qs);
        clock.advance(9.9);
        QCOMPARE(label->text(), u"等待送达确认"_qs);
        clock.advance(0.1);
        QCOMPARE(label->text(), u"已交给原窗口，还没看到它进入会话"_qs);
        QCOMPARE(label->accessibleName(), label->text());

        // A turn with no time shows the waited wording at once; the desktop
        // target has its own.
        turn.turn.deliveryTarget = u"desktop"_qs;
        // Without a timestamp the waited wording shows at once. setPayload reuses the same label
        // and gives the desktop target's own wording.
        turn.timestampDate.reset();
        row.setPayload(turn);
        QCOMPARE(row.findChild<ConversationDeliveryLabel *>(u"deliveryLabel"_qs), label);
        QCOMPARE(label->text(), u"已交给 Claude 桌面版，还没看到它进入会话"_qs);

        // No delivery: no line.
        turn.turn.delivery.reset();
        row.setPayload(turn);
        QVERIFY(!row.findChild<ConversationDeliveryLabel *>(u"deliveryLabel"_qs));
    }

    void staleDeadlineDoesNotRedrawANewState()
    {
        // The label was told a new state before its first deadline: the old
        // wait ends without touching it.
        ManualClock clock;
        SharedClock shared(clock);
        // Starts as "sent" with a deadline 10 seconds ahead, then changes to "delivered" at once.
        // After 11 seconds the text must still be the delivered wording.
        ConversationDeliveryLabel label(u"sent"_qs, std::nullopt, clock.now());
        label.setState(u"delivered"_qs, std::nullopt, clock.now());
        clock.advance(11);
        QCOMPARE(label.text(), u"已接收"_qs);
    }

    void bubbleShowsInterjectionShellTextAndActions()
    {
        Calls calls;
        PreparedUserTurn turn = userTurn(u"u1"_qs, u"git status"_qs);
        turn.isBash = true;
        turn.turn.interjected = true;
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        PreparedUserMessageRow row(turn, calls.actions(), AttachmentPhotoSources{photos, images});
        QVERIFY(row.findChild<QWidget *>(u"interjectionNote"_qs));
        QCOMPARE(row.findChild<QLabel *>(u"interjectionText"_qs)->text(), u"插话 · 加入了进行中的这一轮"_qs);
        auto *shell = row.findChild<QLabel *>(u"userShellText"_qs);
        QVERIFY(shell);
        QCOMPARE(shell->text(), u"git status"_qs);
        // Passes if the shell font is fixed pitch, hinted as monospace, or simply a different
        // family from the row's font.
        QVERIFY(shell->font().fixedPitch() || shell->font().styleHint() == QFont::Monospace ||
                shell->font().family() != row.font().family());

        // The hover actions keep their room and only show under the pointer.
        auto *actions = row.findChild<QWidget *>(u"userMessageActions"_qs);
        // The actions are hidden with opacity 0 rather than by hiding them, so their geometry
        // stays the same when hover sets opacity to 1.0.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(actions->graphicsEffect());
        QCOMPARE(effect->opacity(), 0.0);
        row.resize(600, row.heightForWidth(600));
        row.show();
        const QRect before = actions->geometry();
        row.setHovered(true);
        QCOMPARE(effect->opacity(), 1.0);
        QCOMPARE(actions->geometry(), before);

        // The buttons are found by their object names, "doc.on.doc" for copy and "quote.bubble"
        // for quote. Copy puts the readable text on the clipboard.
        QTest::mouseClick(actions->findChild<QToolButton *>(u"doc.on.doc"_qs), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), turn.readable);
        QCOMPARE(playedCount(), 1); // the hover copy plays feedback
        QTest::mouseClick(actions->findChild<QToolButton *>(u"quote.bubble"_qs), Qt::LeftButton);
        QCOMPARE(calls.quoted, QStringList{turn.readable});
        row.setHovered(false);
        QCOMPARE(effect->opacity(), 0.0);
    }

    void messageMenuActsOnTheWholeMessage()
    {
        Calls calls;
        // The upload marker turns the path into an attachment. The readable text then names it
        // ("report.pdf"), and menu copy is checked to carry that name.
        const PreparedUserTurn turn =
            userTurn(u"u7"_qs, u"看看这个"_qs + UserTurnAttachments::uploadMarker + u"/h/report.pdf"_qs);
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        PreparedUserMessageRow row(turn, calls.actions(), AttachmentPhotoSources{photos, images});
        // contextMenu returns a new menu that the caller owns, held here by unique_ptr.
        std::unique_ptr<QMenu> menu(row.contextMenu());
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.first()->objectName(), u"messageHandoff"_qs);
        auto entry = [&](const QString &name) { return menu->findChild<QAction *>(name); };
        entry(u"messageCopy"_qs)->trigger();
        // Copy puts the readable text, attachments as names, and plays no
        // feedback from the menu.
        QCOMPARE(QApplication::clipboard()->text(), turn.readable);
        QVERIFY(turn.readable.contains(u"report.pdf"_qs));
        // Copying from the menu plays no feedback, unlike the hover copy button in the previous
        // test.
        QCOMPARE(playedCount(), 0);
        entry(u"messageExpand"_qs)->trigger();
        QCOMPARE(calls.expanded, QStringList{turn.readable});
        entry(u"messageHandoff"_qs)->trigger();
        QCOMPARE(calls.handedOff, QList<std::optional<QString>>{u"u7"_qs});

        // With somewhere to hand it to, the seamless handoff comes first and
        // names the turn.
        QList<std::pair<QString, std::optional<QString>>> seamless;
        ReaderActions withTargets = calls.actions();
        // Once handoff targets exist, the menu leads with the seamless entry. Each target gets an
        // action named "messageSeamlessHandoff-" plus its account id, and triggering it passes the
        // account and the turn id.
        withTargets.handoffTargets = [] { return QList<HandoffTarget>{{u"acc-2"_qs, u"Work"_qs}}; };
        withTargets.seamlessHandoff = [&seamless](const QString &account,
                                                  const std::optional<QString> &turnID) {
            seamless.append({account, turnID});
        };
        row.setActions(withTargets);
        std::unique_ptr<QMenu> second(row.contextMenu());
        QCOMPARE(second->actions().first()->objectName(), u"messageSeamlessHandoff"_qs);
        second->findChild<QAction *>(u"messageSeamlessHandoff-acc-2"_qs)->trigger();
        QCOMPARE(seamless.size(), 1);
        QCOMPARE(seamless.first().first, u"acc-2"_qs);
        QCOMPARE(seamless.first().second, std::optional<QString>(u"u7"_qs));
    }

    void photosShowFromSentBytesOrFailAsAChip()
    {
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        // Stored under the uppercase ID while the target uses the lowercase one, so the photo must
        // be found through the ID without asking the host, as the loads check confirms.
        photos.store(u"8F14E45F-CEEA-467A-9575-9A8CBEA8D8C1"_qs, pngBytes(800, 600));
        const QString sent = u"file:///host/uploads/8f14e45f-ceea-467a-9575-9a8cbea8d8c1.png"_qs;
        const QString missing = u"file:///host/uploads/lost%20shot.png"_qs;
        const QString empty = u"file:///host/uploads/empty.png"_qs;
        Calls calls;
        // The host has no copy of the sent photo yet and nothing for the
        // others.
        ReaderActions actions = calls.actions([](const QString &link) -> std::optional<QByteArray> {
            if (link.endsWith(u"empty.png"_qs))
                return QByteArray();
            return std::nullopt;
        });
        PreparedUserTurn turn = userTurn(u"u1"_qs, u"三张图"_qs);
        turn.images = {sent, missing, empty};
        PreparedUserMessageRow row(turn, actions, AttachmentPhotoSources{photos, images, 2.0});
        const QList<UserAttachmentPhotoView *> views = row.findChildren<UserAttachmentPhotoView *>();
        QCOMPARE(views.size(), 3);
        UserAttachmentPhotoView *first = views.at(0);
        QCOMPARE(first->target(), sent);
        // Decoding may finish inside the constructor or later, so the test waits for loaded only
        // when the view is still loading.
        if (first->look() != AttachmentPhotos::Look::image) {
            QCOMPARE(first->look(), AttachmentPhotos::Look::loading);
            QSignalSpy loaded(first, &UserAttachmentPhotoView::loaded);
            QVERIFY(loaded.wait());
        }
        QCOMPARE(first->look(), AttachmentPhotos::Look::image);
        QVERIFY(!calls.loads.contains(sent));
        // At scale 2.0 the 220-point limit gives 440 pixels, and the image cache holds the decode
        // at that size. An 800×600 picture at 220 wide is 220 × 600 / 800 = 165 high.
        QCOMPARE(first->maxPixel(), 440);
        QVERIFY(images.cached(sent, 440).has_value());
        // 220 points wide at most, in the picture's proportions.
        QCOMPARE(first->sizeHint(), QSize(220, 165));

        QCOMPARE(views.at(1)->look(), AttachmentPhotos::Look::failed);
        // A failed chip is named by the unescaped file name, so "lost%20shot.png" reads as "lost
        // shot.png".
        QCOMPARE(views.at(1)->accessibleName(), u"lost shot.png"_qs);
        // Empty bytes count as a failure, and nothing is kept for them.
        QCOMPARE(views.at(2)->look(), AttachmentPhotos::Look::failed);
        QVERIFY(!photos.lookup(empty).has_value());

        // Pressing any of them opens the attachment.
        row.resize(600, row.heightForWidth(600));
        row.show();
        for (UserAttachmentPhotoView *view : views)
            QTest::mouseClick(view, Qt::LeftButton);
        // Clicks open each target in order, whether the view shows an image or a failure chip.
        QCOMPARE(calls.opened, (QStringList{sent, missing, empty}));

        // A view made again for the same photo shows it at once.
        UserAttachmentPhotoView again(sent, actions, AttachmentPhotoSources{photos, images, 2.0});
        // The decoded image is already cached at 440, so a new view shows it without going through
        // loading.
        QCOMPARE(again.look(), AttachmentPhotos::Look::image);
    }

    void hostCopyIsKeptForTheNextLook()
    {
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        const QString target = u"file:///host/uploads/cat.png"_qs;
        const QByteArray bytes = pngBytes(100, 200);
        Calls calls;
        UserAttachmentPhotoView view(
            target, calls.actions([bytes](const QString &) { return std::optional<QByteArray>(bytes); }),
            AttachmentPhotoSources{photos, images, 1.0});
        QSignalSpy loaded(&view, &UserAttachmentPhotoView::loaded);
        if (view.look() != AttachmentPhotos::Look::image)
            QVERIFY(loaded.wait());
        QCOMPARE(view.look(), AttachmentPhotos::Look::image);
        // The bytes the host returned are stored in the photo cache under the target.
        QCOMPARE(photos.lookup(target), std::optional<QByteArray>(bytes));
        // A tall picture keeps its proportions within 220 points.
        QCOMPARE(view.sizeHint(), QSize(100, 200));
    }

    void undecodableBytesShowTheChip()
    {
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        const QString target = u"file:///host/uploads/notes.png"_qs;
        // The bytes are present but cannot be decoded, and the actions are empty, so there is no
        // host to ask.
        photos.storeTarget(target, QByteArray("not a picture"));
        UserAttachmentPhotoView view(target, ReaderActions(), AttachmentPhotoSources{photos, images, 1.0});
        QSignalSpy loaded(&view, &UserAttachmentPhotoView::loaded);
        if (view.look() == AttachmentPhotos::Look::loading)
            QVERIFY(loaded.wait());
        QCOMPARE(view.look(), AttachmentPhotos::Look::failed);
        // A failed decode puts nothing in the image cache.
        QCOMPARE(images.count(), 0);
    }

    void codeCardCopiesAndExpands()
    {
        Calls calls;
        auto shared = context(nullptr, &calls);
        std::unique_ptr<TimelineRowView> view(
            TimelineRowViews::create(codeRow(u"a1"_qs, codeReply, u"swift"_qs), shared));
        auto *card = view->findChild<ConversationCodeBlockView *>(u"codeBlock"_qs);
        QVERIFY(card);
        // The title label shows the fence's language, and the parsed code is expected to carry a
        // signature.
        QCOMPARE(card->findChild<QLabel *>(u"blockTitle-code"_qs)->text(), u"swift"_qs);
        QVERIFY(card->code()->signature().has_value());
        view->resize(600, view->heightForWidth(600));
        view->show();
        QTest::mouseClick(card->findChild<QToolButton *>(u"blockCopy-code"_qs), Qt::LeftButton);
        // Copy takes only the code lines, with no fence markers, and plays one feedback.
        QVERIFY(QApplication::clipboard()->text().startsWith(u"let x = 1\nprint(x)"_qs));
        QVERIFY(!QApplication::clipboard()->text().contains(u"```"_qs));
        QCOMPARE(playedCount(), 1);
        // The block menu is found as a child by name and its action is triggered without showing
        // it. Its single action expands the fenced source, beginning with "```swift".
        QMenu *menu = card->findChild<QMenu *>(u"blockMenu-code"_qs);
        QCOMPARE(menu->actions().size(), 1);
        menu->actions().first()->trigger();
        QCOMPARE(calls.expanded.size(), 1);
        QVERIFY(calls.expanded.first().startsWith(u"```swift"_qs));

        // Without a language the bar has no title.
        std::unique_ptr<TimelineRowView> plain(
            TimelineRowViews::create(codeRow(u"a2"_qs, u"```\nls\n```\n"_qs, QString()), shared));
        QVERIFY(!plain->findChild<QLabel *>(u"blockTitle-code"_qs));
    }

    void tableScrollsSidewaysAndExports()
    {
        Calls calls;
        auto shared = context(nullptr, &calls);
        std::unique_ptr<TimelineRowView> view(
            TimelineRowViews::create(tableRow(u"a1"_qs, tableReply), shared));
        auto *table = view->findChild<ConversationTableBlockView *>(u"tableBlock"_qs);
        QVERIFY(table);
        // Header cells semibold, body cells regular; three rows.
        QCOMPARE(table->findChild<QLabel *>(u"tableCell-0-0"_qs)->font().weight(), QFont::DemiBold);
        QCOMPARE(table->findChild<QLabel *>(u"tableCell-1-0"_qs)->font().weight(), QFont::Normal);
        QVERIFY(table->findChild<QLabel *>(u"tableCell-2-4"_qs));
        QVERIFY(!table->findChild<QLabel *>(u"tableCell-3-0"_qs));

        view->resize(320, view->heightForWidth(320));
        view->show();
        QScrollBar *bar = table->scrollArea()->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        // A sideways wheel (or shift and wheel) moves the grid.
        QWheelEvent wheel(QPointF(100, 20), table->scrollArea()->viewport()->mapToGlobal(QPointF(100, 20)),
                          QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->scrollArea()->viewport(), &wheel);
        QVERIFY(bar->value() > 0);
        // Also by keyboard.
        table->scrollArea()->setFocus();
        const int before = bar->value();
        QTest::keyClick(table->scrollArea(), Qt::Key_Right);
        QVERIFY(bar->value() > before);

        QTest::mouseClick(table->findChild<QToolButton *>(u"blockCopy-table"_qs), Qt::LeftButton);
        // The copy button gives tab-separated text starting with the header row. exportCsv, one of
        // the menu's two actions, sends quoted CSV to the export callback.
        QVERIFY(QApplication::clipboard()->text().startsWith(u"Name\tKind\tSize"_qs));
        QMenu *menu = table->findChild<QMenu *>(u"blockMenu-table"_qs);
        QCOMPARE(menu->actions().size(), 2);
        menu->findChild<QAction *>(u"exportCsv"_qs)->trigger();
        QCOMPARE(calls.exported.size(), 1);
        QVERIFY(calls.exported.first().startsWith(u"\"Name\",\"Kind\""_qs));
    }

    void footerActionsAndDuration()
    {
        Calls calls;
        auto shared = context(nullptr, &calls);
        const QString content = u"The whole reply, with **Markdown**."_qs;
        std::unique_ptr<TimelineRowView> view(
            TimelineRowViews::create(footerRow(u"a1"_qs, content, u"用时 1 分 5 秒"_qs), shared));
        auto *footer = view->findChild<ConversationAssistantFooterView *>(u"assistantFooter"_qs);
        QVERIFY(footer);
        auto *note = footer->findChild<QLabel *>(u"roundDuration"_qs);
        // The duration note shows the text given to footerRow exactly.
        QCOMPARE(note->text(), u"用时 1 分 5 秒"_qs);
        // Dimmed at rest, never hidden.
        QCOMPARE(footer->opacity(), ConversationAssistantFooterView::restingOpacity);
        view->resize(600, view->heightForWidth(600));
        view->show();
        QVERIFY(note->isVisible());
        QTest::mouseClick(footer->findChild<QToolButton *>(u"quote.bubble"_qs), Qt::LeftButton);
        QCOMPARE(calls.quoted, QStringList{content});
        QTest::mouseClick(footer->findChild<QToolButton *>(u"doc.on.doc"_qs), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), content);
        // The two clicks together leave exactly one feedback played.
        QCOMPARE(playedCount(), 1);
        std::unique_ptr<QMenu> menu(footer->contextMenu());
        // The footer's own menu quotes the same content, so the list grows to 2.
        menu->findChild<QAction *>(u"messageQuote"_qs)->trigger();
        QCOMPARE(calls.quoted.size(), 2);

        // The footer of an earlier reply has no duration.
        QVERIFY(view->update(footerRow(u"a1"_qs, content, std::nullopt)));
        QVERIFY(!note->isVisible());
    }

    void proseMenuEndsWithTheMessageEntries()
    {
        Calls calls;
        auto shared = context(nullptr, &calls);
        const QString content = u"A reply worth quoting."_qs;
        std::unique_ptr<TimelineRowView> view(TimelineRowViews::create(proseRow(u"a9"_qs, content), shared));
        view->resize(500, view->heightForWidth(500));
        view->show();
        auto *text = view->findChild<NativeReadingText *>(u"replyProse"_qs);
        // The event is sent to the text's viewport, not to the row. The menu is still open after
        // sendEvent returns, and it is found as the visible top-level QMenu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                text->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(text->viewport(), &event);
        QMenu *menu = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QMenu *>(widget); candidate && candidate->isVisible())
                menu = candidate;
        QVERIFY(menu);
        QAction *quote = menu->findChild<QAction *>(u"messageQuote"_qs);
        QVERIFY(quote);
        // The message entries are added after the text's own, with expand last. Quote gets the
        // whole reply and handoff gets the reply's id a9.
        QCOMPARE(menu->actions().last()->objectName(), u"messageExpand"_qs);
        quote->trigger();
        // The whole reply, as the builder gave it, with the reply's turn.
        QCOMPARE(calls.quoted, QStringList{content});
        menu->findChild<QAction *>(u"messageHandoff"_qs)->trigger();
        QCOMPARE(calls.handedOff, QList<std::optional<QString>>{u"a9"_qs});
        // Closed so that the open popup cannot be picked up by the top-level search of a later
        // test.
        menu->close();
    }

    void bubbleTextRightClickOffersTheMessageMenu()
    {
        Calls calls;
        const PreparedUserTurn turn = userTurn(u"u3"_qs, u"请解释一下这个函数。"_qs);
        AttachmentPhotoCache photos;
        AttachmentImageCache images;
        PreparedUserMessageRow row(turn, calls.actions(), AttachmentPhotoSources{photos, images});
        row.resize(600, row.heightForWidth(600));
        row.show();
        auto *text = row.findChild<NativeReadingText *>();
        QVERIFY(text);
        // Same route as the prose menu, through the bubble's NativeReadingText viewport. Quote
        // gets the turn's readable text.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                                text->viewport()->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(text->viewport(), &event);
        QMenu *menu = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QMenu *>(widget); candidate && candidate->isVisible())
                menu = candidate;
        QVERIFY(menu);
        menu->findChild<QAction *>(u"messageQuote"_qs)->trigger();
        QCOMPARE(calls.quoted, QStringList{turn.readable});
        menu->close();
    }

    void footerBrightensUnderThePointer()
    {
        ConversationAssistantFooterView footer(u"a1"_qs, u"text"_qs, std::nullopt, ReaderActions());
        footer.resize(400, footer.sizeHint().height());
        footer.show();
        // Built directly with no duration and empty actions. An enter event makes it hovered at
        // full opacity, and a leave event returns it to the resting opacity.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), footer.mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(&footer, &enter);
        QVERIFY(footer.hovered());
        QCOMPARE(footer.opacity(), 1.0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&footer, &leave);
        QCOMPARE(footer.opacity(), ConversationAssistantFooterView::restingOpacity);
    }

    void authorLine_data()
    {
        QTest::addColumn<bool>("showsAuthor");
        QTest::addColumn<std::optional<QString>>("delivery");
        QTest::addColumn<std::optional<QString>>("timestamp");
        QTest::addColumn<QString>("wording");
        QTest::newRow("name only") << true << std::optional<QString>() << std::optional<QString>()
                                   << QString();
        // "unconfirmed" without a timestamp gives the waited wording at once, with no clock
        // involved.
        QTest::newRow("delivery without time: waited at once")
            << true << std::optional<QString>(u"unconfirmed"_qs) << std::optional<QString>()
            << u"已交给原窗口，还没看到它进入会话"_qs;
        // With no author and no delivery the row holds nothing, and the test expects a height of
        // 0.
        QTest::newRow("nothing to show")
            << false << std::optional<QString>() << std::optional<QString>() << QString();
    }
    void authorLine()
    {
        QFETCH(bool, showsAuthor);
        QFETCH(std::optional<QString>, delivery);
        QFETCH(std::optional<QString>, timestamp);
        QFETCH(QString, wording);
        Transcript::Turn turn;
        turn.id = u"a1"_qs;
        turn.role = u"assistant"_qs;
        turn.delivery = delivery;
        turn.timestamp = timestamp;
        ChatTimelineRow::AssistantAuthor author{{{turn}, 0}, u"demo"_qs, showsAuthor};
        std::unique_ptr<TimelineRowView> view(
            TimelineRowViews::create(row(u"author-a1"_qs, Kind::assistantAuthor, author), context()));
        auto *name = view->findChild<QLabel *>(u"authorName"_qs);
        QCOMPARE(name != nullptr, showsAuthor);
        if (name)
            QCOMPARE(name->text(), u"demo"_qs);
        auto *label = view->findChild<ConversationDeliveryLabel *>(u"deliveryLabel"_qs);
        // A delivery label exists exactly when some wording is expected.
        QCOMPARE(label != nullptr, !wording.isEmpty());
        if (label)
            QCOMPARE(label->text(), wording);
        if (!showsAuthor)
            QCOMPARE(view->heightForWidth(600), 0);
    }
};

} // namespace testtimelinerowviews

QTEST_MAIN(testtimelinerowviews::TestTimelineRowViews)
#include "TestTimelineRowViews.moc"
