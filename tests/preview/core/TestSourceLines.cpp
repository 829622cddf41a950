/*
 * Checks that SourceLines, built from a byte prefix and optional tail lines, reads line for line
 * like decoding all the bytes as UTF-8 and splitting on line feeds. It also checks that between,
 * end and clamped address the text by line and column. The data-driven slots run many byte rows
 * through one comparison each. The other slots cover the tail, building from a list, and how
 * previewrules::previewText cuts a long prefix and adds a notice after an empty line.
 */
#include "preview/core/PreviewRules.h"
#include "preview/core/SourceLines.h"

#include <QTest>

namespace QTest {
// Lets QCOMPARE print two differing SourcePositions as line:column; QTest takes the qstrdup copy
// and frees it.
template <> inline char *toString(const SourcePosition &position)
{
    return qstrdup(QByteArray::number(position.line) + ':' + QByteArray::number(position.column));
}
} // namespace QTest

namespace testsourcelines {

// The lines of a text prefix found in its bytes and decoded one at a time:
// they must read exactly as decoding the whole prefix and splitting it.
class TestSourceLines final : public QObject
{
    Q_OBJECT

private slots:
    void linesReadAsTheSplitText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Empty bytes must still give one empty line, since QString::split on an empty string
        // returns a one-element list.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line") << QByteArray("abc");
        // A trailing feed ends in an empty line: "a\nb\n" splits into a, b and an empty string,
        // three lines in all.
        QTest::newRow("final feed") << QByteArray("a\nb\n");
        QTest::newRow("only feeds") << QByteArray("\n\n\n");
        // Only \n separates lines, so carriage returns stay in them: "a\r\n\r\nb" gives "a\r",
        // "\r" and "b".
        QTest::newRow("carriage returns") << QByteArray("a\r\n\r\nb");
        QTest::newRow("chinese") << QByteArray("第一行\n第二行\n");
        // Broken or cut sequences are checked against QString::fromUtf8 of the whole input.
        // Whatever that decode makes of them, each line must hold exactly the same.
        QTest::newRow("cut before a feed") << QByteArray("a\xE4\xB8\nb");
        QTest::newRow("cut at the end") << QByteArray("a\nb\xE4\xB8");
        QTest::newRow("lone continuation") << QByteArray("\x80\n\xBF\xBFx\n");
        QTest::newRow("overlong and surrogate") << QByteArray("\xC0\xAF\n\xED\xA0\x80\n\xF4\x90\x80\x80");
        // Lines of every length across word boundaries, feeds side by side.
        QByteArray mixed;
        // Lengths run from 0 to 39, each line one repeated letter. A length divisible by 3 gets an
        // extra empty line, so runs of feeds sit beside lines of every length.
        for (int length = 0; length < 40; ++length)
            mixed += QByteArray(length, char('a' + length % 26)) + (length % 3 ? "\n" : "\n\n");
        QTest::newRow("lengths across words") << mixed;
        QTest::newRow("high bytes beside feeds")
            << QByteArray("\xFF\n\x8A\x0A\xCA\n\x7F\n\n\n\n\n\n\n\n\x8A");
        QTest::newRow("lead byte then feed") << QByteArray("\xF0\n\xF0\x9F\n\xF0\x9F\x98\n\xF0\x9F\x98\x80");
    }
    void linesReadAsTheSplitText()
    {
        QFETCH(QByteArray, bytes);
        // SourceLines gets the raw bytes, while the expectation decodes everything at once and
        // splits it.
        const SourceLines lines(bytes);
        const QString whole = QString::fromUtf8(bytes);
        // Each accessor is checked on its own: the list, the count, the rejoined text and the last
        // line must all agree with the split.
        QCOMPARE(lines.toList(), whole.split(u'\n'));
        QCOMPARE(lines.size(), whole.split(u'\n').size());
        QCOMPARE(lines.joined(), whole);
        QCOMPARE(lines.last(), whole.split(u'\n').last());
    }

