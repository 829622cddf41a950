/*
 * Checks that the markdown splitter cuts text into chunks at block boundaries, and that the
 * incremental cache gives the same blocks and sections as a fresh parse of each prefix while a
 * text grows a few characters at a time. referenceBlocks builds the expected document with no
 * memory of earlier texts: it splits the text and parses each chunk on its own, and it turns an
 * unfinished fence into a raw code block. compareSections then checks that the section lists agree
 * and that each section reads the same blocks. init opens fresh cache scopes before each test, so
 * no test sees chunks or documents parsed by another. Further tests pin down which chunks the
 * cache keeps, how it treats freed documents and freed texts, and the byte limits of the shared
 * document cache.
 */
#include "transcript/core/FastContentHash.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/MarkdownBlockSplitter.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QTest>
#include <memory>
#include <new>
#include <optional>

namespace teststreamingsplit {

using Block = TranscriptMarkdown::Block;
using MarkdownBlockSplitter::Chunk;
using MarkdownBlockSplitter::Hint;

namespace {
// Takes the text by value, so the replace changes only its own copy. Writing each newline as a
// backslash and an n keeps a multi-line chunk on one line of the expected list, so "one\ntwo"
// compares as a single entry.
QString escaped(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n"));
}

// "closed: raw", "open: raw" or "code(lang): body" for an unfinished fence.
QStringList describe(const QList<Chunk> &chunks)
{
    QStringList lines;
    for (const Chunk &chunk : chunks) {
        // An open-code hint marks an unfinished fence. Its language and body are shown in place of
        // its raw text, because the body is what the code block will display.
        if (chunk.hint.kind == Hint::Kind::openCode) {
            // An open-code hint on a closed chunk adds an extra line that no expected list
            // contains, so such a split fails the comparison instead of passing unseen.
            if (chunk.isClosed)
                lines.append(QStringLiteral("closed open fence?"));
            lines.append(QStringLiteral("code(%1): %2").arg(chunk.hint.language, escaped(chunk.hint.body)));
            continue;
        }
        lines.append((chunk.isClosed ? QStringLiteral("closed: ") : QStringLiteral("open: ")) +
                     escaped(chunk.raw));
    }
    return lines;
}

// The document of a text built without any memory of earlier texts: each
// chunk of a fresh split parsed on its own.
QList<Block> referenceBlocks(const QString &text)
{
    QList<Block> blocks;
    const QList<Chunk> chunks = MarkdownBlockSplitter::split(text);
    // A text that splits into nothing, whether empty or blank only, gives one text block holding
    // the whole text unchanged. emptyAndBlankTextsGiveOneTextBlock expects the cache to give the
    // same.
    if (chunks.isEmpty()) {
        Block block;
        block.text = AttributedText(text);
        return {block};
    }
    for (const Chunk &chunk : chunks) {
        // An unfinished fence is not parsed as markdown. Its body becomes the code text as it
        // stands, and the raw chunk, fence line included, is kept as the block's source.
        if (chunk.hint.kind == Hint::Kind::openCode) {
            Block block;
            block.kind = Block::Kind::code;
            block.language = chunk.hint.language;
            block.text = AttributedText(chunk.hint.body);
            block.source = chunk.raw;
            blocks.append(block);
            continue;
        }
        // One chunk may parse into several blocks, so blocks are appended per chunk and not
        // one-to-one.
        blocks.append(TranscriptMarkdown::parseChunk(chunk.raw));
    }
    // Ids are numbered 0, 1, 2 and so on over the whole document once all chunks are in. A chunk
    // that parsed into two blocks therefore shifts the id of every later block by one.
    for (qsizetype i = 0; i < blocks.size(); ++i)
        blocks[i].id = i;
    return blocks;
}

// Sections equal, and each section reads the same blocks, as in `expected`.
void compareSections(const TranscriptMarkdown &actual, const TranscriptMarkdown &expected)
{
    // The section lists are compared first. Then, for each expected section, both the span of
    // blocks it reads and its single block are compared, so a section that points at the wrong
    // slice of shared storage fails even when the lists match.
    QCOMPARE(actual.sections(), expected.sections());
    for (const TranscriptMarkdown::Section &section : expected.sections()) {
        const std::span<const Block> got = actual.blocks(section);
        const std::span<const Block> want = expected.blocks(section);
        // The message names the section id, because std::equal alone would not say which section
        // differed.
        QVERIFY2(std::equal(got.begin(), got.end(), want.begin(), want.end()),
                 qPrintable(QStringLiteral("section %1").arg(section.id)));
        QCOMPARE(actual.block(section), expected.block(section));
    }
}

// Builds a text of exactly `bytes` UTF-8 bytes. It adds whole copies of `piece` while the next
// copy still fits, then fills the rest with one-byte x characters. Example: a 3-byte piece and 10
// bytes gives three copies (9 bytes) and one x (10 bytes).
QString repeated(const QString &piece, qsizetype bytes)
{
    QString text;
    while (utf8Length(text) + utf8Length(piece) <= bytes)
        text += piece;
    while (utf8Length(text) < bytes)
        text += u'x';
    return text;
}
} // namespace

class TestStreamingSplit final : public QObject
{
    Q_OBJECT
    // Each test parses cold and leaves the process's caches as they were.
    std::optional<TranscriptMarkdown::CacheScope> m_documents;
    std::optional<IncrementalMarkdownCache::Scope> m_chunks;

private slots:
    // QtTest runs init before every test function. std::optional::emplace destroys the scope left
    // by the previous test before it builds the new one, so scopes never nest from one test to the
    // next.
    void init()
    {
        m_documents.emplace();
        m_chunks.emplace();
    }

