/*
 * Checks the rules behind timeline rows without building any widgets. The cases cover which parts
 * a user bubble holds, where table separators fall, code and cell type sizes, round wording, the
 * order of the message menu, attachment IDs found in targets, and where sent photo bytes come
 * from. Most tests are data-driven through QFETCH. A Chinese TestEnvironment is made for each test
 * so that expected wording can be compared exactly.
 */
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "TimelineRowFixtures.h"
#include "storage/AttachmentPhotoCache.h"
#include "rounds/core/AttachmentPhotos.h"
#include "rounds/core/UserTurnAttachments.h"
#include "timeline/core/SentPhotoLookup.h"
#include "timeline/ConversationMessageContextMenu.h"
#include "timeline/core/TimelineBlockRules.h"
#include "timeline/core/TimelineRowTexts.h"
#include "timeline/core/UserBubbleItems.h"

#include <QTest>

namespace testtimelinerowrules {

using Separator = TimelineBlockRules::Separator;

class TestTimelineRowRules final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;

private slots:
    // Qt calls init before each test function and before each data row, so every case starts with
    // a fresh environment.
    void init() { m_environment = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_environment.reset(); }

    void bubbleItems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bash");
        QTest::addColumn<std::optional<QString>>("delivery");
        QTest::addColumn<std::optional<bool>>("interjected");
        QTest::addColumn<UserBubbleItems>("expected");
        // The leading marker is followed by two paths on separate lines, and the case expects them
        // to count as two photos with no text left.
        const QString photosOnly =
            UserTurnAttachments::leadingMarker + u"/host/uploads/a.png\n/host/uploads/b.jpg"_qs;
        // Expected fields in order: delivery, interjection, photo count, text kind, handoff
        // banner, matching the QCOMPAREs in bubbleItems.
        QTest::newRow("plain text") << u"hello"_qs << false << std::optional<QString>()
                                    << std::optional<bool>()
                                    << UserBubbleItems{false, false, 0, UserBubbleItems::Text::prose, false};
        QTest::newRow("shell command")
            << u"ls -la"_qs << true << std::optional<QString>() << std::optional<bool>()
            << UserBubbleItems{false, false, 0, UserBubbleItems::Text::shell, false};
        // A delivery value together with interjected true turns on both the delivery and
        // interjection items.
        QTest::newRow("delivery and interjection")
            << u"go on"_qs << false << std::optional<QString>(u"sent"_qs) << std::optional<bool>(true)
            << UserBubbleItems{true, true, 0, UserBubbleItems::Text::prose, false};
        // An interjected flag that is present but false gives the same result as an absent one.
        QTest::newRow("interjected off")
            << u"x"_qs << false << std::optional<QString>() << std::optional<bool>(false)
            << UserBubbleItems{false, false, 0, UserBubbleItems::Text::prose, false};
        // A null text with no photos gives Text::none rather than an empty prose item.
        QTest::newRow("nothing at all")
            << QString() << false << std::optional<QString>() << std::optional<bool>()
            << UserBubbleItems{false, false, 0, UserBubbleItems::Text::none, false};
        QTest::newRow("photos only") << photosOnly << false << std::optional<QString>()
                                     << std::optional<bool>()
                                     << UserBubbleItems{false, false, 2, UserBubbleItems::Text::none, false};
    }
    void bubbleItems()
    {
        QFETCH(QString, text);
        QFETCH(bool, bash);
        QFETCH(std::optional<QString>, delivery);
        QFETCH(std::optional<bool>, interjected);
        QFETCH(UserBubbleItems, expected);
        Transcript::Turn turn;
        turn.id = u"t1"_qs;
        turn.role = u"user"_qs;
        turn.text = text;
        turn.delivery = delivery;
        turn.interjected = interjected;
        // A turn counts as a shell command when it carries a tool named Bash. The "shell command"
        // case expects Text::shell for it.
        if (bash) {
            TranscriptTool call;
            call.name = u"Bash"_qs;
            turn.tools.append(call);
        }
        // Goes through PreparedUserTurn::make, as the views do, so the marker parsing behind the
        // photo count is exercised as well.
        const UserBubbleItems items = UserBubbleItems::of(PreparedUserTurn::make(turn));
        QCOMPARE(items.delivery, expected.delivery);
        QCOMPARE(items.interjection, expected.interjection);
        QCOMPARE(items.photos, expected.photos);
        QCOMPARE(int(items.text), int(expected.text));
        QCOMPARE(items.handoffBanner, expected.handoffBanner);
    }

    // Setting only a handoff banner with a segment id on a turn with text is enough to turn on
    // handoffBanner.
    void handoffBannerGoesAboveTheBubble()
    {
        Transcript::Turn turn;
        turn.id = u"t1"_qs;
        turn.text = u"hi"_qs;
        Transcript::Turn::HandoffBanner banner;
        banner.segmentId = u"seg-2"_qs;
        turn.handoff = banner;
        QVERIFY(UserBubbleItems::of(PreparedUserTurn::make(turn)).handoffBanner);
    }

    void separators_data()
    {
        QTest::addColumn<qsizetype>("row");
        QTest::addColumn<qsizetype>("rows");
        QTest::addColumn<std::optional<Separator>>("expected");
        // separatorAfter(row, rows) answers for the gap below row. For a 3-row table, row 0 gets
        // Separator{1, 1} and row 1 gets Separator{0.5, 0.6}. Row 2 has nothing below it, and a
        // one-row table, an empty table or a negative index get nullopt.
        QTest::newRow("one row: none") << qsizetype(0) << qsizetype(1) << std::optional<Separator>();
        QTest::newRow("under the header") << qsizetype(0) << qsizetype(3) << std::optional(Separator{1, 1});
        QTest::newRow("between body rows")
            << qsizetype(1) << qsizetype(3) << std::optional(Separator{0.5, 0.6});
        QTest::newRow("after the last row") << qsizetype(2) << qsizetype(3) << std::optional<Separator>();
        QTest::newRow("empty table") << qsizetype(0) << qsizetype(0) << std::optional<Separator>();
        QTest::newRow("out of range") << qsizetype(-1) << qsizetype(3) << std::optional<Separator>();
    }
    void separators()
    {
        QFETCH(qsizetype, row);
        QFETCH(qsizetype, rows);
        QFETCH(std::optional<Separator>, expected);
        QCOMPARE(TimelineBlockRules::separatorAfter(row, rows), expected);
    }

    void blockSizes()
    {
        // Code is set at 82 % of the reading size; cells one point under the
        // reading scale's size, before the size step.
        QVERIFY(qFuzzyCompare(TimelineBlockRules::codeSize(16), 13.12));
        QCOMPARE(TimelineBlockRules::cellSize(15), 14.0);
    }

    void roundTexts()
    {
        // Expected labels in the Chinese environment, each built around the given round number.
        QCOMPARE(TimelineRowTexts::roundLabel(12), u"轮次 12"_qs);
        QCOMPARE(TimelineRowTexts::expandRoundName(12), u"展开轮次 12"_qs);
        QCOMPARE(TimelineRowTexts::collapseRoundName(3), u"收起轮次 3"_qs);
    }

    void messageMenuEntries_data()
    {
        QTest::addColumn<bool>("targets");
        QTest::addColumn<QStringList>("titles");
        // The null title sits between the export entry and the copy entry in the expected menu
        // order.
        const QStringList common{u"接力到…"_qs, u"导出对话…"_qs, QString(),
                                 u"复制"_qs,    u"引用追问"_qs,  u"展开阅读"_qs};
        QTest::newRow("no targets: handoff first") << false << common;
        // With handoff targets, exactly one extra entry is put ahead of the common ones.
        QTest::newRow("targets: seamless handoff first") << true << (QStringList{u"无感接力到…"_qs} + common);
    }
    void messageMenuEntries()
    {
        QFETCH(bool, targets);
        QFETCH(QStringList, titles);
        QStringList shown;
        for (const ConversationMessageContextMenu::Entry &entry : ConversationMessageContextMenu::entries(targets))
            shown << entry.title;
        QCOMPARE(shown, titles);
    }

    void attachmentIDsInATarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("ids");
        // An uppercase ID in the file name comes back lowercased.
        QTest::newRow("file name") << u"file:///h/uploads/8F14E45F-CEEA-467A-9575-9A8CBEA8D8C1.png"_qs
                                   << QStringList{u"8f14e45f-ceea-467a-9575-9a8cbea8d8c1"_qs};
        // The ID can also be the folder name. Percent escapes elsewhere in the path do not stop
        // the match, and the file name "shot 1" adds no ID.
        QTest::newRow("folder and escapes")
            << u"file:///h/up%20loads/0d9b2c41-7a3e-4f0e-9d5c-3b1f2a4c6e8d/shot%201.png"_qs
            << QStringList{u"0d9b2c41-7a3e-4f0e-9d5c-3b1f2a4c6e8d"_qs};
        QTest::newRow("none") << u"file:///h/uploads/screenshot.png"_qs << QStringList();
        // This ID has 35 characters (8-4-4-4-11), one short of the 36-character form, so it is not
        // found.
        QTest::newRow("too short to be one")
            << u"file:///h/8f14e45f-ceea-467a-9575-9a8cbea8d8c.png"_qs << QStringList();
    }
    void attachmentIDsInATarget()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, ids);
        QCOMPARE(SentPhotoLookup::attachmentIDs(target), ids);
    }

    // Shows the lookup order. Nothing is found at first. After SentPhotoBytes::store under the
    // lowercase ID, the target with the uppercase name finds the bytes and the lookup copies them
    // into the cache under the target. An entry for the target that is already in the cache then
    // wins over the outbox.
    void sentBytesComeFromTheOutboxAndStay()
    {
        AttachmentPhotoCache cache;
        const QString id = u"5a1d6f0e-2b3c-4d5e-8f90-a1b2c3d4e5f6"_qs;
        const QString target = u"file:///h/uploads/5A1D6F0E-2B3C-4D5E-8F90-A1B2C3D4E5F6.jpg"_qs;
        QVERIFY(!SentPhotoLookup::bytes(target, cache).has_value());
        // Stored under the lowercase ID while the target's name is uppercase, so the match depends
        // on attachmentIDs lowercasing.
        SentPhotoBytes::store(id, QByteArray("jpeg bytes"));
        QCOMPARE(SentPhotoLookup::bytes(target, cache), std::optional<QByteArray>(QByteArray("jpeg bytes")));
        // Kept in the timeline cache, found there by the target from now on.
        QCOMPARE(cache.lookup(target), std::optional<QByteArray>(QByteArray("jpeg bytes")));
        // What the timeline cache holds for a target comes first.
        cache.storeTarget(target, QByteArray("host copy"));
        QCOMPARE(SentPhotoLookup::bytes(target, cache), std::optional<QByteArray>(QByteArray("host copy")));
    }
};

} // namespace testtimelinerowrules

// The .moc include is needed for the Q_OBJECT class declared in this file.
QTEST_MAIN(testtimelinerowrules::TestTimelineRowRules)
#include "TestTimelineRowRules.moc"
