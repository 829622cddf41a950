// A timeline row is as tall as what it draws. A table row measured before
// it is shown, after it grows row by row while the reply streams, at any
// width and reading scale, alone and inside the timeline; rows that gain a
// part while on screen (a delivery line, a code card's new tool bar); and a
// table's grid lies on the row's paper in both looks.
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "TimelineRowFixtures.h"
#include "rounds/core/AttachmentPhotos.h"
#include "rounds/core/PreparedTranscript.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/ConversationTableBlockView.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace testtimelinerowheights {

using namespace rowfixtures;

namespace {
// A table of a header and `rows` body rows, with inline code and emphasis
// in its cells.
QString table(int rows)
{
    QString text = u"| 文件 | 改动 | 说明 |\n|---|---|---|\n"_qs;
    for (int r = 0; r < rows; ++r)
        text += QStringLiteral("| src/file%1.cpp | 修改 | 第 %1 行 `code` **粗** |\n").arg(r);
    return text;
}

// The height the timeline gives a row view at `width`.
int measured(QWidget *view, int width)
{
    const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
    return std::clamp(height, view->minimumHeight(), view->maximumHeight());
}

// Where the last cell of the table's first column ends, in the row view.
int lastCellBottom(QWidget *view, int bodyRows)
{
    auto *last = view->findChild<QLabel *>(QStringLiteral("tableCell-%1-0").arg(bodyRows));
    return last ? last->mapTo(view, QPoint(0, last->height())).y() : -1;
}
} // namespace