    void splitsAtBlockBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Empty and blank-only texts give no chunks at all. The callers handle that case apart
        // from the split.
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("blank only") << QStringLiteral("  \n\n \t\n") << QStringList{};
        // A blank line closes the group before it. The last group stays open, because more
        // streamed text may still join it.
        QTest::newRow("two paragraphs")
            << QStringLiteral("one\ntwo\n\nthree") << QStringList{"closed: one\\ntwo", "open: three"};
        QTest::newRow("heading between lines")
            << QStringLiteral("a\n## H\nb") << QStringList{"closed: a", "closed: ## H", "open: b"};
        // A heading on the final line stays open: with no line break after it, more characters may
        // still extend it.
        QTest::newRow("heading as last line")
            << QStringLiteral("a\n# End") << QStringList{"closed: a", "open: # End"};
        QTest::newRow("bare hash heading")
            << QStringLiteral("a\n#\nb") << QStringList{"closed: a", "closed: #", "open: b"};
        // Seven hashes, or a hash followed directly by a letter, is not a heading, so the lines
        // stay together as one paragraph group.
        QTest::newRow("seven hashes stay")
            << QStringLiteral("a\n####### x\nb") << QStringList{"open: a\\n####### x\\nb"};
        QTest::newRow("hash before a letter stays")
            << QStringLiteral("a\n#tag\nb") << QStringList{"open: a\\n#tag\\nb"};
        QTest::newRow("closed fence")
            << QStringLiteral("```json\n{}\n[]\n```") << QStringList{"closed: ```json\\n{}\\n[]\\n```"};
        // A closing run may be longer than the opening one but not shorter. In the next row the
        // shorter run leaves the fence open and becomes part of the body.
        QTest::newRow("longer closing run")
            << QStringLiteral("```\nx\n````\nafter") << QStringList{"closed: ```\\nx\\n````", "open: after"};
        QTest::newRow("shorter closing run") << QStringLiteral("```\nx\n``") << QStringList{"code(): x\\n``"};
        // Inside a four-tilde fence, backtick and three-tilde lines are plain body. Only a tilde
        // run at least as long as the opener closes it.
        QTest::newRow("tildes need tildes") << QStringLiteral("~~~~ sh\n```\n~~~\n~~~~\nz")
                                            << QStringList{"closed: ~~~~ sh\\n```\\n~~~\\n~~~~", "open: z"};
        // A backtick fence whose info string contains a backtick opens nothing, so both lines stay
        // prose. A tilde fence accepts the same info and keeps it as the language.
        QTest::newRow("backtick info with a backtick")
            << QStringLiteral("``` a`b\ntext") << QStringList{"open: ``` a`b\\ntext"};
        QTest::newRow("tilde info may hold a backtick")
            << QStringLiteral("~~~ a`b\ncode") << QStringList{"code(a`b): code"};
        // Four spaces of indent make indented code, so neither an opening fence nor a closing one
        // is recognised at that depth.
        QTest::newRow("indented fence opens nothing")
            << QStringLiteral("    ```\n    code") << QStringList{"open:     ```\\n    code"};
        QTest::newRow("indented close closes nothing")
            << QStringLiteral("```\na\n    ```") << QStringList{"code(): a\\n    ```"};
        QTest::newRow("closing fence with trailing text stays code")
            << QStringLiteral("```\na\n``` x") << QStringList{"code(): a\\n``` x"};
        QTest::newRow("blank lines inside a fence")
            << QStringLiteral("para\n```py\na\n\n\nb\n```")
            << QStringList{"closed: para", "closed: ```py\\na\\n\\n\\nb\\n```"};
        // The language is trimmed of the spaces around it, so "```  swift  " gives swift.
        QTest::newRow("open fence tail") << QStringLiteral("intro\n\n```  swift  \nlet a\nlet b")
                                         << QStringList{"closed: intro", "code(swift): let a\\nlet b"};
        QTest::newRow("open fence without body") << QStringLiteral("```go") << QStringList{"code(go): "};
        // A pipe line followed by a delimiter row starts a table, which is closed off from the
        // text before it and the text after it.
        QTest::newRow("table") << QStringLiteral("text\n| a | b |\n|---|---|\n| 1 | 2 |\nafter")
                               << QStringList{"closed: text", "closed: | a | b |\\n|---|---|\\n| 1 | 2 |",
                                              "open: after"};
        QTest::newRow("table ends at a heading") << QStringLiteral("| a |\n|:-:|\n| 1 |\n# H")
                                                 << QStringList{"closed: | a |\\n|:-:|\\n| 1 |", "open: # H"};
        // A row of dashes counts as a delimiter only when it has a pipe, so these three lines stay
        // one paragraph.
        QTest::newRow("dashes without a pipe are no delimiter")
            << QStringLiteral("a | b\n---\nc") << QStringList{"open: a | b\\n---\\nc"};
        QTest::newRow("table line without a next line")
            << QStringLiteral("p\na | b") << QStringList{"open: p\\na | b"};
        QTest::newRow("blank line ends a table")
            << QStringLiteral("|a|\n|-|\n\n|b|") << QStringList{"closed: |a|\\n|-|", "open: |b|"};
        // CR LF counts as one line break, and the raw text of a chunk holds only LF. The first
        // chunk therefore reads one, LF, two, with no CR left in it.
        QTest::newRow("crlf is one break") << QStringLiteral("one\r\ntwo\r\n\r\nthree\r\nfour")
                                           << QStringList{"closed: one\\ntwo", "open: three\\nfour"};
        // A trailing line break means the last line is complete, so its group is reported closed.
        QTest::newRow("a final line break closes the group")
            << QStringLiteral("three\r\n") << QStringList{"closed: three"};
        // U+2028 breaks lines like LF does, so two of them in a row leave a blank line that splits
        // the groups.
        QTest::newRow("line separators break lines")
            << QString::fromUtf16(u"a\u2028\u2028b") << QStringList{"closed: a", "open: b"};
    }
    void splitsAtBlockBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const QList<Chunk> chunks = MarkdownBlockSplitter::split(text);
        QCOMPARE(describe(chunks), expected);
        // Every chunk must carry the FastContentHash of its raw text. Here it is checked against a
        // direct hash of raw.
        for (const Chunk &chunk : chunks)
            QCOMPARE(chunk.hash, FastContentHash::hash(chunk.raw));
    }

    // The text is searched for newlines eight code units at a time: each
    // kind of newline, and the units that only look like one to a quick test
    // (the same low byte, 0x0D and 0x0E, the neighbours of U+2028 and
    // U+2029), at every place around those eight, and CR LF across them.
    void linesBreakAtEveryNewline_data()
    {
        QTest::addColumn<QString>("text");
        // The list mixes real line breaks with units that only resemble one. Whether each unit
        // breaks a line is decided in the test by isNewlineCharacter, so the data rows state no
        // expectation.
        const QList<std::pair<const char *, QString>> units = {
            {"LF", QStringLiteral("\n")},       {"CR", QStringLiteral("\r")},
            {"CR LF", QStringLiteral("\r\n")},  {"VT", QStringLiteral("\v")},
            {"FF", QStringLiteral("\f")},       {"NEL", QString(QChar(0x85))},
            {"LS", QString(QChar(0x2028))},     {"PS", QString(QChar(0x2029))},
            {"NUL", QString(QChar(0x00))},      {"TAB", QStringLiteral("\t")},
            {"SO", QString(QChar(0x0e))},       {"U+2027", QString(QChar(0x2027))},
            {"U+202A", QString(QChar(0x202a))}, {"U+0185", QString(QChar(0x185))},
            {"U+8085", QString(QChar(0x8085))}, {"U+FF0D", QString(QChar(0xff0d))},
        };
        for (const auto &[name, unit] : units) {
            // Each unit goes at every position from 0 to 18 in twenty x characters. That puts it
            // in every lane of the first eight-unit step, across the step boundary, and near the
            // end.
            for (int at = 0; at <= 18; ++at) {
                QString text = QString(20, u'x');
                text.insert(at, unit);
                QTest::addRow("%s at %d", name, at) << text;
                QTest::addRow("%s at %d and at the end", name, at) << text + unit;
                // A second copy three places later puts two breaks inside one eight-unit step, or
                // on both sides of a step boundary.
                QTest::addRow("two %s from %d", name, at) << QString(text).insert(at + 3, unit);
            }
        }
    }
    void linesBreakAtEveryNewline()
    {
        QFETCH(QString, text);
        QList<QStringView> expected;
        QList<qsizetype> expectedStarts;
        qsizetype begin = 0;
        // The expected lines come from a plain scan, one unit at a time, using the same
        // isNewlineCharacter. The fast search is checked against this slow one.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isNewlineCharacter(text[i].unicode()))
                continue;
            expected.append(QStringView(text).mid(begin, i - begin));
            expectedStarts.append(begin);
            // A CR directly followed by an LF is one break. Skipping the LF keeps an empty line
            // from appearing between the two.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            begin = i + 1;
        }
        // The text after the last break always counts as a line, even when empty: a text that ends
        // in a newline has an empty final line.
        expected.append(QStringView(text).mid(begin));
        expectedStarts.append(begin);
        QList<qsizetype> starts;
        const QList<QStringView> lines = MarkdownBlockSplitter::lines(text, &starts);
        QCOMPARE(starts, expectedStarts);
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY(lines[i].utf16() == expected[i].utf16() && lines[i].size() == expected[i].size());
    }

    void tableSeparators_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("separator");
        QTest::newRow("plain") << QStringLiteral("|---|---|") << true;
        // Spaces before the row and a tab after it are allowed, and colons may mark alignment.
        QTest::newRow("aligned, spaced") << QStringLiteral("  | :-- | --: |\t") << true;
        QTest::newRow("no pipe") << QStringLiteral("---") << false;
        QTest::newRow("no dash") << QStringLiteral("|:|") << false;
        QTest::newRow("other character") << QStringLiteral("|-x-|") << false;
        // A no-break space between the dashes is not treated as a blank, so the row is rejected.
        QTest::newRow("no-break space inside") << QString::fromUtf16(u"|-\u00a0-|") << false;
    }
    void tableSeparators()
    {
        QFETCH(QString, line);
        QFETCH(bool, separator);
        QCOMPARE(MarkdownBlockSplitter::isTableSeparator(line), separator);
    }

    void emptyAndBlankTextsGiveOneTextBlock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   \n\n  ");
    }
    void emptyAndBlankTextsGiveOneTextBlock()
    {
        QFETCH(QString, text);
        // The second argument of parse is the streaming flag. False parses the text as finished.
        const TranscriptMarkdownPtr document = IncrementalMarkdownCache::parse(text, false);
        QCOMPARE(document->blocks().size(), 1);
        QCOMPARE(document->blocks()[0].kind, Block::Kind::text);
        // The one block holds the text exactly as given, blank lines and all.
        QCOMPARE(document->blocks()[0].plain(), text);
        // The document's source hash is the hash of the whole input text, even when it gives no
        // chunks.
        QCOMPARE(document->sourceHash(), FastContentHash::hash(text));
    }

    void openFenceBecomesRawCode()
    {
        const QString text = QStringLiteral("Look:\n\n```python\ndef f():\n    return *x*");
        const TranscriptMarkdownPtr document = IncrementalMarkdownCache::parse(text, true);
        // The prose paragraph and the open fence make two blocks, so the code block has id 1.
        QCOMPARE(document->blocks().size(), 2);
        const Block &code = document->blocks()[1];
        QCOMPARE(code.id, qint64(1));
        QCOMPARE(code.kind, Block::Kind::code);
        QCOMPARE(code.language, QStringLiteral("python"));
        QCOMPARE(code.plain(), QStringLiteral("def f():\n    return *x*"));
        QCOMPARE(code.source, QStringLiteral("```python\ndef f():\n    return *x*"));
        // The open fence's source is not in the chunk cache, because a fence still being streamed
        // can change.
        QVERIFY(!IncrementalMarkdownCache::cachedChunk(code.source));
    }

    void cachesOnlyChunksThatCannotChange()
    {
        const QString text = QStringLiteral("closed para\n\ntail para");
        // While streaming, "tail para" is the open last group, and only the closed chunk before it
        // is cached.
        IncrementalMarkdownCache::parse(text, true);
        QVERIFY(IncrementalMarkdownCache::cachedChunk(QStringLiteral("closed para")));
        QVERIFY(!IncrementalMarkdownCache::cachedChunk(QStringLiteral("tail para")));
        // Parsing the same text as finished closes the tail, after which the tail is cached too.
        IncrementalMarkdownCache::parse(text, false);
        QVERIFY(IncrementalMarkdownCache::cachedChunk(QStringLiteral("tail para")));
    }

    // A text of more chunks than the chunk cache holds keeps its last chunks
    // there, reads the same as a fresh parse, and is the same when parsed again.
    void longTextKeepsItsLastChunks()
    {
        QString text;
        // Three hundred chunks more than the cache holds, plus a closed fence at the end, so the
        // oldest chunks must be pushed out.
        const qsizetype count = IncrementalMarkdownCache::chunkCountLimit + 300;
        for (qsizetype i = 0; i < count; ++i)
            text += QStringLiteral("para %1 *x*\n\n").arg(i);
        text += QStringLiteral("```\ncode\n```");
        const TranscriptMarkdownPtr first = IncrementalMarkdownCache::parse(text, false);
        QCOMPARE(first->blocks(), referenceBlocks(text));
        // Paragraphs 0 and 298 fall among the oldest chunks pushed out. Paragraph 301 and the
        // fence fall among the last ones kept.
        QVERIFY(!IncrementalMarkdownCache::cachedChunk(QStringLiteral("para 0 *x*")));
        QVERIFY(!IncrementalMarkdownCache::cachedChunk(QStringLiteral("para 298 *x*")));
        QVERIFY(IncrementalMarkdownCache::cachedChunk(QStringLiteral("para 301 *x*")));
        QVERIFY(IncrementalMarkdownCache::cachedChunk(QStringLiteral("```\ncode\n```")));
        // The second parse finds the tail in the cache and must parse the rest again, and it must
        // give the same blocks and sections as the first.
        const TranscriptMarkdownPtr again = IncrementalMarkdownCache::parse(text, false);
        QCOMPARE(again->blocks(), first->blocks());
        compareSections(*again, *first);
    }

    void keepsBlockIdsOfEarlierChunks()
    {
        const QString first = QStringLiteral("# Head\n\n- a\n- b\n\nGrow");
        // The text ends in "Grow", an open paragraph. Appending "ing text" extends only that last
        // chunk.
        const TranscriptMarkdownPtr before = IncrementalMarkdownCache::parse(first, true);
        const TranscriptMarkdownPtr after =
            IncrementalMarkdownCache::parse(first + QStringLiteral("ing text"), true);
        QCOMPARE(after->blocks().size(), before->blocks().size());
        // Every block before the last compares equal, ids included, so the earlier chunks keep
        // their ids while the tail grows.
        for (qsizetype i = 0; i + 1 < before->blocks().size(); ++i)
            QCOMPARE(after->blocks()[i], before->blocks()[i]);
        QCOMPARE(after->blocks().last().plain(), QStringLiteral("Growing text"));
    }

    // A reply streamed in small pieces must read the same, at every step, as
    // the same text parsed from scratch: the pieces here cut through table
    // delimiters, fence lines, headings, CR LF pairs and surrogate pairs.
    void streamedPiecesMatchAFreshParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("piece");
        // Whether each text is handed over as grown from the one before,
        // which is then not compared again.
        QTest::addColumn<bool>("appended");
        const QString reply = QStringLiteral(
            "## 计划\r\n\r\nFirst paragraph with **bold** and `code`.\r\nStill the same paragraph.\r\n\r\n"
            "| a | b |\n|---|---|\n| 1 | 2 |\n|-x|\nplain after table\n\n"
            "```sh\necho hi\n```x\n```\n\n#\n#tag\n# Real heading\n"
            "- [x] done 😀\n  - nested\n\n  more\n\n> quote\n> - in quote\n\n"
            "~~~~\ncode ~~~\n~~~~\n    indented\n\ntail 😀 end");
        // Pieces of 1, 3 and 7 cut the constructs at varied offsets, while pieces of 40 take
        // larger steps across several lines at once.
        for (const bool appended : {false, true}) {
            const QString how = appended ? QStringLiteral(", appended") : QString();
            for (const int piece : {1, 3, 7, 40})
                QTest::newRow(qPrintable(QStringLiteral("pieces of %1%2").arg(piece).arg(how)))
                    << reply << piece << appended;
        }
        // Long runs of text between code and tables, so that closed sections
        // are shared from one step to the next while a prose run stays open.
        const QString sections = QStringLiteral(
            "Intro line one\nintro line two\n\n- item\n- item two\n\n```c\nint a;\n```\n\n"
            "After code\n\nMore prose\n\n| h |\n|---|\n| 1 |\n\n| h2 |\n|---|\n| 2 |\n\n"
            "```\nbare\n```\n```js\nnext()\n```\n\n# Heading\n\nEnd **bold**\n\n    indented code\n\n"
            "last words");
        for (const bool appended : {false, true}) {
            const QString how = appended ? QStringLiteral(", appended") : QString();
            for (const int piece : {1, 5, 40})
                QTest::newRow(qPrintable(QStringLiteral("sections, pieces of %1%2").arg(piece).arg(how)))
                    << sections << piece << appended;
        }
    }
    void streamedPiecesMatchAFreshParse()
    {
        QFETCH(QString, text);
        QFETCH(int, piece);
        QFETCH(bool, appended);
        TranscriptMarkdownPtr before;
        // The prefixes end at 0, piece, 2×piece and so on. The full length is reached only when
        // piece divides it, so the whole text is parsed again after the loop.
        for (qsizetype end = 0; end <= text.size(); end += piece) {
            const QString shown = text.left(end);
            // In appended mode each step passes the document from the step before, so closed
            // sections can be taken from it. Otherwise each prefix goes through parse with
            // streaming set.
            const TranscriptMarkdownPtr streamed =
                appended ? IncrementalMarkdownCache::parseAppended(shown, before)
                         : IncrementalMarkdownCache::parse(shown, true);
            before = streamed;
            const QList<Block> reference = referenceBlocks(shown);
            QCOMPARE(streamed->blocks(), reference);
            QCOMPARE(streamed->sourceHash(), FastContentHash::hash(shown));
            // The sections are checked against a document built directly from the reference
            // blocks.
            compareSections(*streamed, TranscriptMarkdown(reference, 0));
            // A QCOMPARE inside compareSections returns only from that helper. The failure flag is
            // checked here so that the loop stops and the report gives the prefix length.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("at %1 characters").arg(end)));
        }
        // The whole text parsed as finished must also match the reference, closing whatever the
        // last step left open.
        const TranscriptMarkdownPtr final = IncrementalMarkdownCache::parse(text, false);
        QCOMPARE(final->blocks(), referenceBlocks(text));
        compareSections(*final, TranscriptMarkdown(referenceBlocks(text), 0));
    }

    // Two replies streamed side by side, step for step of equal lengths and
    // with the same first lines, each handed over as grown from its own last
    // document: each reads as its own text parsed afresh. A document that
    // was not parsed while streaming, or none, has the whole text parsed.
    void appendedRepliesKeepApart()
    {
        const QString common = QStringLiteral("# 共同的开头 😀\n\nThe same first paragraph in both.\n\n");
        const QList<QString> replies{
            common + QStringLiteral(
                         "```py\nprint(1)\n```\n\n| a |\n|---|\n| 😀 |\n\nfirst reply words 😀 and more\n"),
            common +
                QStringLiteral("- [ ] second\n- [x] reply\n\n> quoted 引用\n\n```\nraw\n```\nlast words\n"),
        };
        // Both replies are cut at the same lengths, up to the shorter one. While the cut is still
        // inside the common start, the two prefixes are identical.
        const qsizetype length = std::min(replies[0].size(), replies[1].size());
        TranscriptMarkdownPtr before[2];
        for (qsizetype end = 6; end <= length; end += 6) {
            for (int r = 0; r < 2; ++r) {
                const QString shown = replies[r].left(end);
                // Each reply passes back only its own last document. Any section taken from the
                // other reply's document would show up as blocks that differ from its reference.
                before[r] = IncrementalMarkdownCache::parseAppended(shown, before[r]);
                QCOMPARE(before[r]->blocks(), referenceBlocks(shown));
                compareSections(*before[r], TranscriptMarkdown(referenceBlocks(shown), 0));
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("reply %1 at %2 characters").arg(r).arg(end)));
            }
        }
        // A text never streamed before is handed over twice: once with no document, and once with
        // a finished parse of just the shared start.
        const QString other = common + QStringLiteral("not a reply streamed before\n\n```\nx\n```\n");
        for (const TranscriptMarkdownPtr &previous :
             {TranscriptMarkdownPtr(), IncrementalMarkdownCache::parse(common, false)}) {
            const TranscriptMarkdownPtr parsed = IncrementalMarkdownCache::parseAppended(other, previous);
            QCOMPARE(parsed->blocks(), referenceBlocks(other));
            compareSections(*parsed, TranscriptMarkdown(referenceBlocks(other), 0));
        }
    }

    // A reply streamed and freed leaves its memory behind; a document made
    // afterwards at the very same address (forced here: the freed one's
    // storage is kept by a weak reference and the new one built into it) is
    // not that reply, and a text grown from it reads as itself, not with
    // the freed reply's sections.
    void aDocumentAtAFreedDocumentsAddressIsNotTakenForIt()
    {
        // The freed reply has a heading, a shell fence and a table, so it leaves several sections
        // behind that a later text could be confused with.
        const QString freed = QStringLiteral("# Freed reply\n\n```sh\nrm -rf old\n```\n\nfreed words "
                                             "one\n\n| x |\n|---|\n| 1 |\n\nfreed tail\n\n");
        std::weak_ptr<const TranscriptMarkdown> storage;
        const TranscriptMarkdown *address = nullptr;
        {
            const TranscriptMarkdownPtr streamed = IncrementalMarkdownCache::parse(freed, true);
            // At least three sections, so a later text taking any of them would differ from its
            // reference.
            QVERIFY(streamed->sections().size() >= 3);
            storage = streamed;
            address = streamed.get();
        }
        // No strong reference is left, so the document has been destroyed here.
        QVERIFY(storage.expired());

        const QString text =
            QStringLiteral("Another text, longer than the reply before by far, of one paragraph "
                           "that says nothing about shells, tables or headings at all");
        const TranscriptMarkdownPtr finished = IncrementalMarkdownCache::parse(text, false);
        // Placement new builds a copy of an unrelated finished document in the freed document's
        // storage. The new object therefore has the same address as the freed one.
        auto *made = new (const_cast<TranscriptMarkdown *>(address)) TranscriptMarkdown(*finished);
        QCOMPARE(made, address);
        // The deleter only runs the destructor, because the memory belongs to `storage`.
        TranscriptMarkdownPtr previous(made, [](const TranscriptMarkdown *document) {
            document->~TranscriptMarkdown(); // the storage stays with `storage`
        });

        const QString grown = text + QStringLiteral(" and then some more.\n\n```\nnew code\n```\n");
        const TranscriptMarkdownPtr parsed = IncrementalMarkdownCache::parseAppended(grown, previous);
        // The hand-built document is destroyed while `storage` still holds the memory its
        // destructor runs in.
        previous.reset();
        QCOMPARE(parsed->blocks(), referenceBlocks(grown));
        compareSections(*parsed, TranscriptMarkdown(referenceBlocks(grown), 0));
        // No block may carry words that only the freed reply contained.
        for (const Block &block : parsed->blocks())
            QVERIFY2(!block.plain().contains(u"freed") && !block.plain().contains(u"rm -rf"),
                     qPrintable(block.plain()));
    }

    // Chunks may read their characters from the text being parsed; nothing
    // a document or the chunk cache keeps may: after the text is gone, each
    // keeps reading as the same text parsed again (the sanitizers see any
    // read of the text's freed characters).
    void keptPartsOutliveTheParsedText_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("finished") << false;
        QTest::newRow("streaming") << true;
    }
    void keptPartsOutliveTheParsedText()
    {
        QFETCH(bool, streaming);
        // The source mixes a link definition, a table with wide characters, indented code, a list,
        // and an unfinished fence at the end.
        const QString source = QStringLiteral(
            "[ref]: https://example.org/only-a-definition\n\n| 表 | b |\n|---|---|\n| 1 | 😀 |\n\n"
            "    indented code\n\n- item\n\n```py\nopen fence 😀");
        TranscriptMarkdownPtr document;
        {
            QString text = source; // a copy of its own, freed below
            // detach gives `text` a buffer of its own, so the fill and the end of scope below
            // reach only this copy and never `source`.
            text.detach();
            document = IncrementalMarkdownCache::parse(text, streaming);
            // Overwriting the characters before freeing them means a part kept from this text
            // would read hash signs, which fails the comparison even without a sanitizer.
            text.fill(u'#');
        }
        const QList<Block> expected = referenceBlocks(source);
        QCOMPARE(document->blocks(), expected);
        // Each chunk that is found in the chunk cache must still read the same as a fresh parse of
        // its raw text.
        for (const Chunk &chunk : MarkdownBlockSplitter::split(source)) {
            if (const auto cached = IncrementalMarkdownCache::cachedChunk(chunk.raw))
                QCOMPARE(*cached, TranscriptMarkdown::parseChunk(chunk.raw));
        }
        // A lone link definition stays in the first block as plain text. The open fence keeps its
        // raw text, fence line included, as its source.
        QCOMPARE(expected.first().plain(), QStringLiteral("[ref]: https://example.org/only-a-definition"));
        QCOMPARE(expected.last().source, QStringLiteral("```py\nopen fence 😀"));
    }

    // A document keeps reading its own sections after a longer text of the
    // same start has closed more sections into the storage they share, and a
    // text that goes another way from the same start gets storage of its own.
    void closedSectionsStayWithTheirDocument()
    {
        // Parses the markdown as one chunk and numbers its blocks from firstId, so that
        // continuations can follow on after blocks already frozen.
        const auto blocksOf = [](const QString &markdown, qint64 firstId) {
            QList<Block> blocks = TranscriptMarkdown::parseChunk(markdown);
            for (qsizetype i = 0; i < blocks.size(); ++i)
                blocks[i].id = firstId + i;
            return blocks;
        };
        QList<Block> first = blocksOf(QStringLiteral("# A\n\n```\none\n```\n\nopen prose"), 0);
        // closing moves the leading blocks that can no longer change out of `first` and into
        // frozen sections, leaving the still-open rest in the list.
        const TranscriptMarkdown::Frozen base = TranscriptMarkdown::Frozen{}.closing(first);
        QCOMPARE(base.sectionCount, 2); // the heading's prose and the code
        QCOMPARE(base.blockCount, 2);
        QCOMPARE(first.size(), 1); // "open prose" may still grow
        const TranscriptMarkdown early(base, first, 0);

        // Both continuations start from the same remaining open block and add new blocks numbered
        // from 3.
        QList<Block> left = first + blocksOf(QStringLiteral("| t |\n|---|\n| 1 |\n\nleft end"), 3);
        const TranscriptMarkdown::Frozen leftFrozen = base.closing(left);
        QList<Block> right = first + blocksOf(QStringLiteral("```py\nright()\n```\n\nright end"), 3);
        const TranscriptMarkdown::Frozen rightFrozen = base.closing(right);
        // Comparing trails shows whether a frozen state shares storage with base.
        QCOMPARE(leftFrozen.trail, base.trail);
        QVERIFY(rightFrozen.trail != base.trail);

        const TranscriptMarkdown leftDocument(leftFrozen, left, 0);
        const TranscriptMarkdown rightDocument(rightFrozen, right, 0);
        // early is checked after both longer documents have frozen more sections. It must still
        // read only its own three sections.
        compareSections(early, TranscriptMarkdown(early.blocks(), 0));
        compareSections(leftDocument, TranscriptMarkdown(leftDocument.blocks(), 0));
        compareSections(rightDocument, TranscriptMarkdown(rightDocument.blocks(), 0));
        // Section 3 is the first section after base's two and the open prose: a table on the left
        // and the py fence on the right.
        QCOMPARE(leftDocument.block(leftDocument.sections().at(3)).kind, Block::Kind::table);
        QCOMPARE(rightDocument.block(rightDocument.sections().at(3)).language, QStringLiteral("py"));
        QCOMPARE(early.sections().size(), 3);
        QCOMPARE(early.blocks().last().plain(), QStringLiteral("open prose"));
    }

    void documentParsesShortFinishedTextsAndStoresThem()
    {
        // The piece holds an ideograph of several bytes and ASCII, and repeated fills to the exact
        // byte count, which the next line confirms.
        const QString atLimit = repeated(QStringLiteral("词 words "), 6000);
        QCOMPARE(utf8Length(atLimit), 6000);
        // At the limit, document builds the document and stores it in the cache, so cached returns
        // the same object.
        const TranscriptMarkdownPtr document = TranscriptMarkdown::document(atLimit, false);
        QVERIFY(document);
        QCOMPARE(TranscriptMarkdown::cached(atLimit).get(), document.get());

        const QString overLimit = atLimit + u'y';
        // One byte more makes document return null, until a document is stored for that text.
        QVERIFY(!TranscriptMarkdown::document(overLimit, false));
        auto stored = std::make_shared<const TranscriptMarkdown>(overLimit);
        TranscriptMarkdown::store(stored, overLimit);
        QCOMPARE(TranscriptMarkdown::document(overLimit, false).get(), stored.get());
    }

    void documentWhileStreamingLooksAtTheTail()
    {
        // A long closed head followed by a shorter open tail. While streaming, only the tail's
        // length decides whether document builds the document.
        const QString head = repeated(QStringLiteral("Earlier text. "), 4000) + QStringLiteral("\n\n");
        const QString shortTail = repeated(QStringLiteral("tail "), 2500);
        const TranscriptMarkdownPtr ok = TranscriptMarkdown::document(head + shortTail, true);
        QVERIFY(ok);
        // A document built while streaming is not stored, because the text can still grow.
        QVERIFY(!TranscriptMarkdown::cached(head + shortTail));
        QVERIFY(!TranscriptMarkdown::document(head + shortTail + u'z', true));
        // An unfinished fence of any length is cheap: it is not parsed.
        const QString fence = head + QStringLiteral("```\n") + repeated(QStringLiteral("code line\n"), 20000);
        QVERIFY(TranscriptMarkdown::document(fence, true));
    }

    // Paragraphs repeated to 7000 bytes make a long text. "short" stays far below the cache limit.
    void preparesLongTextsAndStopsWhenCancelled()
    {
        const QString longText = repeated(QStringLiteral("Paragraph text.\n\n"), 7000);
        const QString shortText = QStringLiteral("short");
        // prepare parses and stores the long text, which is given twice, but not the short one.
        TranscriptMarkdown::prepare({longText, shortText, longText});
        QVERIFY(TranscriptMarkdown::cached(longText));
        QVERIFY(!TranscriptMarkdown::cached(shortText));

        // With the cancel flag already set, prepare stores nothing for the text it was given.
        std::atomic_bool cancelled = true;
        const QString other = longText + QStringLiteral("more");
        TranscriptMarkdown::prepare({other}, &cancelled);
        QVERIFY(!TranscriptMarkdown::cached(other));
    }
};

} // namespace teststreamingsplit

// Runs with no GUI application object, since these tests build no widgets.
QTEST_GUILESS_MAIN(teststreamingsplit::TestStreamingSplit)
#include "TestStreamingSplit.moc"
