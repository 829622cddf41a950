/*
 * Exercises the transcript Markdown pipeline from content hashes through parsed blocks to sections
 * and caches. The describe() helpers turn each parsed Block into one line of text, so a data row
 * can state a whole expected mapping. The tests check FastContentHash against fixed values, and
 * check how parseChunk maps constructs to blocks with their ids, source lines, inline runs and
 * sealed hashes. They also cover the per-thread arena behind cmark Documents, table export,
 * grouping into sections and the prose fingerprint. init() gives every test fresh document and
 * chunk cache scopes, so no test reads what another stored.
 */
#include "transcript/core/FastContentHash.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "transcript/core/detail/CmarkDocument.h"

#include <QTest>
#include <optional>
#include <thread>

namespace testmarkdownblocks {

using Block = TranscriptMarkdown::Block;
using Section = TranscriptMarkdown::Section;

namespace {
// Shows each newline as a literal backslash-n so a multi-line block fits on one describe() line;
// the text is taken by value, so the caller's string is untouched.
QString escaped(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n"));
}

// One line per block: kind, heading, depth, quote, prefix and text, so a
// table row states a whole mapping at a glance.
QString describe(const Block &block)
{
    QString kind;
    // Code blocks append their language after a colon, so a fence with no info string reads
    // "code:".
    switch (block.kind) {
    case Block::Kind::text:
        kind = QStringLiteral("text");
        break;
    case Block::Kind::code:
        kind = QStringLiteral("code:") + block.language;
        break;
    case Block::Kind::table:
        kind = QStringLiteral("table");
        break;
    }
    QString line = kind;
    // Each optional field is written only when set: heading as hN, a nonzero depth as dN, quote as
    // q, a non-empty prefix in brackets; a nested bullet therefore reads text d1 [•] "b".
    if (block.heading)
        line += QStringLiteral(" h%1").arg(*block.heading);
    if (block.depth)
        line += QStringLiteral(" d%1").arg(block.depth);
    if (block.quote)
        line += QStringLiteral(" q");
    if (!block.prefix.isEmpty())
        line += QStringLiteral(" [") + block.prefix + u']';
    // Tables show their cells instead of plain(), with cells joined by | and rows by /, so a
    // two-column table with one body row reads "table a|b/1|2".
    if (block.kind == Block::Kind::table) {
        QStringList rows;
        for (const auto &row : block.rows) {
            QStringList cells;
            for (const auto &cell : row)
                cells.append(cell.string());
            rows.append(cells.join(u'|'));
        }
        line += u' ' + rows.join(u'/');
    } else {
        line += QStringLiteral(" \"") + escaped(block.plain()) + u'"';
    }
    return line;
}

QStringList describe(const QList<Block> &blocks)
{
    QStringList lines;
    for (const Block &block : blocks)
        lines.append(describe(block));
    return lines;
}

// Builds a text Block directly, without parsing, for the section and fingerprint tests; heading
// and quote keep their default values.
Block textBlock(const QString &text, const QString &prefix = {}, int depth = 0)
{
    Block block;
    block.text = AttributedText(text);
    block.prefix = prefix;
    block.depth = depth;
    return block;
}
} // namespace

class TestMarkdownBlocks final : public QObject
{
    Q_OBJECT
    // Each test parses cold and leaves the process's caches as they were.
    std::optional<TranscriptMarkdown::CacheScope> m_documents;
    // The scopes sit in optionals only so init() can end the previous test's scope and open a new
    // one.
    std::optional<IncrementalMarkdownCache::Scope> m_chunks;

private slots:
    // emplace() destroys the held scope before constructing the new one, so the old cache scope
    // has ended before the next test starts.
    void init()
    {
        m_documents.emplace();
        m_chunks.emplace();
    }

