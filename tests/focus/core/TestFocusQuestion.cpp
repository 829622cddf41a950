// A question's lines and the wrapping row of its chips; the copy mark that
// moves to a newer copy at once and clears 1.5 s after its own.
#include "FocusItems.h"
#include "TestEnvironment.h"
#include "focus/core/FocusQuestion.h"
#include "platform/Clock.h"

#include <QtTest>

namespace testfocusquestion {

class TestFocusQuestion : public QObject
{
    Q_OBJECT

private slots:
    void lineTitles()
    {
        TestEnvironment environment(Language::chinese);
        QCOMPARE(focusquestion::lineTitle("stuck"), QString::fromUtf8("卡在哪："));
        QCOMPARE(focusquestion::lineTitle("recommend"), QString::fromUtf8("推荐怎么做："));
        QCOMPARE(focusquestion::lineTitle("need"), QString::fromUtf8("只要你给什么："));
        QCOMPARE(focusquestion::lineTitle("other"), QString::fromUtf8("只要你给什么："));
        QCOMPARE(focusquestion::maxLines("need"), 4);
        QCOMPARE(focusquestion::maxLines("other"), 2);
        QCOMPARE(focusquestion::joined(QString::fromUtf8("进展："), "x"), QString::fromUtf8("进展：x"));
        QCOMPARE(focusquestion::joined("Progress:", "x"), QStringLiteral("Progress: x"));
        FocusInboxItem::Question question;
        for (int i = 0; i < 6; ++i)
            question.lines.append({QStringLiteral("progress"), QString::number(i)});
        QCOMPARE(focusquestion::shownLines(question).size(), 4);
        QCOMPARE(focusquestion::shownLines(question).last().text, QStringLiteral("3"));
    }

    void flowRow_data()
    {
        QTest::addColumn<QList<double>>("widths"); // ideal widths; height 30 each
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QList<int>>>("lines");
        QTest::addColumn<QList<double>>("ys");
        QTest::newRow("two then one")
            << QList<double>{40, 40, 40} << 100.0 << QList<QList<int>>{{0, 1}, {2}} << QList<double>{0, 36};
        QTest::newRow("first too wide stays first")
            << QList<double>{150, 40} << 100.0 << QList<QList<int>>{{0}, {1}} << QList<double>{0, 66};
        QTest::newRow("later too wide starts a line")
            << QList<double>{30, 150, 20} << 100.0 << QList<QList<int>>{{0}, {1}, {2}}
            << QList<double>{0, 36, 102};
        QTest::newRow("exact fit") << QList<double>{47, 47} << 100.0 << QList<QList<int>>{{0, 1}}
                                   << QList<double>{0};
        QTest::newRow("nothing") << QList<double>{} << 100.0 << QList<QList<int>>{{}} << QList<double>{0};
    }
    void flowRow()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, width);
        QFETCH(QList<QList<int>>, lines);
        QFETCH(QList<double>, ys);
        // A chip measured for a width narrower than it wraps to two lines.
        const flowrow::Measure measure = [&widths](int i, std::optional<double> w) {
            if (w && *w < widths[i])
                return QSizeF(*w, 60);
            return QSizeF(widths[i], 30);
        };
        const auto arranged = flowrow::arrange(int(widths.size()), width, measure);
        QCOMPARE(arranged.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(arranged[i].items, lines[i]);
            QCOMPARE(arranged[i].y, ys[i]);
        }
        QCOMPARE(flowrow::size(arranged, width).width(), width);
    }

    void flowRowWithoutWidth()
    {
        const QList<double> widths{40, 50, 60};
        const flowrow::Measure measure = [&widths](int i, std::optional<double>) {
            return QSizeF(widths[i], 30);
        };
        const auto arranged = flowrow::arrange(3, std::numeric_limits<double>::infinity(), measure);
        QCOMPARE(arranged.size(), 1);
        QCOMPARE(flowrow::size(arranged, std::nullopt), QSizeF(40 + 6 + 50 + 6 + 60, 30));
        // A first chip wider than the row is measured at the row's width.
        const auto narrow = flowrow::arrange(
            1, 100, [](int, std::optional<double> w) { return w ? QSizeF(*w, 60) : QSizeF(150, 30); });
        QCOMPARE(narrow[0].width, 100);
        QCOMPARE(narrow[0].height, 60);
    }

    void copyMarkMovesAndClears()
    {
        ManualClock clock;
        Clock *previous = Clock::setShared(&clock);
        {
            CopyMark mark;
            mark.mark(QStringLiteral("first"));
            QCOMPARE(mark.copied(), QStringLiteral("first"));
            clock.advance(1.0);
            mark.mark(QStringLiteral("second"));
            QCOMPARE(mark.copied(), QStringLiteral("second"));
            // The first copy's timer ends and leaves the newer mark alone.
            clock.advance(0.6);
            QCOMPARE(mark.copied(), QStringLiteral("second"));
            clock.advance(0.8);
            QCOMPARE(mark.copied(), QStringLiteral("second"));
            clock.advance(0.2);
            QVERIFY(!mark.copied());
            // Copying the same text again restarts its own 1.5 s.
            mark.mark(QStringLiteral("third"));
            clock.advance(1.0);
            mark.mark(QStringLiteral("third"));
            clock.advance(0.6);
            QVERIFY(!mark.copied()); // the first timer of the same text clears it
        }
        clock.advance(5); // timers of a mark that is gone touch nothing
        Clock::setShared(previous);
    }
};

} // namespace testfocusquestion

QTEST_GUILESS_MAIN(testfocusquestion::TestFocusQuestion)
#include "TestFocusQuestion.moc"