class TestTimelineRowHeights final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedLook> m_look;

    AttachmentPhotoCache m_photos;
    AttachmentImageCache m_images;

    TimelineRowContextPtr context(double scale = 1.0)
    {
        auto made = std::make_shared<TimelineRowContext>();
        made->sizes = TimelineListPlan::sizes(scale, ReadingSize::standard);
        made->photoCache = &m_photos;
        made->imageCache = &m_images;
        return made;
    }

    // The row shown at exactly the height it was measured at must show all
    // of its table: the scroller ends where the row ends and holds the
    // whole grid, whose last row is inside.
    static void verifyWhole(QWidget *view, int bodyRows, int height)
    {
        auto *scroll = view->findChild<QScrollArea *>(u"tableScroll"_qs);
        QVERIFY(scroll && scroll->widget());
        QWidget *grid = scroll->widget();
        QCOMPARE(view->height(), height);
        QCOMPARE(scroll->geometry().bottom() + 1, height);
        QVERIFY2(scroll->height() >= grid->height(),
                 qPrintable(QStringLiteral("%1 < %2").arg(scroll->height()).arg(grid->height())));
        QCOMPARE(grid->height(), grid->sizeHint().height());
        const int bottom = lastCellBottom(view, bodyRows);
        QVERIFY2(bottom > 0 && bottom <= height,
                 qPrintable(QStringLiteral("last row ends at %1 of %2").arg(bottom).arg(height)));
    }

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
    }
    void cleanup()
    {
        m_look.reset();
        m_environment.reset();
    }

    void aTableRowIsAsTallAsItsContent_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        for (int rows : {1, 3, 8})
            for (int width : {240, 480, 720}) // the narrow ones scroll sideways
                QTest::addRow("%d rows, %d wide", rows, width) << rows << width << 1.0;
        QTest::newRow("3 rows, small reading scale") << 3 << 480 << 0.85;
        QTest::newRow("3 rows, large reading scale") << 3 << 480 << 1.3;
    }
    void aTableRowIsAsTallAsItsContent()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        QFETCH(double, scale);
        QWidget page;
        page.resize(width, 1000);
        TimelineRowView *view =
            TimelineRowViews::create(tableRow(u"a1"_qs, table(rows)), context(scale), &page);
        const int height = measured(view, width); // before it was ever shown, as the list measures
        view->setGeometry(0, 0, width, height);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCoreApplication::processEvents();
        verifyWhole(view, rows, height);
        QCOMPARE(measured(view, width), height);
    }

    // A table that streams in gains rows in place; each new measure is the
    // one a view made for the whole table would give.
    void aTableGrowingRowByRowIsMeasuredWhole_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("on screen") << true;
        QTest::newRow("not shown yet") << false;
    }
    void aTableGrowingRowByRowIsMeasuredWhole()
    {
        QFETCH(bool, shown);
        const int width = 480;
        QWidget page;
        page.resize(width, 1000);
        TimelineRowView *view = TimelineRowViews::create(tableRow(u"a1"_qs, table(1)), context(), &page);
        view->setGeometry(0, 0, width, measured(view, width));
        if (shown) {
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
        }
        for (int rows : {2, 4, 7}) {
            QVERIFY(view->update(tableRow(u"a1"_qs, table(rows))));
            std::unique_ptr<TimelineRowView> whole(
                TimelineRowViews::create(tableRow(u"a1"_qs, table(rows)), context()));
            const int height = measured(view, width);
            QCOMPARE(height, measured(whole.get(), width));
            view->setGeometry(0, 0, width, height);
            page.show();
            QCoreApplication::processEvents();
            verifyWhole(view, rows, height);
        }
    }

    // A row that gains a part while it is on screen measures with that part
    // at once, as a view made for the new row does.
    void aRowGainingAPartOnScreenMeasuresWithIt_data()
    {
        QTest::addColumn<ChatTimelineRow>("before");
        QTest::addColumn<ChatTimelineRow>("after");
        PreparedUserTurn plain = userTurn(u"u1"_qs, u"继续把构建脚本里重复的步骤合并"_qs);
        PreparedUserTurn delivered = plain;
        delivered.turn.delivery = u"sent"_qs;
        QTest::newRow("user message gains its delivery line") << userRow(plain) << userRow(delivered);
        QTest::newRow("code card gets a language")
            << codeRow(u"a1"_qs, u"```\nmake all\n```\n"_qs, QString())
            << codeRow(u"a1"_qs, u"```sh\nmake all\nmake test\n```\n"_qs, u"sh"_qs);
        QTest::newRow("table gains a row") << tableRow(u"a1"_qs, table(2)) << tableRow(u"a1"_qs, table(3));
    }
    void aRowGainingAPartOnScreenMeasuresWithIt()
    {
        QFETCH(ChatTimelineRow, before);
        QFETCH(ChatTimelineRow, after);
        const int width = 560;
        QWidget page;
        page.resize(width, 800);
        TimelineRowView *view = TimelineRowViews::create(before, context(), &page);
        view->setGeometry(0, 0, width, measured(view, width));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(view->update(after));
        std::unique_ptr<TimelineRowView> fresh(TimelineRowViews::create(after, context()));
        QCOMPARE(measured(view, width), measured(fresh.get(), width));
        // And it stays so once Qt has had its turn.
        QCoreApplication::processEvents();
        QCOMPARE(measured(view, width), measured(fresh.get(), width));
    }

    // The grid draws on the row's paper: the scroller does not fill it with
    // the window colour (which differs from the paper in the dark look).
    void theGridLiesOnThePaper_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theGridLiesOnThePaper()
    {
        QFETCH(bool, dark);
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(480, 400);
        TimelineRowView *view = TimelineRowViews::create(tableRow(u"a1"_qs, table(2)), context(), &page);
        view->setGeometry(0, 0, 480, measured(view, 480));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The look changes under the shown row: it draws its table again.
        m_look->theme.setDark(dark);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_look->look.color(&Ink::paper));
        page.setPalette(palette);
        QCoreApplication::processEvents();
        QWidget *grid = view->findChild<QScrollArea *>(u"tableScroll"_qs)->widget();
        QVERIFY(!grid->autoFillBackground());
        // The grid's trailing padding beside the header cells holds no text
        // and no line.
        const QImage image = page.grab().toImage();
        const QPoint blank = grid->mapTo(&page, QPoint(grid->width() - 4, 6));
        QCOMPARE(image.pixelColor(blank).rgb(), m_look->look.color(&Ink::paper).rgb());
    }

    // Inside the timeline, every row in view stands at the height it
    // measures, right after the rows came and after they settled.
    void theTimelineShowsTableRowsAtTheirMeasuredHeight_data()
    {
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        for (int rounds : {2, 30})
            for (int rows : {1, 3, 8})
                for (int width : {420, 820})
                    QTest::addRow("%d rounds, %d rows, %d wide", rounds, rows, width)
                        << rounds << rows << width;
    }
    void theTimelineShowsTableRowsAtTheirMeasuredHeight()
    {
        QFETCH(int, rounds);
        QFETCH(int, rows);
        QFETCH(int, width);
        ConversationScrollController controller;
        ConversationTimelineHost host(controller, ConversationTimelineHost::rowViews(context()));
        host.setVoiceOver(false);
        QList<Transcript::Turn> turns;
        for (int i = 0; i < rounds; ++i) {
            Transcript::Turn user;
            user.id = QStringLiteral("u%1").arg(i);
            user.role = u"user"_qs;
            user.text = u"看一下这些文件"_qs;
            user.timestamp = u"2026-03-02T09:00:00.000Z"_qs;
            Transcript::Turn reply = user;
            reply.id = QStringLiteral("a%1").arg(i);
            reply.role = u"assistant"_qs;
            reply.text = u"改动如下：\n\n"_qs + table(rows) + u"\n完成。"_qs;
            turns << user << reply;
        }
        const QList<PreparedRound> prepared = PreparedRound::build(turns, false, QTimeZone::utc());
        ChatTimelineBuilder::Input input;
        input.preparedRounds = &prepared;
        input.defaultAgent = QStringLiteral("Agent");
        host.resize(width, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.setContent(input);
        auto verifyRows = [&](const char *when) {
            int tables = 0;
            for (const ChatTimelineRow &row : host.rows()) {
                QWidget *view = host.rowView(row.id);
                if (!view || !view->isVisible())
                    continue;
                QVERIFY2(view->height() == measured(view, view->width()),
                         qPrintable(QStringLiteral("%1 %2: shown %3, measures %4")
                                        .arg(when, row.id)
                                        .arg(view->height())
                                        .arg(measured(view, view->width()))));
                if (row.kind == ChatTimelineRow::Kind::tableSection) {
                    ++tables;
                    QVERIFY(lastCellBottom(view, rows) <= view->height());
                }
            }
            QVERIFY(tables > 0);
        };
        verifyRows("at once");
        QCoreApplication::processEvents();
        verifyRows("settled");
    }
};

} // namespace testtimelinerowheights

QTEST_MAIN(testtimelinerowheights::TestTimelineRowHeights)
#include "TestTimelineRowHeights.moc"
