/*
 * Tests the conversation timeline host and the parts beneath it: the geometry that places rows
 * with padding and spacing, the row source that splits the builder's rows into a reused head and a
 * rebuilt tail, and the host that builds row views only near the viewport. The Screen helper owns
 * a scroll controller, prepared rounds and builder input, and pushes them into the host through
 * setContent. Tests then scroll with wheel events and keys and read positions through itemRect and
 * scrollPosition. The controller's follow flag, the follow button and the refresh action are
 * checked against those moves, and render cases save pictures of the host.
 */
#include "../ui-kit/KitFixture.h"
#include "TimelineHostFixture.h"
#include "rounds/core/AttachmentPhotos.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/FollowBottomOverlay.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"
#include "timeline/core/TimelineGeometry.h"
#include "timeline/core/TimelineRowSource.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

namespace testtimelinehost {

using namespace hostfixture;

namespace {
// The host of one conversation, on screen, 600 by 500.
struct Screen
{
    // Declared before host, which is built from it, so the controller exists first and is
    // destroyed after the host.
    ConversationScrollController controller;
    // input points at this list, so it has to stay in place while the host reads input. setRounds
    // assigns into it and does not move it.
    QList<PreparedRound> rounds;
    ChatTimelineBuilder::Input input;
    ConversationTimelineHost host{controller, stubs()};

    // Builds count rounds, turns screen reader mode off, shows the host at 600 by 500, and only
    // then hands it the content.
    explicit Screen(int count)
    {
        rounds = prepared(conversation(count));
        input.preparedRounds = &rounds;
        input.defaultAgent = QStringLiteral("Agent");
        host.setVoiceOver(false);
        host.resize(600, 500);
        host.show();
        host.setContent(input);
    }
    void setRounds(const QList<Transcript::Turn> &turns)
    {
        rounds = prepared(turns);
        host.setContent(input);
    }
    // Sets the live reply and running flag on the kept input and lays the host out again, as each
    // streamed chunk would.
    void stream(const QString &id, const QString &text, bool running = true)
    {
        input.liveReply = Job::LiveReply{id, text};
        input.running = running;
        host.setContent(input);
    }
    QWidget *viewport() { return host.viewport(); }
    // Where the item's top lies in the viewport.
    int shownAt(const QString &id) { return host.itemRect(id).top() - host.scrollPosition(); }
    // Sends one wheel event to the middle of the viewport. angle is in eighths of a degree, so 120
    // is one notch, and pixels is the trackpad delta.
    void wheel(QPoint angle, QPoint pixels = {})
    {
        const QPoint at = viewport()->rect().center();
        QWheelEvent event(at, viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport(), &event);
    }
};

// Holds a reload until the test lets it end.
class Gate final : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// Waits for the gate's signal, then ends normally or throws, so a refresh can be held open and
// then ended with or without failure.
QCoro::Task<> waitFor(Gate *gate, bool fails)
{
    co_await qCoro(gate, &Gate::opened);
    if (fails)
        throw std::runtime_error("offline");
}

// Row ids in order, so failed comparisons print readable lists.
QStringList ids(const QList<ChatTimelineRow> &rows)
{
    QStringList out;
    for (const ChatTimelineRow &row : rows)
        out << row.id;
    return out;
}
} // namespace

class TestTimelineHost final : public QObject
{
    Q_OBJECT
    std::unique_ptr<KitFixture> m_kit;
    // Caches kept for the test object's lifetime, because row contexts hold their addresses.
    AttachmentPhotoCache m_photos;
    AttachmentImageCache m_images;

private slots:
    void init() { m_kit = std::make_unique<KitFixture>(Language::chinese); }
    void cleanup() { m_kit.reset(); }

    // --- the geometry of the items

    void geometry_data()
    {
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<int>("content");
        // Rows sit below 24 of top padding, 12 apart, with 24 below the last. For 10, 20, 2 the
        // tops are 24, then 24+10+12 = 46, then 46+20+12 = 78, and the content is 78+2+24 = 104;
        // with no rows it is 24+24 = 48.
        QTest::newRow("none") << QList<int>{} << QList<int>{} << 48;
        QTest::newRow("one") << QList<int>{10} << QList<int>{24} << 58;
        QTest::newRow("spacing between") << QList<int>{10, 20, 2} << QList<int>{24, 46, 78} << 104;
        // An empty row takes no space of its own, nor spacing.
        QTest::newRow("empty row") << QList<int>{10, 0, 20} << QList<int>{24, 46, 46} << 90;
    }
    void geometry()
    {
        QFETCH(QList<int>, heights);
        QFETCH(QList<int>, tops);
        QFETCH(int, content);
        // All heights are set after the resize, before any top or content height is read.
        TimelineGeometry geometry;
        geometry.resize(heights.size());
        for (qsizetype i = 0; i < heights.size(); ++i)
            geometry.setHeight(i, heights.at(i));
        for (qsizetype i = 0; i < tops.size(); ++i)
            QCOMPARE(geometry.top(i), tops.at(i));
        QCOMPARE(geometry.contentHeight(), content);
    }