    // Fixed values for an empty string, ASCII, CJK with a space, and a character outside the basic
    // plane that takes a surrogate pair in UTF-16; any change to the hash function fails these
    // rows.
    void hashMatchesGoldenValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("empty") << QString() << quint64(0xcbf29ce484222325ULL);
        QTest::newRow("a") << QStringLiteral("a") << quint64(0xaf63dc4c8601ec8cULL);
        QTest::newRow("foobar") << QStringLiteral("foobar") << quint64(0x85944171f73967e8ULL);
        QTest::newRow("chinese") << QStringLiteral("中文 text") << quint64(0x1d3068be7974c008ULL);
        QTest::newRow("astral") << QStringLiteral("😀") << quint64(0xfeff073875020288ULL);
    }
    void hashMatchesGoldenValues()
    {
        QFETCH(QString, text);
        QFETCH(quint64, expected);
        QCOMPARE(FastContentHash::hash(text), expected);
        // The QString overload must agree with hashing the string's UTF-8 bytes.
        QCOMPARE(FastContentHash::hash(text.toUtf8()), expected);
        // The hash of a text is that of its first part continued with the rest.
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            // A cut right after a high surrogate would split one code point into two halves, so
            // that cut is skipped; for "😀", size 2, only cuts 0 and 2 are checked.
            if (cut > 0 && cut < text.size() && text[cut - 1].isHighSurrogate())
                continue;
            QCOMPARE(
                FastContentHash::extend(FastContentHash::hash(text.left(cut)), QStringView(text).mid(cut)),
                expected);
        }
    }

    // Three fixed results pin combine on zero inputs, on two real hash values and on all-ones
    // inputs, where the arithmetic wraps past 64 bits.
    void combineWrapsAsDefined()
    {
        QCOMPARE(FastContentHash::combine(0, 0), quint64(0x9e3779b97f4a7c15ULL));
        QCOMPARE(FastContentHash::combine(0xcbf29ce484222325ULL, 0xaf63dc4c8601ec8cULL),
                 quint64(0xb6cdaa84aaff998fULL));
        QCOMPARE(FastContentHash::combine(~quint64(0), ~quint64(0)), quint64(0x21c8864680b5842cULL));
    }

    void mapsConstructsToBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("paragraph") << QStringLiteral("Hello *there*") << QStringList{"text \"Hello there\""};
        QTest::newRow("heading") << QStringLiteral("# Title") << QStringList{"text h1 \"Title\""};
        QTest::newRow("heading levels")
            << QStringLiteral("### Three\n###### Six") << QStringList{"text h3 \"Three\"", "text h6 \"Six\""};
        // Only one to six # characters make a heading; seven stay literal text.
        QTest::newRow("seven hashes is text")
            << QStringLiteral("####### no") << QStringList{"text \"####### no\""};
        // Code text keeps its final newline, shown escaped as \n.
        QTest::newRow("fenced json") << QStringLiteral("```json\n{\"a\": 1}\n```")
                                     << QStringList{"code:json \"{\"a\": 1}\\n\""};
        // Only the first word of the info string becomes the language.
        QTest::newRow("fence info words")
            << QStringLiteral("```python title=x\npass\n```") << QStringList{"code:python \"pass\\n\""};
        QTest::newRow("fence without language")
            << QStringLiteral("```\nx\n```") << QStringList{"code: \"x\\n\""};
        QTest::newRow("indented code")
            << QStringLiteral("    let x = 1\n    y") << QStringList{"code: \"let x = 1\\ny\\n\""};
        QTest::newRow("ordered list")
            << QStringLiteral("1. one\n2. two\n3. three")
            << QStringList{"text [1.] \"one\"", "text [2.] \"two\"", "text [3.] \"three\""};
        QTest::newRow("ordered list from 7") << QStringLiteral("7. seven\n8. eight")
                                             << QStringList{"text [7.] \"seven\"", "text [8.] \"eight\""};
        // Nesting shows as depth; top-level items have depth 0 and so print no d.
        QTest::newRow("nested bullets")
            << QStringLiteral("- a\n  - b\n- c")
            << QStringList{"text [•] \"a\"", "text d1 [•] \"b\"", "text [•] \"c\""};
        QTest::newRow("second paragraph of an item")
            << QStringLiteral("- first\n\n  more\n- next")
            << QStringList{"text [•] \"first\"", "text \"more\"", "text [•] \"next\""};
        QTest::newRow("block after a nested list gets the prefix again")
            << QStringLiteral("- outer\n  - inner\n\n  tail")
            << QStringList{"text [•] \"outer\"", "text d1 [•] \"inner\"", "text [•] \"tail\""};
        // Task markers replace the bullet with a checkbox prefix and leave the text; an upper-case
        // X also counts as checked.
        QTest::newRow("task items") << QStringLiteral("- [x] done\n- [ ] open\n- [X] caps")
                                    << QStringList{"text [☑] \"done\"", "text [☐] \"open\"",
                                                   "text [☑] \"caps\""};
        QTest::newRow("task marker without a space")
            << QStringLiteral("- [x]nospace") << QStringList{"text [•] \"[x]nospace\""};
        QTest::newRow("ordered task")
            << QStringLiteral("1. [x] shipped") << QStringList{"text [☑] \"shipped\""};
        QTest::newRow("code in a list item is no task")
            << QStringLiteral("- ```\n  [x] code\n  ```") << QStringList{"code: [•] \"[x] code\\n\""};
        QTest::newRow("quote") << QStringLiteral("> quoted\n>\n> again")
                               << QStringList{"text q \"quoted\"", "text q \"again\""};
        QTest::newRow("list in a quote") << QStringLiteral("> - item") << QStringList{"text q [•] \"item\""};
        QTest::newRow("nested quote adds no depth")
            << QStringLiteral("> > deep") << QStringList{"text q \"deep\""};
        QTest::newRow("table") << QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | \"q\" |")
                               << QStringList{"table a|b/1|2/3|\"q\""};
        // A soft break becomes a space and a hard break (two trailing spaces) a newline.
        QTest::newRow("soft and hard breaks")
            << QStringLiteral("one\ntwo  \nthree") << QStringList{"text \"one two\\nthree\""};
        QTest::newRow("raw html stays text")
            << QStringLiteral("<div>\n<b>x</b>\n</div>") << QStringList{"text \"<div>\\n<b>x</b>\\n</div>\""};
        // A chunk that would yield no block, such as a lone rule or an empty fence, comes back as
        // one text block holding the raw chunk.
        QTest::newRow("rule alone falls back to the raw chunk")
            << QStringLiteral("---") << QStringList{"text \"---\""};
        QTest::newRow("empty fence falls back to the raw chunk")
            << QStringLiteral("```\n```") << QStringList{"text \"```\\n```\""};
        // CRLF line ends parse like LF, and the trailing line end adds no block.
        QTest::newRow("crlf") << QStringLiteral("- a\r\n- b\r\n")
                              << QStringList{"text [•] \"a\"", "text [•] \"b\""};
        // Strong and code markers vanish from CJK text just as from ASCII.
        QTest::newRow("chinese") << QStringLiteral("## 总结\n\n**已完成**：修复了 `a.c`")
                                 << QStringList{"text h2 \"总结\"", "text \"已完成：修复了 a.c\""};
    }
    void mapsConstructsToBlocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, expected);
        const QList<Block> blocks = TranscriptMarkdown::parseChunk(markdown);
        QCOMPARE(describe(blocks), expected);
        // Block ids number a chunk's blocks from 0 in order.
        for (qsizetype i = 0; i < blocks.size(); ++i)
            QCOMPARE(blocks[i].id, qint64(i));
    }

    // source holds the exact lines of a code or table block, fence lines included and CRLF turned
    // into LF; surrounding blank lines and other blocks are excluded.
    void keepsSourceLinesOfCodeAndTables_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("source");
        QTest::newRow("fence with both fence lines")
            << QStringLiteral("Intro\n\n```json\n{}\n[]\n```\n\nAfter") << 1
            << QStringLiteral("```json\n{}\n[]\n```");
        QTest::newRow("crlf fence") << QStringLiteral("```sh\r\necho 1\r\n```") << 0
                                    << QStringLiteral("```sh\necho 1\n```");
        QTest::newRow("indented code")
            << QStringLiteral("para\n\n    a\n    b\n\nend") << 1 << QStringLiteral("    a\n    b");
        QTest::newRow("table after a paragraph")
            << QStringLiteral("intro\n\n| a |\n|---|\n| 1 |\n| 2 |\n\nafter") << 1
            << QStringLiteral("| a |\n|---|\n| 1 |\n| 2 |");
        QTest::newRow("header-only table covers its delimiter")
            << QStringLiteral("| a | b |\n| - | - |") << 0 << QStringLiteral("| a | b |\n| - | - |");
    }
    void keepsSourceLinesOfCodeAndTables()
    {
        QFETCH(QString, markdown);
        QFETCH(int, block);
        QFETCH(QString, source);
        const QList<Block> blocks = TranscriptMarkdown::parseChunk(markdown);
        QVERIFY(blocks.size() > block);
        QCOMPARE(blocks[block].source, source);
    }

    // plain() keeps every newline inside the fence, while plainCode() and codeText() drop the
    // trailing ones, leaving one run; source still holds the blank lines.
    void codeTextDropsTrailingNewlines()
    {
        const QList<Block> blocks =
            TranscriptMarkdown::parseChunk(QStringLiteral("```json\n{\"a\": 1}\n\n\n```"));
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].plain(), QStringLiteral("{\"a\": 1}\n\n\n"));
        QCOMPARE(blocks[0].plainCode(), QStringLiteral("{\"a\": 1}"));
        QCOMPARE(blocks[0].codeText().string(), QStringLiteral("{\"a\": 1}"));
        QCOMPARE(blocks[0].codeText().runs().size(), 1);
        QCOMPARE(blocks[0].source, QStringLiteral("```json\n{\"a\": 1}\n\n\n```"));
    }

    // Each run is a span with one set of intents, link target and image source. An image
    // contributes its alt text, and neighbouring unstyled text, CJK included, forms one run such
    // as " 中".
    void keepsInlineRuns()
    {
        const QList<Block> blocks = TranscriptMarkdown::parseChunk(
            QStringLiteral("a *e* **s** `c` ~~x~~ [link](https://ex.org/p) ![alt](img.png) 中**粗**"));
        QCOMPARE(blocks.size(), 1);
        const AttributedText &text = blocks[0].text;
        QCOMPARE(text.string(), QStringLiteral("a e s c x link alt 中粗"));
        struct Expect
        {
            QString text;
            InlineIntents intents;
            QString link;
            QString image;
        };
        const QList<Expect> expected{
            {"a ", {}, {}, {}},  {"e", InlineIntent::emphasis, {}, {}},
            {" ", {}, {}, {}},   {"s", InlineIntent::strong, {}, {}},
            {" ", {}, {}, {}},   {"c", InlineIntent::code, {}, {}},
            {" ", {}, {}, {}},   {"x", InlineIntent::strikethrough, {}, {}},
            {" ", {}, {}, {}},   {"link", {}, "https://ex.org/p", {}},
            {" ", {}, {}, {}},   {"alt", {}, {}, "img.png"},
            {" 中", {}, {}, {}}, {"粗", InlineIntent::strong, {}, {}},
        };
        // Run counts are compared first so the indexed loop below stays within the runs.
        QCOMPARE(text.runs().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const TextRun &run = text.runs()[i];
            QCOMPARE(text.runText(run).toString(), expected[i].text);
            QCOMPARE(run.intents, expected[i].intents);
            QCOMPARE(run.link, expected[i].link);
            QCOMPARE(run.image, expected[i].image);
        }
    }

    // The hash a block is sealed with, taken from the parser's bytes, is the
    // hash of what the block shows: its plain text, or the tsv of a table.
    // Texts with characters of every UTF-8 length, one outside the basic
    // plane, and characters the parser replaces.
    void sealedHashIsThatOfTheShownText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("styled CJK and emoji")
            << QStringLiteral("é 中 **粗😀体** `代码😀` [链接😀](https://例.org) ~~删~~");
        QTest::newRow("heading and list") << QStringLiteral("# 标题 😀\n\n- 一 é\n  - 二 😀\n1. [x] 三");
        QTest::newRow("code block") << QStringLiteral("```rust 附注\nlet 名 = \"😀\";\n```");
        QTest::newRow("indented code") << QStringLiteral("    缩进 😀\n    第二行");
        QTest::newRow("table") << QStringLiteral("| 名 | 😀 |\n|---|---|\n| *é* | `x` |\n| 长 |");
        QTest::newRow("html block") << QStringLiteral("<div>\n标签 😀\n</div>");
        // NUL, numeric references to zero or to a surrogate, and lone surrogates are all rows
        // whose shown text differs from the input, so the hash must follow what the parser
        // produced.
        QTest::newRow("replaced characters")
            << (QStringLiteral("nul ") + QChar(0) + QStringLiteral(" &#0; &#xD800; lone ") + QChar(0xd800) +
                QStringLiteral(" end"));
        QTest::newRow("replaced characters in a table")
            << (QStringLiteral("| a |\n|---|\n| ") + QChar(0xdc00) + QStringLiteral(" &#0; |"));
    }
    void sealedHashIsThatOfTheShownText()
    {
        QFETCH(QString, markdown);
        const QList<Block> blocks = TranscriptMarkdown::parseChunk(markdown);
        QVERIFY(!blocks.isEmpty());
        for (const Block &block : blocks) {
            // A table's text is empty, so its shown content is the tsv of its rows.
            const QString shown = block.kind == Block::Kind::table ? block.tsv() : block.plain();
            QCOMPARE(block.contentHash(), FastContentHash::hash(shown));
            // The runs cover the text without gaps, counted in UTF-16 units.
            qsizetype at = 0;
            for (const TextRun &run : block.text.runs()) {
                QCOMPARE(run.start, at);
                at += run.length;
            }
            // The last run must end exactly at the text's size.
            QCOMPARE(at, block.text.size());
        }
    }

    // Trees are built in a per-thread arena: a chunk far larger than one
    // slab, whose buffers grow past their slab, reads whole, and so does a
    // small chunk parsed after it in the memory kept from it.
    void largeChunkThenSmallReadWhole()
    {
        QString paragraph;
        // About 300000 UTF-16 units, each piece carrying strong and code markup so the tree has
        // many nodes.
        for (int i = 0; paragraph.size() < 300000; ++i)
            paragraph += QStringLiteral("词 **%1** 😀 `c%1` ").arg(i);
        QString expected = paragraph;
        // Parsing drops only the * and ` markers; trimmed() accounts for the trailing space that
        // the paragraph loses.
        expected.remove(u'*').remove(u'`');
        const QList<Block> large = TranscriptMarkdown::parseChunk(paragraph);
        QCOMPARE(large.size(), 1);
        QCOMPARE(large[0].plain(), expected.trimmed());
        // Parsed right after, in the memory the large tree left behind on this thread.
        const QList<Block> small = TranscriptMarkdown::parseChunk(QStringLiteral("# 小\n\n- *a*"));
        QCOMPARE(small.size(), 2);
        QCOMPARE(small[0].plain(), QStringLiteral("小"));
        QCOMPARE(small[1].plain(), QStringLiteral("a"));
    }

    // The arena hands out zeroed memory by keeping what lies past its
    // highest use zeroed, and zeroes what a tree used once the tree is done:
    // a chunk parsed after others on one thread gives what it gives parsed
    // first on a thread of its own.
    void aTreeSeesNothingOfTheOnesBefore()
    {
        QString large;
        for (int i = 0; large.size() < 400000; ++i)
            large += QStringLiteral("| a%1 | **b** | `c` |\n").arg(i);
        // The header and delimiter rows go in front so the roughly 400000 characters of rows parse
        // as one table.
        large.prepend(QStringLiteral("| x | y | z |\n|---|:-:|--:|\n"));
        const QStringList chunks = {
            QStringLiteral("# Heading *one*"),
            large,
            QStringLiteral("- a\n  - b\n    1. [x] c\n    2. [ ] d\n- e [link](https://e.org) ![i](p.png)"),
            QStringLiteral("> quote ~~gone~~ <b>tag</b> &amp;\n> more"),
            QStringLiteral("```cpp\nint main() {}\n```"),
            QStringLiteral("plain"),
            QStringLiteral("    indented\n    code\n\n\n"),
            QStringLiteral("| 1 |\n|---|\n| 2 |"),
            QStringLiteral("<div>\nhtml\n</div>"),
            QStringLiteral("词 **粗** _斜_ `码` 😀"),
        };
        QList<QList<Block>> alone;
        for (const QString &chunk : chunks) {
            QList<Block> blocks;
            // Each chunk is parsed on a new thread whose arena has no earlier use, giving the
            // reference result.
            std::thread([&] { blocks = TranscriptMarkdown::parseChunk(chunk); }).join();
            alone.append(blocks);
        }
        // Three rounds on the test thread parse each chunk after all the others, so any leftover
        // from an earlier tree would make a result differ from its reference.
        for (int round = 0; round < 3; ++round) {
            for (qsizetype i = 0; i < chunks.size(); ++i)
                QCOMPARE(TranscriptMarkdown::parseChunk(chunks[i]), alone[i]);
        }
    }

    // Texts without attributes share their one run; changing the runs of one
    // leaves the others as they were.
    void plainTextsKeepTheirOwnRuns()
    {
        AttributedText changed(QStringLiteral("abc"));
        const AttributedText other(QStringLiteral("xyz"));
        TextRun strong;
        strong.intents = InlineIntent::strong;
        // A strong "d" and then a plain "e" give three runs: the plain "e" is not merged with
        // "abc" across the strong run.
        changed.append(u"d", strong);
        changed.append(u"e");
        QCOMPARE(changed.runs().size(), 3);
        // A plain three-unit text has one run at 0 of length 3 with no intents, link or image; an
        // empty text has no runs at all.
        const QList<TextRun> plainOfThree{TextRun{0, 3, {}, {}, {}}};
        QCOMPARE(other.runs(), plainOfThree);
        QCOMPARE(AttributedText(QStringLiteral("pqr")).runs(), plainOfThree);
        QCOMPARE(AttributedText(QString()).runs(), QList<TextRun>{});
    }

    // A second tree held on the same thread while the first lives (outside
    // the arena) reads correctly, whichever goes first.
    void twoTreesOnOneThread_data()
    {
        QTest::addColumn<bool>("firstGoesFirst");
        QTest::newRow("first freed first") << true;
        QTest::newRow("second freed first") << false;
    }
    void twoTreesOnOneThread()
    {
        QFETCH(bool, firstGoesFirst);
        // Reads the literal of the first inline node of the root's first paragraph.
        const auto literalOf = [](const detail::cmark::Document &tree) {
            cmark_node *paragraph = cmark_node_first_child(tree.root());
            return QString::fromUtf8(cmark_node_get_literal(cmark_node_first_child(paragraph)));
        };
        auto first =
            std::make_unique<detail::cmark::Document>(detail::cmark::Document::parse(QByteArray("first 一")));
        auto second = std::make_unique<detail::cmark::Document>(
            detail::cmark::Document::parse(QByteArray("second 二")));
        QCOMPARE(literalOf(*first), QStringLiteral("first 一"));
        QCOMPARE(literalOf(*second), QStringLiteral("second 二"));
        (firstGoesFirst ? first : second).reset();
        const auto &left = firstGoesFirst ? second : first;
        QCOMPARE(literalOf(*left), firstGoesFirst ? QStringLiteral("second 二") : QStringLiteral("first 一"));
        *left = detail::cmark::Document::parse(QByteArray("third 三"));
        QCOMPARE(literalOf(*left), QStringLiteral("third 三"));
    }

    void taskMarkerKeepsTheRestOfItsRuns()
    {
        // Removing "[ ] " leaves "ship it" in two runs, with the strong run second.
        const QList<Block> blocks = TranscriptMarkdown::parseChunk(QStringLiteral("- [ ] ship **it**"));
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].prefix, Block::taskOpen);
        QCOMPARE(blocks[0].text.string(), QStringLiteral("ship it"));
        QCOMPARE(blocks[0].text.runs().size(), 2);
        QCOMPARE(blocks[0].text.runs()[1].intents, InlineIntents(InlineIntent::strong));
    }

    void tableExportsTsvAndCsv()
    {
        const QList<Block> blocks = TranscriptMarkdown::parseChunk(
            QStringLiteral("| name | note |\n|---|---|\n| a | say \"hi\" |\n| b, c | x\ty |"));
        QCOMPARE(blocks.size(), 1);
        const Block &table = blocks[0];
        QCOMPARE(table.kind, Block::Kind::table);
        QVERIFY(table.text.isEmpty());
        QCOMPARE(table.rows.size(), 3);
        // tsv joins cells with tabs and rows with \n and leaves quotes and tabs in cells as they
        // are.
        QCOMPARE(table.tsv(), QStringLiteral("name\tnote\na\tsay \"hi\"\nb, c\tx\ty"));
        // csv quotes every cell, doubles inner quotes and ends rows with CRLF, with none after the
        // last row.
        QCOMPARE(table.csv(),
                 QStringLiteral("\"name\",\"note\"\r\n\"a\",\"say \"\"hi\"\"\"\r\n\"b, c\",\"x\ty\""));
    }

    void buildsSections()
    {
        Block code;
        code.kind = Block::Kind::code;
        code.language = QStringLiteral("sh");
        code.text = AttributedText(QStringLiteral("ls\n"));
        Block table;
        table.kind = Block::Kind::table;
        table.rows = {{AttributedText(QStringLiteral("h"))}, {AttributedText(QStringLiteral("v"))}};
        // Consecutive text blocks share one prose section, while each code or table block gets its
        // own; these five blocks give four sections: [one, two], code, [three], table.
        const QList<Block> blocks{textBlock("one"), textBlock("two"), code, textBlock("three"), table};
        // The second argument comes back unchanged from sourceHash().
        const TranscriptMarkdown document(blocks, 7);
        const TranscriptMarkdown::Sections sections = document.sections();
        QCOMPARE(sections.size(), 4);
        const QList<Section::Kind> kinds{Section::Kind::prose, Section::Kind::code, Section::Kind::prose,
                                         Section::Kind::table};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(sections[i].id, i);
            QCOMPARE(sections[i].kind, kinds[i]);
        }
        QCOMPARE(document.blocks(sections[0]).size(), size_t(2));
        QCOMPARE(document.blocks(sections[2]).size(), size_t(1));
        QCOMPARE(sections[1].language, QStringLiteral("sh"));
        // A code section hashes its text with the final newline, a table section its rows joined
        // by a newline, here "h\nv".
        QCOMPARE(sections[1].contentHash, FastContentHash::hash(QStringLiteral("ls\n")));
        QCOMPARE(sections[3].contentHash, FastContentHash::hash(QStringLiteral("h\nv")));
        QCOMPARE(sections[0].contentHash, proseFingerprint(document.blocks(sections[0])));
        QCOMPARE(document.sourceHash(), quint64(7));
    }

    void proseFingerprintFollowsItsDefinition()
    {
        using namespace FastContentHash;
        QCOMPARE(proseFingerprint({}), offsetBasis);
        Block heading = textBlock("Title");
        heading.heading = 2;
        Block item = textBlock("x", QStringLiteral("•"), 1);
        item.quote = true;
        const QList<Block> blocks{heading, item};
        quint64 h = offsetBasis;
        // For "Title" at heading 2 the chain combines its text hash, then 2 << 8 = 512, then 1.
        // For the quoted item at depth 1 it combines "x"'s hash, then (1 << 2) | 1 = 5, then the
        // hash of "•", then 1.
        h = combine(combine(h, hash(QStringLiteral("Title"))), quint64(2) << 8);
        h = combine(h, 1);
        h = combine(combine(h, hash(QStringLiteral("x"))), (quint64(1) << 2) | 1);
        h = combine(combine(h, hash(QStringLiteral("•"))), 1);
        QCOMPARE(proseFingerprint(blocks), h);
    }

    void proseHashChangesWithTheListPrefixAlone()
    {
        const TranscriptMarkdown bullets(QStringLiteral("- one\n- two"));
        const TranscriptMarkdown numbers(QStringLiteral("1. one\n2. two"));
        QCOMPARE(bullets.sections().size(), 1);
        QCOMPARE(numbers.sections().size(), 1);
        // The texts match and only the list prefix differs, which the prose fingerprint includes.
        QVERIFY(bullets.sections()[0].contentHash != numbers.sections()[0].contentHash);
    }

    void documentCacheMatchesExactText()
    {
        const QString text = QStringLiteral("# Cached\n\nbody");
        auto document = std::make_shared<const TranscriptMarkdown>(text);
        TranscriptMarkdown::store(document, text);
        // The cache hands back the stored object itself, and the key is the exact text, so a
        // one-letter case change misses.
        QCOMPARE(TranscriptMarkdown::cached(text).get(), document.get());
        QVERIFY(!TranscriptMarkdown::cached(QStringLiteral("# Cached\n\nbodY")));
    }

    void cancelledParseReturnsNothing()
    {
        // Cancellation set before the call makes parseChunk return an empty list.
        std::atomic_bool cancelled = true;
        QVERIFY(TranscriptMarkdown::parseChunk(QStringLiteral("# x\n\npara"), &cancelled).isEmpty());
        // A cut-short parse of a whole text caches none of its chunks.
        const QString text = QStringLiteral("first\n\nsecond\n\nthird");
        IncrementalMarkdownCache::parse(text, false, &cancelled);
        QVERIFY(!IncrementalMarkdownCache::cachedChunk(QStringLiteral("first")));
    }
};

} // namespace testmarkdownblocks

QTEST_GUILESS_MAIN(testmarkdownblocks::TestMarkdownBlocks)
#include "TestMarkdownBlocks.moc"
