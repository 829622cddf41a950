/*
 * Each test builds a TranscriptProse or a bare NativeReadingText from a markdown string, lays it
 * out, then finds its parts by object name and checks their text, menus, clipboard output,
 * measurement counts and heights. Object names carry the section's id, so "codeCard-1" is the
 * second section of the text. The shared ReadingViewWorld is started once before all tests and
 * stopped after them, and it brackets every single test with beginTest and endTest. Theme changes
 * go through m_world.look, and two tests save PNG renders under the build directory's
 * renders/transcript folder.
 */
#include "ReadingViewWorld.h"

#include "transcript/NativeReadingText.h"
#include "transcript/TextLayoutCache.h"
#include "transcript/TranscriptProse.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "ui-kit/Look.h"
#include "ui-kit/PopupMenus.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace testreadingviews {

namespace {
// mkpath also succeeds when the folder already exists, so every caller can call this before saving
// without checking.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/transcript");
    QDir().mkpath(path);
    return path;
}

// One reply that holds every kind of section the view builds: headings, mixed Chinese and English
// paragraphs, nested and task lists, a quote, an aligned five-column table, a fenced code block
// and strikethrough. The renders therefore show each kind in both themes.
const QString longReply = QStringLiteral(
    "## 重构计划 Refactoring plan\n\n"
    "I looked at the parser and the cache. **Two things** stand out: the chunk split is *cheap*, and the "
    "slow part is `parseChunk` itself. See https://example.org/notes for background, or open "
    "`src/transcript/TranscriptMarkdown.cpp`.\n\n"
    "解析器现在按块缓存结果，流式输出时只重新解析最后一块。这样长回复也能保持流畅。\n\n"
    "### Steps\n\n"
    "1. Split the text at block boundaries\n"
    "2. Parse each chunk once\n"
    "   - closed chunks come from the cache\n"
    "   - the open tail is parsed again\n"
    "3. Assemble the document\n\n"
    "- [x] block model\n- [x] streaming split\n- [ ] reading views\n\n"
    "> Note: a chunk that the parser rejects becomes plain text,\n> so nothing is ever lost.\n\n"
    "| Step | Input size | Time (ms) | Cached | Notes on the measurement |\n"
    "|---|--:|--:|:-:|---|\n"
    "| split | 2,048 KB | 3.1 | no | one pass over the lines, no regular expressions |\n"
    "| parse | 2,048 KB | 61.0 | yes | cmark-gfm with table, strikethrough and task lists |\n"
    "| assemble | 2,048 KB | 4.2 | no | ids renumbered, sections built |\n\n"
    "```cpp\n"
    "TranscriptMarkdownPtr document(const QString &text, bool streaming)\n"
    "{\n"
    "    if (auto hit = cached(text))\n"
    "        return hit;\n"
    "    if (streaming)\n"
    "        return parseStreamingTail(text, 2500);\n"
    "    if (utf8Length(text) > 6000)\n"
    "        return nullptr; // parsed off the main thread instead\n"
    "    auto parsed = parse(text, false);\n"
    "    store(parsed, text);\n"
    "    return parsed;\n"
    "}\n"
    "```\n\n"
    "That's all: ~~no regressions~~ nothing regressed.");

// findChild searches all descendants, not only direct children, and returns null when no child has
// the name, which is what the QVERIFY checks below rely on.
template <class T> T *child(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

// The view laid out at a width, as a window shows it.
void layOut(QWidget *widget, int width)
{
    // heightForWidth can report 0 or less before the view has content to measure, so 400 stands in
    // until a real height is known.
    widget->resize(width, widget->heightForWidth(width) > 0 ? widget->heightForWidth(width) : 400);
    widget->show();
    QCoreApplication::processEvents();
    // Showing the widget and running the posted events can change what it holds and how tall it
    // wants to be, so the height is asked for again and applied after the first pass.
    widget->resize(width, widget->heightForWidth(width) > 0 ? widget->heightForWidth(width) : 400);
    QCoreApplication::processEvents();
}
} // namespace