    void geometryFindsAndAnchors()
    {
        TimelineGeometry geometry;
        geometry.resize(4);
        for (int i = 0; i < 4; ++i)
            geometry.setHeight(i, 100); // tops 24, 136, 248, 360; content 484
        // The top padding counts as part of the first row.
        QCOMPARE(geometry.indexAt(0), 0);
        QCOMPARE(geometry.indexAt(135), 0); // the spacing after a row is its own
        QCOMPARE(geometry.indexAt(136), 1);
        // Past the content, indexAt answers the row count, one after the last row.
        QCOMPARE(geometry.indexAt(10000), 4);
        // Taking the second number as a height, 140 to 290 touches row 1 (136 to 235) and row 2
        // (248 to 347), which is the half-open range 1 to 3.
        QCOMPARE(geometry.range(140, 150), (std::pair<qsizetype, qsizetype>{1, 3}));
        // 484 of content less a 200 viewport leaves 284.
        QCOMPARE(geometry.maxScroll(200), 284);
        // The anchor is a row and the offset of its top from the scroll position: row 1 starts at
        // 136, and 136 - 150 = -14.
        const TimelineGeometry::Anchor anchor = geometry.anchorAt(150);
        QCOMPARE(anchor, (TimelineGeometry::Anchor{1, -14}));
        // Rows above the anchor grow: the anchor's row stays where it was.
        geometry.setHeight(0, 300);
        // Row 1 now starts at 24+300+12 = 336, so keeping it 14 above the viewport top needs a
        // scroll of 336+14 = 350.
        QCOMPARE(geometry.scrollFor(anchor, 200), 350);
        QCOMPARE(geometry.top(1) - geometry.scrollFor(anchor, 200), -14);
        // Never past either end.
        QCOMPARE(geometry.scrollFor({3, 5000}, 200), 0);
        QCOMPARE(geometry.scrollFor({3, -5000}, 200), geometry.maxScroll(200));
    }

    // --- the rows: head and tail together are the builder's rows

    void rowSourceIsTheBuildersList_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QString>("liveID");
        QTest::addColumn<QString>("liveText");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("focusMode");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<bool>("lead");
        QTest::addColumn<bool>("collapseNewest");
        QTest::addColumn<bool>("whole");
        const QString more = QStringLiteral(" and more");
        QTest::newRow("no rounds") << 0 << ""
                                   << "" << false << false << false << false << false << false << false;
        QTest::newRow("no rounds, live reply")
            << 0 << "x"
            << "hello" << true << false << false << false << false << false << false;
        QTest::newRow("truncated, one round")
            << 1 << ""
            << "" << false << true << false << false << false << false << false;
        QTest::newRow("live extends the newest reply")
            << 6 << "a-r5"
            << "__TEXT__ and more" << true << false << false << false << false << false << false;
        QTest::newRow("live reply of its own, cards after")
            << 6 << "live-1"
            << "streaming" << true << false << false << true << false << false << false;
        QTest::newRow("live reply of its own, cards lead")
            << 6 << "live-1"
            << "streaming" << true << false << false << true << true << false << false;
        // In these rows, only a live reply naming an older turn rather than the newest makes the
        // source build the whole list.
        QTest::newRow("live reply names an older turn")
            << 6 << "a-r2"
            << "__TEXT__ and more" << true << false << false << false << false << false << true;
        QTest::newRow("focus mode opens the newest")
            << 6 << ""
            << "" << false << false << true << false << false << false << false;
        QTest::newRow("collapsed newest")
            << 6 << "a-r5"
            << "__TEXT__ and more" << true << false << false << false << false << true << false;
    }
    void rowSourceIsTheBuildersList()
    {
        QFETCH(int, rounds);
        QFETCH(QString, liveID);
        QFETCH(QString, liveText);
        QFETCH(bool, running);
        QFETCH(bool, truncated);
        QFETCH(bool, focusMode);
        QFETCH(bool, cards);
        QFETCH(bool, lead);
        QFETCH(bool, collapseNewest);
        QFETCH(bool, whole);
        const QList<Transcript::Turn> turns = conversation(rounds);
        const QList<PreparedRound> list = prepared(turns);
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &list;
        input.truncated = truncated;
        input.focusMode = focusMode;
        input.running = running;
        input.defaultAgent = QStringLiteral("Agent");
        input.hasTailCards = cards;
        input.tailCardsLead = lead;
        // Collapsing uses the id of the newest prepared round.
        if (collapseNewest)
            input.collapsedRounds.insert(list.last().id());
        if (!liveID.isEmpty()) {
            QString text = liveText;
            // Replaces __TEXT__ with the recorded text of the turn the live reply names, so the
            // reply extends that turn; an id that names no turn leaves the text as it is.
            for (const Transcript::Turn &t : turns)
                if (t.id == liveID)
                    text.replace(QStringLiteral("__TEXT__"), t.text);
            input.liveReply = Job::LiveReply{liveID, text};
        }
        TimelineRowSource source;
        source.update(input);
        // Ids are compared first so a mismatch prints readably; the full rows are compared after.
        QCOMPARE(ids(source.rows()), ids(ChatTimelineBuilder::build(input)));
        QVERIFY(source.rows() == ChatTimelineBuilder::build(input));
        // builtWhole tells whether the source built the full list at once rather than in parts.
        QCOMPARE(source.builtWhole(), whole);
    }

