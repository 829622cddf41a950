#include "TestEnvironment.h"
#include "preview/SourceView.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace {
// A file of numbered lines, one of them `special` when given.
SourceLines numberedLines(int count, int specialAt = 0, const QByteArray &special = {})
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i) {
        bytes += i == specialAt ? special : QByteArray("line ") + QByteArray::number(i) + " of the file";
        if (i < count)
            bytes += '\n';
    }
    return SourceLines(bytes);
}

qint64 lineAtMiddle(const SourceView &view)
{
    return view.lineAt(view.viewport()->rect().center()).value_or(0);
}

struct Quoted
{
    qint64 number = 0;
    QString text;
};
} // namespace

// The source view draws only the lines on screen: what it shows, centres,
// scrolls to and quotes must still be the right line, wherever it lies.
class TestSourceView final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

    static void showSized(SourceView &view, QSize size)
    {
        view.resize(size);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }

private slots:
    void markedLineFarIntoTheFileIsCentredAndQuoted()
    {
        Quoted quoted;
        SourceView view(numberedLines(12000, 9000, "第九千行 ✓"), 9000,
                        [&quoted](qint64 number, const QString &text) {
                            quoted = {number, text};
                        });
        showSized(view, QSize(700, 420));
        QCOMPARE(view.markedLine(), std::optional<qint64>(9000));
        QCOMPARE(view.lineCount(), 12000);
        QTRY_COMPARE_WITH_TIMEOUT(lineAtMiddle(view), qint64(9000), 30000);
        QVERIFY(view.firstVisibleLine() > 8980 && view.firstVisibleLine() < 9000);

        // The line under the middle is the one its menu copies and quotes.
        QMenu *menu = view.lineMenu(lineAtMiddle(view));
        menu->findChild<QAction *>(QStringLiteral("sourceQuoteLine"))->trigger();
        menu->findChild<QAction *>(QStringLiteral("sourceCopyLine"))->trigger();
        delete menu;
        QCOMPARE(quoted.number, 9000);
        QCOMPARE(quoted.text, QStringLiteral("第九千行 ✓"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("第九千行 ✓"));
        QMenu *neighbour = view.lineMenu(view.firstVisibleLine());
        neighbour->findChild<QAction *>(QStringLiteral("sourceQuoteLine"))->trigger();
        delete neighbour;
        QCOMPARE(quoted.text, QStringLiteral("line %1 of the file").arg(view.firstVisibleLine()));
    }

    void lineLongerThanTheViewWrapsInItsOwnRow()
    {
        // One line taller than the view once wrapped, marked: its first row at
        // the middle, the whole of it one line for the pointer and the quote.
        const QByteArray huge = QByteArray("token ").repeated(3000);
        Quoted quoted;
        SourceView view(numberedLines(200, 100, huge), 100, [&quoted](qint64 number, const QString &text) {
            quoted = {number, text};
        });
        showSized(view, QSize(500, 300));
        QTRY_COMPARE_WITH_TIMEOUT(lineAtMiddle(view), qint64(100), 30000);
        const QRect area = view.viewport()->rect();
        QCOMPARE(view.lineAt(QPoint(10, area.bottom() - 2)), std::optional<qint64>(100));
        QCOMPARE(view.lineAt(QPoint(area.right() - 10, area.center().y() + 40)), std::optional<qint64>(100));
        QVERIFY(view.lineAt(QPoint(10, area.top() + 2)).value_or(0) < 100);
        QMenu *menu = view.lineMenu(100);
        menu->findChild<QAction *>(QStringLiteral("sourceQuoteLine"))->trigger();
        delete menu;
        QCOMPARE(quoted.number, 100);
        QCOMPARE(quoted.text, QString::fromUtf8(huge));

        // Scrolled past it, the next lines follow it, numbered on.
        view.verticalScrollBar()->setValue(100);
        QCOMPARE(view.firstVisibleLine(), 101);
        QCOMPARE(view.lineAt(QPoint(10, 1)), std::optional<qint64>(101));
    }

    void scrollingReachesTheLastLineAndNoFurther_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("wrappedAt"); // 0: none
        QTest::newRow("short lines") << 5000 << 0;
        QTest::newRow("wrapped last line") << 5000 << 5000;
        QTest::newRow("fewer lines than a screen") << 3 << 0;
    }
    void scrollingReachesTheLastLineAndNoFurther()
    {
        QFETCH(int, count);
        QFETCH(int, wrappedAt);
        SourceView view(numberedLines(count, wrappedAt, QByteArray("wide ").repeated(200)), std::nullopt, {});
        showSized(view, QSize(600, 360));
        QScrollBar *bar = view.verticalScrollBar();
        // The exact end is measured once the first screen is drawn: scrolled
        // to the end, the last line shows whole (room below it) and is the
        // first line met from the bottom up.
        const QRect area = view.viewport()->rect();
        const auto endShown = [&] {
            bar->setValue(bar->maximum());
            if (view.lineAt(QPoint(10, area.bottom())))
                return false;
            for (int y = area.bottom(); y >= 0; --y)
                if (const auto line = view.lineAt(QPoint(10, y)))
                    return *line == count;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(endShown(), 30000);
        QVERIFY(view.lineAt(QPoint(10, 0)).has_value());
        if (count > 100) {
            // One line less scrolled and the last line no longer fits.
            bar->setValue(bar->maximum() - 1);
            QVERIFY(view.lineAt(QPoint(10, area.bottom())).has_value());
        }
    }

    void keysScrollByPage()
    {
        SourceView view(numberedLines(3000), std::nullopt, {});
        showSized(view, QSize(600, 360));
        view.setFocus();
        QCOMPARE(view.firstVisibleLine(), 1);
        QTest::keyClick(&view, Qt::Key_PageDown);
        const qint64 paged = view.firstVisibleLine();
        QVERIFY(paged > 10);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.firstVisibleLine(), paged + 1);
        QTest::keyClick(&view, Qt::Key_PageUp);
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.firstVisibleLine(), 1);
    }
};

QTEST_MAIN(TestSourceView)
#include "TestSourceView.moc"