// Every slot runs between init and cleanup, so the world's per-test setup and teardown wrap each
// case, including each data row.
class TestReadingViews final : public QObject
{
    Q_OBJECT
    // Each test parses, composes and measures cold, and leaves the process's
    // caches as they were.
    ReadingViewWorld m_world;

private slots:
    void initTestCase() { m_world.start(); }
    void cleanupTestCase() { m_world.stop(); }
    void init() { m_world.beginTest(); }
    void cleanup() { m_world.endTest(); }

    // The expected code size is 0.82 of the prose size, and the cell size is 15 × scale − 1 in
    // every row, whatever the step. For example, zoom 1.7 gives prose 25.5, code 20.91, first
    // heading 31.45 and cell 24.5. At zoom 0.1, prose stays at 11 and the heading at 12, but the
    // cell drops to 0.5.
    void sizes_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("prose");
        QTest::addColumn<double>("code");
        QTest::addColumn<double>("heading1");
        QTest::addColumn<double>("cell");
        QTest::newRow("body, large, zoom 1")
            << int(ReadingSize::large) << 1.0 << 16.0 << 16 * 0.82 << 19.5 << 14.0;
        QTest::newRow("tiny zoom keeps minimums")
            << int(ReadingSize::standard) << 0.1 << 11.0 << 11 * 0.82 << 12.0 << 15 * 0.1 - 1;
        QTest::newRow("zoom 1.7") << int(ReadingSize::standard) << 1.7 << 15 * 1.7 << 15 * 1.7 * 0.82
                                  << 18.5 * 1.7 << 15 * 1.7 - 1;
    }
    // QCOMPARE on doubles compares fuzzily, so values such as 16 × 0.82 match without exact binary
    // equality.
    void sizes()
    {
        QFETCH(int, step);
        QFETCH(double, scale);
        QFETCH(double, prose);
        QFETCH(double, code);
        QFETCH(double, heading1);
        QFETCH(double, cell);
        const auto s = transcriptprose::sizes(TextRole::of(TextRole::Kind::body), ReadingSize(step), scale);
        QCOMPARE(s.prose, prose);
        QCOMPARE(s.code, code);
        QCOMPARE(s.heading(1), heading1);
        QCOMPARE(s.tableCell, cell);
    }

    // Sections are numbered in text order: the intro is prose 0, the fence is code 1, the table is
    // 2 and "End" is prose 3.
    void sectionsBecomeWidgets()
    {
        TranscriptProse prose(
            QStringLiteral("Intro text\n\n```\nplain code\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nEnd"),
            TextRole::of(TextRole::Kind::reply));
        layOut(&prose, 600);
        QVERIFY(child<NativeReadingText>(&prose, "readingProse-0"));
        QVERIFY(child<QWidget>(&prose, "codeCard-1"));
        QVERIFY(!child<QLabel>(&prose, "blockTitle-1")); // no language, no title
        QVERIFY(child<QWidget>(&prose, "tableCard-2"));
        QVERIFY(child<NativeReadingText>(&prose, "readingProse-3"));
        QCOMPARE(child<QToolButton>(&prose, "blockCopy-1")->accessibleName(), QStringLiteral("复制"));
        QCOMPARE(child<QToolButton>(&prose, "blockMore-1")->accessibleName(), QStringLiteral("更多"));
        // The cell name reads row then column, so "tableCell-0-1" is the header row's second cell.
        QCOMPARE(child<QLabel>(&prose, "tableCell-0-1")->text(), QStringLiteral("b"));
    }

    // Copy puts only the code body on the clipboard, with its trailing newline and without fences.
    // Expand instead hands the full fenced source, language tag included, to the expand action.
    void codeToolsCopyAndExpand()
    {
        QStringList expanded;
        ReaderActions actions;
        actions.expand = [&](const QString &source) { expanded.append(source); };
        TranscriptProse prose(QStringLiteral("```json\n{\"a\": 1}\n```"), TextRole::of(TextRole::Kind::reply),
                              false, false, actions);
        layOut(&prose, 600);
        QCOMPARE(child<QLabel>(&prose, "blockTitle-0")->text(), QStringLiteral("json"));
        QTest::mouseClick(child<QToolButton>(&prose, "blockCopy-0"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("{\"a\": 1}\n"));
        QMenu *menu = popupmenus::attached(child<QToolButton>(&prose, "blockMore-0"));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("展开阅读"));
        menu->actions()[0]->trigger();
        QCOMPARE(expanded, QStringList{"```json\n{\"a\": 1}\n```"});
    }

    // Copy gives tab-separated rows with quotes left as written. CSV export, the second menu item,
    // wraps every field in quotes, doubles inner quotes and ends rows with CRLF, so "2" becomes
    // """2""".
    void tableToolsCopyTsvAndExportCsv()
    {
        QStringList exported;
        ReaderActions actions;
        actions.exportText = [&](const QString &csv) { exported.append(csv); };
        TranscriptProse prose(QStringLiteral("| a | b |\n|---|---|\n| 1 | \"2\" |"),
                              TextRole::of(TextRole::Kind::reply), false, false, actions);
        layOut(&prose, 600);
        QTest::mouseClick(child<QToolButton>(&prose, "blockCopy-0"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\tb\n1\t\"2\""));
        QMenu *menu = popupmenus::attached(child<QToolButton>(&prose, "blockMore-0"));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("导出 CSV"));
        menu->actions()[1]->trigger();
        QCOMPARE(exported, QStringList{"\"a\",\"b\"\r\n\"1\",\"\"\"2\"\"\""});
    }

    // Three hundred paragraphs are long enough to be parsed off the interface thread. Until the
    // parse arrives, the view shows a placeholder holding the first 2048 characters of the text.
    // The layout action must then fire exactly once, when the parsed document replaces it.
    void longTextShowsItsBeginningUntilParsed()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("Paragraph number %1 of a long reply.\n\n").arg(i);
        int layouts = 0;
        ReaderActions actions;
        actions.layout = [&] { ++layouts; };
        TranscriptProse prose(text, TextRole::of(TextRole::Kind::reply), false, false, actions);
        QVERIFY(prose.showsPlaceholder());
        QCOMPARE(child<QLabel>(&prose, "prosePlaceholder")->text().size(), 2048);
        QTRY_VERIFY(!prose.showsPlaceholder());
        QCOMPARE(layouts, 1);
        QVERIFY(child<NativeReadingText>(&prose, "readingProse-0"));
        QCOMPARE(prose.document()->blocks().size(), 300);
    }

    // The background parse is allowed to finish while the view is hidden. Once shown again, the
    // view must still move from the placeholder to the parsed text rather than stay stuck.
    void hiddenWhileParsingAsksAgainWhenShown()
    {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("Line %1 of a text shown, hidden and shown again.\n\n").arg(i);
        TranscriptProse prose(text, TextRole::of(TextRole::Kind::reply));
        layOut(&prose, 500);
        prose.hide();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        prose.show();
        QTRY_VERIFY(!prose.showsPlaceholder());
    }

    // Passing the same blocks and content hash twice composes only once. A theme change alone
    // forces a second composition, and the signature's style key then records the dark look.
    void sameContentComposesOnceAndAppearanceRecomposes()
    {
        const TranscriptMarkdown document(QStringLiteral("Some *prose* to show."));
        const auto &section = document.sections()[0];
        NativeReadingText text;
        const auto heading = [](int) { return 18.0; };
        text.setProse(document.blocks(section), section.contentHash, 15, 0, heading, false, ReaderActions());
        text.setProse(document.blocks(section), section.contentHash, 15, 0, heading, false, ReaderActions());
        QCOMPARE(text.compositions(), 1);
        m_world.look->theme.setDark(true);
        QCoreApplication::processEvents();
        QCOMPARE(text.compositions(), 2);
        QVERIFY(text.signature()->styleKey.dark);
    }

    // measuredCount is a process-wide counter, so each check is relative to the value read before.
    // Widths 400 and 400.2 share one measurement, while 400.3 measures again. Width 0 yields no
    // size at all.
    void measurementIsReusedWithinAQuarterPoint()
    {
        const TranscriptMarkdown document(QStringLiteral("A paragraph that wraps at narrow widths."));
        const auto &section = document.sections()[0];
        NativeReadingText text;
        text.setProse(
            document.blocks(section), section.contentHash, 15, 0, [](int) { return 18.0; }, false,
            ReaderActions());
        const qsizetype before = TextLayoutCache::measuredCount();
        QVERIFY(text.sizeThatFits(400));
        QCOMPARE(TextLayoutCache::measuredCount(), before + 1);
        QVERIFY(text.sizeThatFits(400.2));
        QCOMPARE(TextLayoutCache::measuredCount(), before + 1);
        QVERIFY(text.sizeThatFits(400.3));
        QCOMPARE(TextLayoutCache::measuredCount(), before + 2);
        QVERIFY(!text.sizeThatFits(0));
    }

    // Even with no text, the code view must reserve at least the 13 given as its size, so an empty
    // block still shows a line.
    void emptyCodeIsAtLeastOneLineHigh()
    {
        NativeReadingText code;
        code.setCode(AttributedText(), 1, 13, ReaderActions());
        QVERIFY(code.sizeThatFits(300)->height() >= 13);
    }

    // With the third constructor argument true, "Short" at a 600 width must ask for less than 200
    // wide rather than the full column.
    void huggingTakesOnlyTheTextWidth()
    {
        TranscriptProse prose(QStringLiteral("Short"), TextRole::of(TextRole::Kind::body), true);
        layOut(&prose, 600);
        auto *text = child<NativeReadingText>(&prose, "readingProse-0");
        QVERIFY(text->sizeHint().width() < 200);
    }

    // A passage without prose (a table or a code block alone, as an
    // expanded table or code card is) is as tall as what it shows inside a
    // layout that asks its height for a width, as the expanded sheet does.
    void passagesWithoutProseKeepTheirHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("table") << QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 |");
        QTest::newRow("code") << QStringLiteral("```sh\necho one\necho two\n```");
    }
    // The view sits top-aligned above a stretch, so nothing forces its height. Its own size hint
    // must match what it reports for a width, or the stretch would squeeze or pad it.
    void passagesWithoutProseKeepTheirHeight()
    {
        QFETCH(QString, text);
        QScrollArea area;
        area.setWidgetResizable(true);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        auto *prose = new TranscriptProse(text, TextRole::of(TextRole::Kind::reply));
        column->addWidget(prose, 0, Qt::AlignTop);
        column->addStretch(1);
        area.setWidget(holder);
        area.resize(640, 480);
        area.show();
        QTRY_VERIFY(prose->height() > 40);
        QCOMPARE(prose->heightForWidth(600), prose->sizeHint().height());
    }

    // "at" is the text the right-click lands on. "select" selects everything first. The last two
    // columns say whether the menu should start with the browser item and end with the quote item.
    // A path in backticks gives no browser item, unlike a web link.
    void contextMenu_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("browserItem");
        QTest::addColumn<bool>("quoteItem");
        QTest::newRow("web link") << "see [site](https://ex.org/a) now"
                                  << "site" << false << true << false;
        QTest::newRow("file link") << "open `docs/readme.md` now"
                                   << "readme" << false << false << false;
        QTest::newRow("plain text") << "nothing linked here"
                                    << "linked" << false << false << false;
        QTest::newRow("selection") << "nothing linked here"
                                   << "linked" << true << false << true;
        QTest::newRow("link and selection") << "see https://ex.org/a now"
                                            << "ex.org" << true << true << true;
    }
    void contextMenu()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, at);
        QFETCH(bool, select);
        QFETCH(bool, browserItem);
        QFETCH(bool, quoteItem);
        const TranscriptMarkdown document(markdown);
        const auto &section = document.sections()[0];
        NativeReadingText text;
        text.setProse(
            document.blocks(section), section.contentHash, 15, 0, [](int) { return 18.0; }, false,
            ReaderActions());
        text.resize(500, text.heightForWidth(500));
        text.show();
        QCoreApplication::processEvents();
        QTextCursor cursor(text.document());
        // One past the match's start puts the point inside the word rather than on its left edge.
        cursor.setPosition(int(text.document()->toPlainText().indexOf(at)) + 1);
        const QPoint point = text.cursorRect(cursor).center();
        if (select)
            text.selectAll();
        // The caller owns the menu contextMenuAt returns, so unique_ptr deletes it when the test
        // ends.
        std::unique_ptr<QMenu> menu(text.contextMenuAt(point));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.first()->objectName() == u"openInBrowser", browserItem);
        QCOMPARE(actions.last()->objectName() == u"quoteSelection", quoteItem);
        // The quote item is set apart from the items above it by a separator.
        if (quoteItem)
            QVERIFY(actions[actions.size() - 2]->isSeparator());
        if (browserItem)
            QCOMPARE(actions.first()->text(), QStringLiteral("在浏览器中打开"));
    }

    // Quoting with nothing selected must not call the quote action. Quoting after selecting all
    // joins the two paragraphs with a single newline.
    void quotingNeedsASelection()
    {
        QStringList quoted;
        ReaderActions actions;
        actions.quote = [&](const QString &text) { quoted.append(text); };
        const TranscriptMarkdown document(QStringLiteral("first\n\nsecond"));
        const auto &section = document.sections()[0];
        NativeReadingText text;
        text.setProse(
            document.blocks(section), section.contentHash, 15, 0, [](int) { return 18.0; }, false, actions);
        text.quoteSelection();
        QVERIFY(quoted.isEmpty());
        text.selectAll();
        text.quoteSelection();
        QCOMPARE(quoted, QStringList{"first\nsecond"});
    }

    // Selecting all and then clearing the cursor must report exactly two changes, first on and
    // then off.
    void selectionIsReported()
    {
        QList<bool> reports;
        ReaderActions actions;
        actions.selection = [&](bool selecting) { reports.append(selecting); };
        const TranscriptMarkdown document(QStringLiteral("select me"));
        const auto &section = document.sections()[0];
        NativeReadingText text;
        text.setProse(
            document.blocks(section), section.contentHash, 15, 0, [](int) { return 18.0; }, false, actions);
        text.selectAll();
        QTextCursor cursor = text.textCursor();
        cursor.clearSelection();
        text.setTextCursor(cursor);
        QCOMPARE(reports, (QList<bool>{true, false}));
    }

    void rendersALongReply_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rendersALongReply()
    {
        QFETCH(bool, dark);
        m_world.look->theme.setDark(dark);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_world.look->look.color(&Ink::paper));
        page.setPalette(palette);
        // Margins of 24 on each side leave 720 − 48 = 672 for the text, which is why heights are
        // asked for at 672 and the page is grown by 48.
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 24, 24, 24);
        auto *prose = new TranscriptProse(longReply, TextRole::of(TextRole::Kind::reply), false, false,
                                          ReaderActions(), &page);
        column->addWidget(prose);
        page.resize(720, 400);
        page.show();
        QCoreApplication::processEvents();
        page.resize(720, 48 + prose->heightForWidth(672));
        QCoreApplication::processEvents();
        // The view reports the height its sections take at a width.
        const QWidget *last = prose->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).last();
        QCOMPARE(prose->heightForWidth(672), last->geometry().bottom() + 1);
        QVERIFY(!prose->showsPlaceholder());
        const QString name = renders() + QStringLiteral("/long-reply-%1.png").arg(dark ? "dark" : "light");
        QVERIFY(page.grab().save(name));
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // If several cards of a kind exist, the last one found is saved. Each is grabbed at double
        // size so the details show in the render.
        for (const QString &part : {QStringLiteral("codeCard"), QStringLiteral("tableCard")}) {
            QWidget *card = nullptr;
            for (QWidget *widget : prose->findChildren<QWidget *>()) {
                if (widget->objectName().startsWith(part + u'-'))
                    card = widget;
            }
            QVERIFY(card);
            QVERIFY(card->grab()
                        .scaled(card->size() * 2)
                        .save(renders() + u'/' + part + u'-' + suffix + QStringLiteral(".png")));
        }
    }
};

} // namespace testreadingviews

// QTEST_MAIN supplies main and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(testreadingviews::TestReadingViews)
#include "TestReadingViews.moc"