    void noRoundsAtAll()
    {
        // The screen before any transcript: only the tail status.
        TimelineRowSource source;
        source.update(ChatTimelineBuilder::Input{});
        QCOMPARE(ids(source.rows()), QStringList{u"tail-status"_qs});
        ConversationScrollController controller;
        ConversationTimelineHost host(controller, stubs());
        host.resize(400, 300);
        host.show();
        host.setContent(ChatTimelineBuilder::Input{});
        // With no rounds no row view is built, yet the latest marker still has a height of 2, and
        // following the bottom counts as being at the bottom.
        QCOMPARE(host.builtViews(), 0);
        QCOMPARE(host.itemRect(u"latest"_qs).height(), 2);
        controller.requestFollowBottom();
        QVERIFY(host.atBottom());
    }

    void aGrowingReplyRebuildsOnlyTheNewestRound()
    {
        const QList<PreparedRound> list = prepared(conversation(30));
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &list;
        input.running = true;
        TimelineRowSource source;
        // The first update builds and returns true; afterwards, a change only in the live reply
        // returns false.
        QVERIFY(source.update(input));
        const QList<ChatTimelineRow> head = source.head();
        for (int step = 1; step <= 5; ++step) {
            input.liveReply = Job::LiveReply{QStringLiteral("live"), QStringLiteral("word ").repeated(step)};
            QVERIFY(!source.update(input));
            // The same data pointer shows the head list is shared, not rebuilt, while only the
            // tail changes.
            QCOMPARE(source.head().constData(), head.constData()); // the same list, not rebuilt
            QVERIFY(source.rows() == ChatTimelineBuilder::build(input));
        }
        // A repeated row id across the split is numbered as the whole list does.
        QList<PreparedRound> repeated = list;
        // Giving the last round's first other turn the id of the first round's makes a duplicate
        // across head and tail. The source then falls back to a whole build, and its rows still
        // equal the builder's.
        repeated.last().otherTurns.first().id = list.first().otherTurns.first().id;
        input.preparedRounds = &repeated;
        input.liveReply.reset();
        QVERIFY(source.update(input));
        QVERIFY(source.builtWhole());
        QVERIFY(source.rows() == ChatTimelineBuilder::build(input));
    }

    void aLongHeadIsBuiltInPartsAsOneList()
    {
        // More rounds than one part of the head holds, collapsed and open.
        QList<PreparedRound> list = prepared(conversation(300));
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &list;
        input.truncated = true;
        input.collapsedRounds = {list.at(3).id(), list.at(200).id()};
        input.liveReply = Job::LiveReply{QStringLiteral("live"), QStringLiteral("streaming")};
        input.running = true;
        TimelineRowSource source;
        source.update(input);
        // With 300 rounds the head is built in parts rather than whole, and still equals the
        // builder's list row for row.
        QVERIFY(!source.builtWhole());
        QCOMPARE(ids(source.rows()), ids(ChatTimelineBuilder::build(input)));
        QVERIFY(source.rows() == ChatTimelineBuilder::build(input));
        // A turn id repeated in two parts is numbered over the whole list.
        list[250].otherTurns.first().id = list.at(5).otherTurns.first().id;
        // After the repeat, the source builds the whole list, as in the head and tail case above.
        source.update(input);
        QVERIFY(source.builtWhole());
        QCOMPARE(ids(source.rows()), ids(ChatTimelineBuilder::build(input)));
        QVERIFY(source.rows() == ChatTimelineBuilder::build(input));
    }

    // --- following the bottom

    void aStreamedReplyKeepsTheViewAtTheBottom()
    {
        // Starts at the bottom and following; each streamed step must keep it there.
        Screen screen(40);
        QVERIFY(screen.host.atBottom());
        QVERIFY(screen.controller.follow());
        QString text;
        for (int step = 0; step < 30; ++step) {
            text += QStringLiteral("More of the answer, step %1. ").arg(step);
            screen.stream(QStringLiteral("live-reply"), text);
            QVERIFY(screen.host.atBottom());
            // The live reply's last section ends within the viewport.
            const QRect prose = screen.host.itemRect(QStringLiteral("prose-live-reply-0"));
            QVERIFY(!prose.isEmpty());
            QVERIFY(prose.bottom() - screen.host.scrollPosition() < screen.viewport()->height());
        }
        // The content outgrew the viewport, so staying at the bottom meant scrolling, yet the
        // follow button stays hidden.
        QVERIFY(screen.host.verticalScrollBar()->maximum() > 0);
        QVERIFY(!screen.host.findChild<FollowBottomOverlay *>(u"followBottomButton"_qs)->isVisible());
        // The row kept its view while it grew.
        QPointer<QWidget> view = screen.host.rowView(QStringLiteral("prose-live-reply-0"));
        QVERIFY(view);
        screen.stream(QStringLiteral("live-reply"), text + QStringLiteral("The end."));
        // A longer reply keeps the same row view, updated in place.
        QCOMPARE(screen.host.rowView(QStringLiteral("prose-live-reply-0")), view.data());
    }

