#include "SharedLook.h"
#include "TestEnvironment.h"
#include "preview/SourceView.h"
#include "ui-kit/Look.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace testsourceview {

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

// Points of the viewport at the start of a line (in the number column,
// left of any text) and after its end (past the text, on its first row).
QPoint startOf(const SourceView &view, qint64 number)
{
    return QPoint(2, view.lineRect(number).top() + 3);
}
QPoint endOf(const SourceView &view, qint64 number)
{
    return QPoint(view.viewport()->width() - 20, view.lineRect(number).top() + 3);
}

void drag(SourceView &view, QPoint from, QPoint to)
{
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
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
        // to the end, the last line shows whole inside the text's area.
        const QRect text = view.textArea();
        const auto endShown = [&] {
            bar->setValue(bar->maximum());
            const QRect last = view.lineRect(count);
            return !last.isEmpty() && last.bottom() <= text.bottom();
        };
        QTRY_VERIFY_WITH_TIMEOUT(endShown(), 30000);
        QVERIFY(view.lineAt(QPoint(10, 0)).has_value());
        // Below the last line, a point still gives the last line.
        QCOMPARE(view.lineAt(QPoint(10, view.viewport()->height() - 1)), std::optional<qint64>(count));
        if (count > 100) {
            // One line less scrolled and the last line no longer fits.
            bar->setValue(bar->maximum() - 1);
            const QRect last = view.lineRect(count);
            QVERIFY(last.isEmpty() || last.bottom() > text.bottom());
        }
    }

    void mouseSelectsAStretchAcrossLines()
    {
        SourceView view(SourceLines(QByteArray("alpha\r\nbeta gamma\r\n\r\ndelta 第五\r\nlast")),
                        std::nullopt, {});
        showSized(view, QSize(600, 360));
        QVERIFY(!view.hasSelection());
        // From the start of the second line to past the end of the fourth: the
        // carriage returns the stretch passes stay, the blank line is in it.
        drag(view, startOf(view, 2), endOf(view, 4));
        QVERIFY(view.hasSelection());
        QCOMPARE(view.selectionStart(), (SourcePosition{1, 0}));
        QCOMPARE(view.selectionEnd(), (SourcePosition{3, 8}));
        QCOMPARE(view.selectedText(), QStringLiteral("beta gamma\r\n\r\ndelta 第五"));
        view.setFocus();
        QTest::keySequence(&view, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("beta gamma\r\n\r\ndelta 第五"));

        // Dragged upwards the same stretch is selected; a plain click clears it.
        drag(view, endOf(view, 4), startOf(view, 2));
        QCOMPARE(view.selectedText(), QStringLiteral("beta gamma\r\n\r\ndelta 第五"));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, startOf(view, 3));
        QVERIFY(!view.hasSelection());

        // Below the last line the drag ends on the last line.
        drag(view, startOf(view, 4), QPoint(view.viewport()->width() - 20, view.viewport()->height() - 2));
        QCOMPARE(view.selectedText(), QStringLiteral("delta 第五\r\nlast"));
        // Shift and a click move the far end only.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, endOf(view, 1));
        QCOMPARE(view.selectedText(), QStringLiteral("\r\nbeta gamma\r\n\r\n"));
    }

    void shiftAndArrowsSelectByCharacterLineAndWord()
    {
        SourceView view(SourceLines(QByteArray("a😀b line\nsecond row here\nthird")), std::nullopt, {});
        showSized(view, QSize(600, 360));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, startOf(view, 1));
        view.setFocus();
        // A character outside the basic plane is one step, two UTF-16 units.
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view.selectedText(), QStringLiteral("a😀"));
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(view.selectionEnd().line, 1);
        QVERIFY(view.selectedText().startsWith(QStringLiteral("a😀b line\nse")));
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view.selectedText(), QStringLiteral("a😀b line\nsecond row here"));
        // Back past the anchor: the stretch turns round it.
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(view.selectionEnd(), (SourcePosition{0, 0}));
        QVERIFY(!view.hasSelection());
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(view.hasSelection());
        QVERIFY(view.selectionEnd().column > 0);
        // At the end of the text the caret stays put.
        QTest::keySequence(&view, QKeySequence::SelectEndOfDocument);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(view.selectionEnd(), (SourcePosition{2, 5}));
        QCOMPARE(view.selectedText(), QStringLiteral("a😀b line\nsecond row here\nthird"));
    }

    void keyboardSelectionFarIntoTheFileScrollsAlongAndQuotes()
    {
        std::optional<std::pair<qint64, QString>> quoted;
        const SourceLines lines = numberedLines(12000, 9000, "第九千行 ✓");
        SourceView view(lines, 9000, {});
        view.setQuoteSelection([&quoted](qint64 first, const QString &text) { quoted = {first, text}; });
        showSized(view, QSize(700, 420));
        QTRY_COMPARE_WITH_TIMEOUT(lineAtMiddle(view), qint64(9000), 30000);
        view.setFocus();
        // From the named line downwards, past the bottom of the screen.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(view.selectionStart(), (SourcePosition{8999, 0}));
        QCOMPARE(view.selectionEnd(), (SourcePosition{9039, 0}));
        QVERIFY(!view.lineRect(9040).isEmpty());
        QVERIFY(view.firstVisibleLine() > 9000);
        QStringList expected = lines.toList().mid(8999, 40);
        expected.append(QString());
        QCOMPARE(view.selectedText(), expected.join(u'\n'));

        // The menu of any line quotes the selection from its first line.
        QMenu *menu = view.lineMenu(view.firstVisibleLine());
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("sourceCopySelection")));
        menu->findChild<QAction *>(QStringLiteral("sourceQuoteSelection"))->trigger();
        delete menu;
        QVERIFY(quoted);
        QCOMPARE(quoted->first, 9000);
        QCOMPARE(quoted->second, expected.join(u'\n'));

        // Everything: the file as its lines joined.
        QTest::keySequence(&view, QKeySequence::SelectAll);
        QTest::keySequence(&view, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), lines.joined());
    }

    void menuWithoutSelectionOffersTheLineOnly()
    {
        SourceView view(numberedLines(20), std::nullopt, {});
        view.setQuoteSelection([](qint64, const QString &) {});
        showSized(view, QSize(600, 360));
        QMenu *menu = view.lineMenu(3);
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("sourceCopySelection")));
        QVERIFY(!menu->findChild<QAction *>(QStringLiteral("sourceQuoteSelection")));
        QCOMPARE(menu->actions().size(), 2);
        delete menu;
        // An empty file: nothing to select, nothing under the pointer.
        SourceView empty(SourceLines::fromList({}), std::nullopt, {});
        showSized(empty, QSize(400, 200));
        QCOMPARE(empty.lineAt(QPoint(10, 50)), std::nullopt);
        drag(empty, QPoint(10, 20), QPoint(200, 150));
        QVERIFY(!empty.hasSelection());
        QTest::keyClick(&empty, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(empty.selectedText(), QString());
    }

    void rendersSelectionAndMark()
    {
        SharedLook look;
        SourceView view(numberedLines(60, 32, QByteArray("a long line that wraps ").repeated(8)), 30, {});
        showSized(view, QSize(640, 420));
        QTRY_COMPARE_WITH_TIMEOUT(lineAtMiddle(view), qint64(30), 30000);
        // From inside line 31 over the wrapped line 32 into line 33.
        view.select({30, 3}, {32, 7});
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/preview");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            look.theme.setDark(dark);
            QCoreApplication::processEvents();
            const QImage image = view.grab().toImage();
            QVERIFY(image.save(QDir(folder).filePath(dark ? QStringLiteral("source-selection-dark.png")
                                                          : QStringLiteral("source-selection-light.png"))));
            // The selection's colour is drawn on the selected line's row.
            const QRect row = view.lineRect(32);
            const QColor selected = ink(&Ink::selected);
            bool found = false;
            for (int x = view.textArea().left(); x < view.textArea().right() && !found; ++x)
                found = image.pixelColor(view.viewport()->mapTo(&view, QPoint(x, row.top() + 1))) == selected;
            QVERIFY(found);
        }
    }

    void plainAndLaidOutLinesAgreeOnPlaces()
    {
        // A line of plain ASCII is drawn from the font's glyphs, one with any
        // other letter through a text layout: the same letters must sit at
        // the same places and rows keep one height.
        SourceView view(
            SourceLines(QByteArray("let total = rows(index);\nlet total = rows(index); \xE2\x9C\x93\n"
                                   "\tlet total = rows(index);")),
            std::nullopt, {});
        showSized(view, QSize(600, 360));
        const QRect plain = view.lineRect(1);
        const QRect laidOut = view.lineRect(2);
        QCOMPARE(plain.height(), laidOut.height());
        QCOMPARE(view.lineRect(3).height(), plain.height());
        const int left = view.textArea().left();
        QSet<qsizetype> columns;
        for (int x = left - 30; x < left + 220; x += 3) {
            const SourcePosition onPlain = view.positionAt(QPoint(x, plain.center().y()));
            const SourcePosition onLaidOut = view.positionAt(QPoint(x, laidOut.center().y()));
            QCOMPARE(onPlain.line, 0);
            QCOMPARE(onLaidOut.line, 1);
            // Past its last letter the plain line ends; the other goes on.
            if (onPlain.column == 24) {
                QVERIFY(onLaidOut.column >= 24);
                continue;
            }
            QCOMPARE(onPlain.column, onLaidOut.column);
            columns.insert(onPlain.column);
        }
        QVERIFY(columns.contains(0));
        QVERIFY(columns.size() > 20);
        // Selected by the same drag, both give the same letters.
        drag(view, QPoint(left + 30, plain.center().y()), QPoint(left + 130, plain.center().y()));
        const QString fromPlain = view.selectedText();
        drag(view, QPoint(left + 30, laidOut.center().y()), QPoint(left + 130, laidOut.center().y()));
        QCOMPARE(view.selectedText(), fromPlain);
        QVERIFY(fromPlain.size() > 8);
    }

    void dragPastTheBottomScrollsTheSelectionOn()
    {
        SourceView view(numberedLines(500), std::nullopt, {});
        showSized(view, QSize(600, 360));
        const QPoint below(view.viewport()->width() - 20, view.viewport()->height() + 20);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, startOf(view, 5));
        // Each move past the text's bottom brings one more line up.
        for (int i = 0; i < 30; ++i)
            QTest::mouseMove(view.viewport(), below + QPoint(0, i % 2));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, below);
        QVERIFY(view.firstVisibleLine() > 20);
        QCOMPARE(view.selectionStart(), (SourcePosition{4, 0}));
        const qint64 lastShown = view.lineAt(below).value_or(0);
        QVERIFY(lastShown > 40);
        QCOMPARE(view.selectionEnd().line, lastShown - 1);
        QVERIFY(view.selectedText().startsWith(QStringLiteral("line 5 of the file\nline 6 of the file\n")));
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

} // namespace testsourceview

QTEST_MAIN(testsourceview::TestSourceView)
#include "TestSourceView.moc"