    void tailFollowsTheLastLine()
    {
        // The tail follows the byte lines: two from the bytes, then an empty line and NOTICE, four
        // in all.
        const SourceLines lines(QByteArray("one\ntwo"), {QString(), QStringLiteral("NOTICE")});
        QCOMPARE(lines.toList(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QString(),
                                              QStringLiteral("NOTICE")}));
        // Joining with \n puts the empty tail line between two feeds.
        QCOMPARE(lines.joined(), QStringLiteral("one\ntwo\n\nNOTICE"));
        // Outside the lines: nothing, not a neighbour.
        QCOMPARE(lines.at(-1), QString());
        // Index 4 is one past the last line (0 to 3).
        QCOMPARE(lines.at(4), QString());
    }

    void fromListKeepsEachLine()
    {
        // Lines given as a list are kept as they are, an empty line and a trailing carriage return
        // included; nothing is split or trimmed.
        const QStringList list{QStringLiteral("α"), QString(), QStringLiteral("γ\r")};
        QCOMPARE(SourceLines::fromList(list).toList(), list);
        QCOMPARE(SourceLines::fromList(list).joined(), list.join(u'\n'));
        // An empty list gives an empty SourceLines whose joined text is empty too.
        QVERIFY(SourceLines::fromList({}).isEmpty());
        QCOMPARE(SourceLines::fromList({}).joined(), QString());
    }

    void stretchBetweenTwoPlaces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SourcePosition>("from");
        QTest::addColumn<SourcePosition>("to");
        QTest::addColumn<QString>("expected");
        const QByteArray crlf("ab\r\ncd\r\n\r\nef");
        QTest::newRow("inside one line")
            << crlf << SourcePosition{1, 0} << SourcePosition{1, 1} << QStringLiteral("c");
        // The order of the two places does not matter: swapped, they give the same stretch.
        QTest::newRow("backwards") << crlf << SourcePosition{1, 1} << SourcePosition{1, 0}
                                   << QStringLiteral("c");
        // Two equal places give an empty stretch.
        QTest::newRow("nothing") << crlf << SourcePosition{1, 1} << SourcePosition{1, 1} << QString();
        // Across line ends the file's carriage returns come along.
        QTest::newRow("across lines")
            << crlf << SourcePosition{0, 1} << SourcePosition{3, 1} << QStringLiteral("b\r\ncd\r\n\r\ne");
        // {3, 2} is the end of "ef", so the stretch is the whole text, carriage returns included.
        QTest::newRow("whole text") << crlf << SourcePosition{0, 0} << SourcePosition{3, 2}
                                    << QStringLiteral("ab\r\ncd\r\n\r\nef");
        QTest::newRow("line end to next start")
            << crlf << SourcePosition{0, 2} << SourcePosition{1, 0} << QStringLiteral("\r\n");
        // Places outside the text are taken at its edges, a column past the
        // drawn text at the line's end (before its carriage return).
        QTest::newRow("column past the end")
            << crlf << SourcePosition{0, 1} << SourcePosition{0, 99} << QStringLiteral("b");
        QTest::newRow("lines outside")
            << crlf << SourcePosition{-5, 0} << SourcePosition{99, 0} << QStringLiteral("ab\r\ncd\r\n\r\nef");
        // The expectation reuses the same decode of the cut bytes, so the stretch carries whatever
        // the decoder made of them after x, then the feed and y.
        QTest::newRow("cut sequence")
            << QByteArray("x\xE4\xB8\ny") << SourcePosition{0, 1} << SourcePosition{1, 1}
            << QString::fromUtf8("x\xE4\xB8").mid(1) + QStringLiteral("\ny");
        // Columns count UTF-16 units. The four-byte character after a fills columns 1 and 2, so
        // columns 1 to 3 take exactly its surrogate pair.
        QTest::newRow("surrogate pair")
            << QByteArray("a\xF0\x9F\x98\x80"
                          "b")
            << SourcePosition{0, 1} << SourcePosition{0, 3} << QStringLiteral("\U0001F600");
    }
    void stretchBetweenTwoPlaces()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(SourcePosition, from);
        QFETCH(SourcePosition, to);
        QFETCH(QString, expected);
        QCOMPARE(SourceLines(bytes).between(from, to), expected);
    }

    void stretchReachesIntoTheTail()
    {
        const SourceLines lines(QByteArray("one\ntwo"), {QString(), QStringLiteral("NOTICE")});
        QCOMPARE(lines.end(), (SourcePosition{3, 6}));
        // From column 1 of "two" the stretch runs into the tail, joining the empty line and NOTICE
        // with feeds.
        QCOMPARE(lines.between({1, 1}, lines.end()), QStringLiteral("wo\n\nNOTICE"));
        QCOMPARE(lines.clamped({2, 4}), (SourcePosition{2, 0}));
        const SourceLines none = SourceLines::fromList({});
        // With no lines, end is the default position and any stretch is empty.
        QCOMPARE(none.end(), SourcePosition{});
        QCOMPARE(none.between({0, 0}, {3, 3}), QString());
    }

    void prefixLinesAndNotice()
    {
        // A prefix cut inside a line ends with that part, then the notice.
        QByteArray prefix;
        // Each added line is 17 bytes. Adding goes on until the prefix is longer than
        // textPrefixBytes, so previewText must cut it.
        while (prefix.size() <= previewrules::textPrefixBytes)
            prefix += "line of the file\n";
        const previewrules::PreviewText text = previewrules::previewText(prefix, false, QStringLiteral("N"));
        // The expectation decodes only the first textPrefixBytes bytes, the part previewText is
        // expected to keep.
        const QString whole = QString::fromUtf8(prefix.left(previewrules::textPrefixBytes));
        const QStringList split = whole.split(u'\n');
        // The preview has two more lines than the split prefix: an empty line, then the notice.
        QCOMPARE(text.lines.size(), split.size() + 2);
        QCOMPARE(text.lines.at(split.size() - 1), split.last());
        QCOMPARE(text.lines.at(split.size()), QString());
        QCOMPARE(text.lines.last(), QStringLiteral("N"));
        // text() joins with feeds, so the kept prefix is followed by \n\n and the notice.
        QCOMPARE(text.text(), whole + QStringLiteral("\n\nN"));
    }
};

} // namespace testsourcelines

// Runs the slots under a core application, without a GUI.
QTEST_GUILESS_MAIN(testsourcelines::TestSourceLines)
#include "TestSourceLines.moc"