    void onlyRowsNearTheViewportAreBuilt()
    {
        Screen screen(200);
        // 200 rounds give over 800 rows but fewer than 60 views. The first round's header, far
        // above a viewport at the bottom, has none.
        QVERIFY(screen.host.rows().size() > 800);
        QVERIFY(screen.host.builtViews() > 0);
        QVERIFY2(screen.host.builtViews() < 60, qPrintable(QString::number(screen.host.builtViews())));
        QVERIFY(!screen.host.rowView(QStringLiteral("hdr-u-r0")));
    }

    void theRecordedReplyKeepsTheLiveRowsViews()
    {
        Screen screen(5);
        QList<Transcript::Turn> turns = conversation(5);
        turns.append(turn(QStringLiteral("u-r5"), QStringLiteral("user"), QStringLiteral("And now?"),
                          QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC)));
        turns.append(turn(QStringLiteral("a-r5"), QStringLiteral("assistant"), QString(),
                          QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC)));
        // A new round whose assistant turn is empty, then streamed under that turn's id, so the
        // live text extends it.
        screen.setRounds(turns);
        screen.stream(QStringLiteral("a-r5"), QStringLiteral("Half of the answer"));
        QPointer<QWidget> live = screen.host.rowView(QStringLiteral("prose-a-r5-0"));
        QVERIFY(live);
        // The host records the turn and the stream ends.
        turns.last().text = QStringLiteral("Half of the answer, and the rest");
        screen.input.liveReply.reset();
        screen.input.running = false;
        screen.setRounds(turns);
        // Once the turn is recorded and the stream ends, the prose row keeps the view built while
        // streaming.
        QCOMPARE(screen.host.rowView(QStringLiteral("prose-a-r5-0")), live.data());
        QVERIFY(screen.host.atBottom());
    }

    void wheel_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<bool>("follows");
        // Any real upward scroll stops following and shows the follow button. A one-unit angle
        // with no pixels is too small to count, and sideways-leading or downward moves keep
        // following.
        QTest::newRow("one notch up") << QPoint(0, 120) << QPoint() << false;
        QTest::newRow("trackpad up") << QPoint(0, 24) << QPoint(0, 6) << false;
        QTest::newRow("trackpad barely up") << QPoint(0, 1) << QPoint(0, 0) << true; // 0.125 of a point
        QTest::newRow("mostly sideways") << QPoint(120, 60) << QPoint() << true;
        QTest::newRow("down") << QPoint(0, -120) << QPoint() << true;
    }
    void wheel()
    {
        QFETCH(QPoint, angle);
        QFETCH(QPoint, pixels);
        QFETCH(bool, follows);
        Screen screen(30);
        // The screen starts at the bottom, so this is the largest scroll position.
        const int bottom = screen.host.scrollPosition();
        screen.wheel(angle, pixels);
        QCOMPARE(screen.controller.follow(), follows);
        auto *button = screen.host.findChild<FollowBottomOverlay *>(u"followBottomButton"_qs);
        QVERIFY(button);
        // The button is visible exactly when following has stopped.
        QCOMPARE(button->isVisible(), !follows);
        if (!follows) {
            QVERIFY(screen.host.scrollPosition() < bottom);
            QCOMPARE(button->accessibleName(), u"回到最新"_qs);
        }
    }

    void theJumpButtonBringsTheReaderBack()
    {
        Screen screen(30);
        // Five notches up stop following.
        screen.wheel(QPoint(0, 120 * 5));
        QVERIFY(!screen.controller.follow());
        // New content while unpinned puts a dot on the button and changes its accessible name.
        screen.controller.markNewContentIfUnpinned();
        auto *button = screen.host.findChild<FollowBottomOverlay *>(u"followBottomButton"_qs);
        QVERIFY(button->showsDot());
        QCOMPARE(button->accessibleName(), u"有新内容"_qs);
        // Suppression hides the button, and lifting it shows the button again while still
        // unpinned.
        screen.host.setFollowButtonSuppressed(true);
        QVERIFY(!button->isVisible());
        screen.host.setFollowButtonSuppressed(false);
        QVERIFY(button->isVisible());
        QSignalSpy clicked(&screen.host, &ConversationTimelineHost::followButtonClicked);
        // A click emits followButtonClicked, follows again, clears the new-content mark, scrolls
        // to the bottom and hides the button.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(screen.controller.follow());
        QVERIFY(!screen.controller.hasNewContent());
        QVERIFY(screen.host.atBottom());
        QVERIFY(!button->isVisible());
    }

    void wheelingBackDownFollowsAgainNearTheBottom_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("follows");
        QTest::newRow("nothing selected") << false << true;
        QTest::newRow("text selected") << true << false;
    }
    void wheelingBackDownFollowsAgainNearTheBottom()
    {
        QFETCH(bool, selected);
        QFETCH(bool, follows);
        Screen screen(30);
        screen.wheel(QPoint(0, 120 * 4));
        QVERIFY(!screen.controller.follow());
        // Selected text keeps the view from following again even when it reaches the bottom.
        screen.controller.selectedText = selected;
        // Far from the bottom a downward notch does not follow yet.
        screen.wheel(QPoint(0, -120));
        QVERIFY(!screen.controller.follow());
        // At most 20 notches down, stopping once at the bottom.
        for (int i = 0; i < 20 && !screen.host.atBottom(); ++i)
            screen.wheel(QPoint(0, -120));
        QVERIFY(screen.host.atBottom());
        QCOMPARE(screen.controller.follow(), follows);
    }

    void draggingTheScrollBarDownDoesNotFollow()
    {
        Screen screen(30);
        screen.wheel(QPoint(0, 120 * 4));
        QScrollBar *bar = screen.host.verticalScrollBar();
        // Setting the bar to its maximum does not turn following back on, unlike wheeling down
        // near the bottom in the test above.
        bar->setValue(bar->maximum());
        QVERIFY(!screen.controller.follow());
    }

    void aNewRoundWhileReadingAboveDoesNotMoveWhatTheUserReads()
    {
        Screen screen(40);
        // Six times three notches up stop following and leave the reader well above the bottom.
        for (int i = 0; i < 6; ++i)
            screen.wheel(QPoint(0, 120 * 3));
        QVERIFY(!screen.controller.follow());
        // The row at the top of the viewport, and one further down.
        const QList<ChatTimelineRow> rows = screen.host.rows();
        QString read;
        for (const ChatTimelineRow &row : rows) {
            const int at = screen.shownAt(row.id);
            // Picks the first row with a built view whose top lies between 40 and 200 pixels into
            // the viewport.
            if (at > 40 && at < 200 && screen.host.rowView(row.id)) {
                read = row.id;
                break;
            }
        }
        QVERIFY(!read.isEmpty());
        const int before = screen.shownAt(read);
        QPointer<QWidget> view = screen.host.rowView(read);
        // Kept in host coordinates to check that the widget itself did not move, and not only the
        // row's geometry.
        const QPoint onScreen = view->mapTo(&screen.host, QPoint(0, 0));

        // A reply streams, then a new round arrives below.
        screen.stream(QStringLiteral("live"), QStringLiteral("A reply of some length. ").repeated(20));
        QCOMPARE(screen.shownAt(read), before);
        screen.input.liveReply.reset();
        screen.input.running = false;
        QList<Transcript::Turn> turns = conversation(42);
        screen.setRounds(turns);
        // Two more rounds below leave the read row where it was.
        QCOMPARE(screen.shownAt(read), before);
        QCOMPARE(view->mapTo(&screen.host, QPoint(0, 0)), onScreen);
        // Older rounds arrive above (a longer part of the transcript).
        turns = conversation(4, QStringLiteral("old"), QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)) +
                turns;
        // Four older rounds with earlier times go in front. The read row keeps its place, so the
        // scroll position grows by the height added above.
        screen.setRounds(turns);
        QCOMPARE(screen.shownAt(read), before);
        QCOMPARE(view->mapTo(&screen.host, QPoint(0, 0)), onScreen);
        QVERIFY(!screen.controller.follow());
    }

    void scrollToBottomRequest_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("voiceOver");
        QTest::addColumn<bool>("moves");
        // Only following with nothing selected and no screen reader moves to the bottom on
        // request; otherwise the reading position stays.
        QTest::newRow("following") << true << false << false << true;
        QTest::newRow("not following") << false << false << false << false;
        QTest::newRow("text selected") << true << true << false << false;
        QTest::newRow("screen reader") << true << false << true << false;
    }
    void scrollToBottomRequest()
    {
        QFETCH(bool, follow);
        QFETCH(bool, selected);
        QFETCH(bool, voiceOver);
        QFETCH(bool, moves);
        Screen screen(30);
        screen.wheel(QPoint(0, 120 * 4));
        const int reading = screen.host.scrollPosition();
        QVERIFY(!screen.host.atBottom());
        screen.host.setVoiceOver(voiceOver);
        screen.controller.selectedText = selected;
        if (follow) // as the screen's menu does, without asking to scroll
            screen.controller.userReachedBottom();
        // Selected text keeps follow off even after the bottom is reached.
        QCOMPARE(screen.controller.follow(), follow && !selected);
        // The screen asks to scroll when the reading text grew.
        emit screen.controller.scrollToBottomRequested();
        QCOMPARE(screen.host.atBottom(), moves);
        if (!moves)
            QCOMPARE(screen.host.scrollPosition(), reading);
    }

    void growingContentStaysPutForAScreenReader()
    {
        Screen screen(30);
        // With the screen reader on, a long stream leaves the scroll position alone, though follow
        // stays on.
        screen.host.setVoiceOver(true);
        const int position = screen.host.scrollPosition();
        screen.stream(QStringLiteral("live"), QStringLiteral("A long streamed answer. ").repeated(40));
        QCOMPARE(screen.host.scrollPosition(), position);
        QVERIFY(screen.controller.follow());
    }

    void jump_data()
    {
        QTest::addColumn<QString>("round");
        QTest::addColumn<QString>("lands");
        // A round with a divider lands on the divider and one without lands on its header; an
        // unknown round leaves the view where it was.
        QTest::newRow("a round with a divider") << "u-r10"
                                                << "div-u-r10";
        QTest::newRow("a round without") << "u-r12"
                                         << "hdr-u-r12";
        QTest::newRow("no such round") << "nothing"
                                       << "";
    }
    void jump()
    {
        QFETCH(QString, round);
        QFETCH(QString, lands);
        Screen screen(30);
        const QList<ChatTimelineRow> rows = screen.host.rows();
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(),
                            [](const ChatTimelineRow &row) { return row.id == u"div-u-r10"_qs; }));
        // Leaving the bottom first means any move to the target shows in the scroll position.
        screen.controller.userScrolledAway();
        const int before = screen.host.scrollPosition();
        screen.controller.setJumpTargetRoundID(round);
        QVERIFY(!screen.controller.jumpTargetRoundID()); // consumed at once
        if (lands.isEmpty()) {
            QCoreApplication::processEvents();
            QCOMPARE(screen.host.scrollPosition(), before);
            return;
        }
        // The target's top reaches the viewport top, possibly only after events run, so the
        // comparison is retried.
        QTRY_COMPARE(screen.shownAt(lands), 0);
    }

    void tailCards_data()
    {
        QTest::addColumn<bool>("has");
        QTest::addColumn<bool>("lead");
        QTest::newRow("leading") << true << true;
        QTest::newRow("trailing") << true << false;
        QTest::newRow("none") << false << false;
    }
    void tailCards()
    {
        QFETCH(bool, has);
        QFETCH(bool, lead);
        Screen screen(3);
        // Cards 50 high and a tail 30 high are given to the host before the content is set again
        // with the chosen flags.
        auto *cards = new QWidget;
        cards->setObjectName(QStringLiteral("cards"));
        cards->setFixedHeight(50);
        auto *tail = new QWidget;
        tail->setFixedHeight(30);
        screen.host.setTailCardsView(cards);
        screen.host.setTailView(tail);
        screen.input.hasTailCards = has;
        screen.input.tailCardsLead = lead;
        screen.host.setContent(screen.input);
        const QRect shown = screen.host.itemRect(QStringLiteral("tail-cards"));
        const QList<ChatTimelineRow> rows = screen.host.rows();
        const QRect first = screen.host.itemRect(rows.first().id);
        const QRect status = screen.host.itemRect(QStringLiteral("tail-status"));
        const QRect latest = screen.host.itemRect(QStringLiteral("latest"));
        // The latest marker is 2 high and sits below the tail status row, which takes the tail
        // view's 30.
        QCOMPARE(latest.height(), 2);
        QVERIFY(status.bottom() < latest.top());
        QCOMPARE(status.height(), 30);
        if (!has) {
            // Without tail cards, their item has an empty rectangle.
            QVERIFY(shown.isEmpty());
            return;
        }
        QCOMPARE(shown.height(), 50);
        if (lead) {
            // Leading cards sit above the first row.
            QVERIFY(shown.bottom() < first.top());
        } else {
            // The builder's rows end with its own "tail-cards" and "tail-status".
            QCOMPARE(rows.at(rows.size() - 2).id, u"tail-cards"_qs);
            // Trailing cards come after the row before them and above the status.
            QVERIFY(shown.top() > screen.host.itemRect(rows.at(rows.size() - 3).id).bottom());
            QVERIFY(shown.bottom() < status.top());
        }
    }

    void theFocusStaysInTheCardsAsTheTimelineLaysOutAgain()
    {
        Screen screen(3);
        auto *cards = new QWidget;
        cards->setFixedHeight(50);
        auto *button = new QPushButton(QStringLiteral("允许"), cards);
        screen.host.setTailCardsView(cards);
        screen.input.hasTailCards = true;
        screen.host.setContent(screen.input);
        screen.host.activateWindow();
        // The window has to be active for the button to hold focus.
        QVERIFY(QTest::qWaitForWindowActive(&screen.host));
        QTRY_VERIFY(button->isVisible());
        button->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), button);
        int focusLost = 0;
        // Counts each focus change away from the button.
        QObject::connect(qApp, &QApplication::focusChanged, button,
                         [&](QWidget *old, QWidget *) { focusLost += old == button; });
        // A streamed reply lays the list out again, the cards still in view.
        screen.stream(QStringLiteral("live"), QStringLiteral("第一行"));
        screen.stream(QStringLiteral("live"), QStringLiteral("第一行\n第二行"));
        // A resize lays the list out again as well.
        screen.host.resize(600, 520);
        QCoreApplication::processEvents();
        QVERIFY(button->isVisible());
        QCOMPARE(focusLost, 0);
        QCOMPARE(QApplication::focusWidget(), button);
    }

    void aRowThatAsksForAnotherSizeIsMeasuredAgain()
    {
        Screen screen(3);
        auto *tail = new QWidget;
        tail->setFixedHeight(30);
        screen.host.setTailView(tail);
        QVERIFY(screen.host.atBottom());
        const int before = screen.host.itemRect(QStringLiteral("tail-status")).height();
        // The host picks up the new fixed height without a setContent call. It grows the status
        // row by 60 and stays at the bottom, measured after events run, so the check is retried.
        tail->setFixedHeight(90); // the tail shows a failure card now
        QTRY_COMPARE(screen.host.itemRect(QStringLiteral("tail-status")).height(), before + 60);
        QVERIFY(screen.host.atBottom());
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("reading");
        QTest::newRow("light, at the bottom") << false << false;
        QTest::newRow("dark, at the bottom") << true << false;
        QTest::newRow("light, reading above") << false << true;
        QTest::newRow("dark, reading above") << true << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        QFETCH(bool, reading);
        m_kit->theme.setDark(dark);
        m_kit->env.localization().setLanguage(Language::english);
        // A real row context with standard sizes and the test's caches, so the host builds its row
        // views from the context instead of stubs().
        auto context = std::make_shared<TimelineRowContext>();
        context->sizes = TimelineListPlan::sizes(1.0, ReadingSize::standard);
        context->toggleRound = [](const QString &) {};
        context->photoCache = &m_photos;
        context->imageCache = &m_images;
        ConversationScrollController controller;
        ConversationTimelineHost host(controller, ConversationTimelineHost::rowViews(context));
        host.setVoiceOver(false);
        const QList<PreparedRound> rounds = prepared(conversation(12));
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &rounds;
        input.defaultAgent = QStringLiteral("Agent");
        input.running = true;
        input.liveReply =
            Job::LiveReply{QStringLiteral("live"), QStringLiteral("Streaming the next answer: the "
                                                                  "tests pass, and the build is green.")};
        host.resize(820, 900);
        host.show();
        host.setContent(input);
        // The reading cases scroll twelve notches up and mark new content, so the follow button
        // shows with its dot.
        if (reading) {
            for (int i = 0; i < 4; ++i) {
                const QPoint at = host.viewport()->rect().center();
                QWheelEvent event(at, host.viewport()->mapToGlobal(at), {}, QPoint(0, 120 * 3), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(host.viewport(), &event);
            }
            controller.markNewContentIfUnpinned();
            QVERIFY(host.followButton()->isVisible());
        } else {
            QVERIFY(host.atBottom());
        }
        QCoreApplication::processEvents();
        QVERIFY(
            host.grab().save(renders() + QStringLiteral("/timeline-%1-%2.png")
                                             .arg(reading ? "reading" : "bottom", dark ? "dark" : "light")));
    }

    // The refresh key reloads the conversation once at a time, also when
    // the reload fails; without an action it does nothing.
    void theRefreshKeyReloadsOnceAtATime_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("reloaded") << false;
        QTest::newRow("reload failed") << true;
    }
    void theRefreshKeyReloadsOnceAtATime()
    {
        QFETCH(bool, fails);
        Screen screen(5);
        screen.host.setFocus();
        // Before an action is set, the key leaves refreshing off.
        QTest::keyClick(&screen.host, Qt::Key_F5); // no action yet
        QVERIFY(!screen.host.refreshing());
        Gate gate;
        int calls = 0;
        // Each call returns a task held open by the gate; fails decides whether it ends by
        // throwing.
        screen.host.setRefreshAction([&gate, &calls, fails] {
            ++calls;
            return waitFor(&gate, fails);
        });
        QSignalSpy changes(&screen.host, &ConversationTimelineHost::refreshingChanged);
        const int position = screen.host.scrollPosition();
        QTest::keyClick(&screen.host, Qt::Key_F5);
        QCOMPARE(calls, 1);
        QVERIFY(screen.host.refreshing());
        // A second press while refreshing starts nothing.
        QTest::keyClick(&screen.host, Qt::Key_F5);
        QCOMPARE(calls, 1);
        // The key does not scroll.
        QCOMPARE(screen.host.scrollPosition(), position);
        emit gate.opened();
        QTRY_VERIFY(!screen.host.refreshing());
        // Two changes: on when the reload began and off when it ended, whether it threw or not.
        QCOMPARE(changes.size(), 2);
        // A press after the end starts a new reload.
        QTest::keyClick(&screen.host, Qt::Key_F5);
        QCOMPARE(calls, 2);
        emit gate.opened();
        QTRY_VERIFY(!screen.host.refreshing());
    }

    // A list gone while its reload runs is not touched when the reload ends.
    void aReloadOutlivingTheListEndsQuietly()
    {
        // Declared outside the block so the gate outlives the screen and can still open the
        // pending reload.
        Gate gate;
        {
            Screen screen(2);
            screen.host.setRefreshAction([&gate] { return waitFor(&gate, false); });
            screen.host.refreshRequested();
            QVERIFY(screen.host.refreshing());
        }
        // The reload is let end after the host and controller are destroyed, and the events it
        // leaves behind are processed.
        emit gate.opened();
        QCoreApplication::processEvents();
    }

    // A new scroll generation builds the list afresh at the bottom: the row
    // views and the reading position go; the same generation again changes
    // nothing.
    void aNewScrollGenerationOpensAFreshListAtTheBottom()
    {
        Screen screen(40);
        screen.wheel(QPoint(0, 120 * 6));
        QVERIFY(!screen.controller.follow());
        const int reading = screen.host.scrollPosition();
        const QList<ChatTimelineRow> rows = screen.host.rows();
        QPointer<QWidget> shown;
        for (const ChatTimelineRow &row : rows) {
            if (QWidget *view = screen.host.rowView(row.id); view && view->isVisible()) {
                shown = view;
                break;
            }
        }
        QVERIFY(shown);
        // Generation 0 is the current one, so the reading position stays.
        screen.host.setScrollGeneration(0);
        QCOMPARE(screen.host.scrollPosition(), reading);

        // Back to the bottom and away again, so the new generation has to move the view itself.
        screen.controller.requestFollowBottom(); // the screen bumps only while following
        QVERIFY(screen.host.atBottom());
        screen.wheel(QPoint(0, 120 * 6));
        QVERIFY(!screen.host.atBottom());
        screen.host.setScrollGeneration(1);
        QCOMPARE(screen.host.scrollGeneration(), 1);
        QVERIFY(screen.host.atBottom());
        // The view found earlier is deleted; the check is retried in case the deletion is
        // deferred.
        QTRY_VERIFY(!shown); // let go, whether it was near the bottom or not
        QVERIFY(screen.host.builtViews() > 0);
        QCOMPARE(screen.host.rows().size(), rows.size());
        QString last;
        // The last row that is neither tail cards nor tail status must have a visible view, which
        // shows that the fresh list opens at the bottom.
        for (const ChatTimelineRow &row : rows)
            if (row.kind != ChatTimelineRow::Kind::tailCards && row.kind != ChatTimelineRow::Kind::tailStatus)
                last = row.id;
        QVERIFY(screen.host.rowView(last) && screen.host.rowView(last)->isVisible());
    }

    // A new reading scale reaches the row views in place: the same views,
    // measured again at their new size.
    void newRowSizesReachTheViewsInPlace()
    {
        auto small = std::make_shared<TimelineRowContext>();
        small->sizes = TimelineListPlan::sizes(1.0, ReadingSize::standard);
        small->photoCache = &m_photos;
        small->imageCache = &m_images;
        ConversationScrollController controller;
        ConversationTimelineHost host(controller, ConversationTimelineHost::rowViews(small));
        // The same context is also set as the host's current one, so the later change is a real
        // replacement.
        host.setRowContext(small);
        host.setVoiceOver(false);
        const QList<PreparedRound> rounds = prepared(conversation(3));
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &rounds;
        input.defaultAgent = QStringLiteral("Agent");
        host.resize(700, 900);
        host.show();
        host.setContent(input);
        // Ends with the last prose row that has a built view.
        QString prose;
        for (const ChatTimelineRow &row : host.rows())
            if (row.kind == ChatTimelineRow::Kind::proseSection && host.rowView(row.id))
                prose = row.id;
        QVERIFY(!prose.isEmpty());
        QPointer<TimelineRowView> view = qobject_cast<TimelineRowView *>(host.rowView(prose));
        QVERIFY(view);
        const int before = host.itemRect(prose).height();

        // A copy of the small context, with sizes for a 1.4 scale.
        auto large = std::make_shared<TimelineRowContext>(*small);
        large->sizes = TimelineListPlan::sizes(1.4, ReadingSize::standard);
        host.setRowContext(large);
        QCOMPARE(host.rowContext(), std::shared_ptr<const TimelineRowContext>(large));
        // The same view stays and receives the new sizes.
        QCOMPARE(host.rowView(prose), view.data());
        QCOMPARE(view->context().sizes, large->sizes);
        QVERIFY2(host.itemRect(prose).height() > before,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(host.itemRect(prose).height())));
        // The host's item height now matches what the view asks for at its width.
        QCOMPARE(host.itemRect(prose).height(), view->heightForWidth(view->width()));
        QVERIFY(host.atBottom());
    }

    void keysScrollAsTheWheelDoes()
    {
        Screen screen(30);
        screen.host.setFocus();
        // PageUp scrolls up as the wheel does and stops following; End goes to the bottom and
        // follows again.
        QTest::keyClick(&screen.host, Qt::Key_PageUp);
        QVERIFY(!screen.controller.follow());
        QVERIFY(!screen.host.atBottom());
        QTest::keyClick(&screen.host, Qt::Key_End);
        QVERIFY(screen.host.atBottom());
        QVERIFY(screen.controller.follow());
    }
};

} // namespace testtimelinehost

QTEST_MAIN(testtimelinehost::TestTimelineHost)
#include "TestTimelineHost.moc"
