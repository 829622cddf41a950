/*
 * Tests how transcript Markdown becomes composed prose for native text views. It covers the
 * vertical rhythm between blocks, the fonts of headings, lists, inline code and code blocks, hard
 * line breaks and links found inside runs. It also checks the caches for composed and measured
 * text, line spacing, colour fingerprints and style key rounding. The rest covers link routing,
 * the opening helpers and their failure notice, the desktop reader actions and the text export
 * file. init gives every test a fresh TextLayoutCache::Scope, so composed and measured counts
 * start at zero.
 */
#include "TestEnvironment.h"

#include "transcript/NativeReadingText.h"
#include "transcript/ReadingBrowser.h"
#include "transcript/TextLayoutCache.h"
#include "transcript/core/FastContentHash.h"
#include "transcript/core/ReadingResource.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/Fonts.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace testprosecomposition {

using Block = TranscriptMarkdown::Block;
using namespace TextLayoutCache;

namespace {
// Five fixed colours; colourFingerprint spells out the hash these exact values must give.
const ResolvedColors colors(QColor(20, 20, 20), QColor(120, 120, 120), QColor(230, 230, 230),
                            QColor(180, 40, 40), QColor(120, 120, 120, 128));

// Size 15, heading base 0, light, system typeface; only hugging varies between callers.
StyleKey key(bool hugging = false)
{
    return StyleKey(15, 0, false, colors.fingerprint, ReadingTypeface::system, hugging, false);
}

// Level 1 headings get 18.5 and every other level 17.
double headingSize(int level)
{
    return level == 1 ? 18.5 : 17;
}

// Parses the Markdown and composes only its first section, at base size 15 with the default style.
ComposedProsePtr compose(const QString &markdown, const StyleKey &style = key())
{
    const TranscriptMarkdown document(markdown);
    const auto &section = document.sections().at(0);
    return composedProse(document.blocks(section), section.contentHash, 15, headingSize, style, colors);
}

// A one-letter block with the given list prefix, nesting depth and heading level, enough to drive
// the rhythm rules.
Block block(const QString &prefix = {}, int depth = 0, std::optional<int> heading = std::nullopt)
{
    Block b;
    b.text = AttributedText(QStringLiteral("x"));
    b.prefix = prefix;
    b.depth = depth;
    b.heading = heading;
    return b;
}

// Whether narrow and wide letters take the same room in `font`.
bool advancesAlike(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("i")) == metrics.horizontalAdvance(QStringLiteral("M")) &&
           metrics.horizontalAdvance(QStringLiteral("iiii")) ==
               metrics.horizontalAdvance(QStringLiteral("MMMM"));
}

// The link of the format over `text` inside a paragraph, empty when none.
QString linkOver(const ComposedParagraph &paragraph, const QString &text)
{
    // Takes the first occurrence of text and the first format range covering it fully; the
    // no-format marker never equals an expected link, so an uncovered text fails the comparison.
    const qsizetype at = paragraph.text.indexOf(text);
    for (const auto &range : paragraph.formats) {
        if (range.start <= at && at + text.size() <= range.start + range.length)
            return range.format.isAnchor() ? range.format.anchorHref() : QString();
    }
    return QStringLiteral("<no format>");
}
} // namespace

class TestProseComposition final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    // Each test composes and measures cold, and leaves the process's caches
    // as they were.
    std::optional<TextLayoutCache::Scope> m_caches;

private slots:
    void initTestCase() { m_environment = std::make_unique<TestEnvironment>(); }
    // emplace destroys the previous test's scope before building the new one.
    void init() { m_caches.emplace(); }

    void rhythm_data()
    {
        QTest::addColumn<Block>("current");
        QTest::addColumn<std::optional<Block>>("next");
        QTest::addColumn<double>("after");
        QTest::addColumn<double>("before");
        // At size 15: a last block has no space after, and a heading has 0.45 × 15 = 6.75 before
        // it. Space after is 0.35 × 15 = 5.25 for a heading, 0.3 × 15 = 4.5 between list items and
        // 0.75 × 15 = 11.25 otherwise. A nested block without a prefix still counts as an item.
        QTest::newRow("last paragraph") << block() << std::optional<Block>() << 0.0 << 0.0;
        QTest::newRow("last heading") << block({}, 0, 2) << std::optional<Block>() << 0.0 << 0.45 * 15;
        QTest::newRow("heading then text")
            << block({}, 0, 1) << std::optional(block()) << 0.35 * 15 << 0.45 * 15;
        QTest::newRow("two list items") << block("•") << std::optional(block("1.")) << 0.3 * 15 << 0.0;
        QTest::newRow("nested continuation counts as item")
            << block("•") << std::optional(block({}, 1)) << 0.3 * 15 << 0.0;
        QTest::newRow("item then paragraph") << block("•") << std::optional(block()) << 0.75 * 15 << 0.0;
        QTest::newRow("paragraphs") << block() << std::optional(block()) << 0.75 * 15 << 0.0;
    }
    void rhythm()
    {
        QFETCH(Block, current);
        QFETCH(std::optional<Block>, next);
        QFETCH(double, after);
        QFETCH(double, before);
        // The next block is passed by pointer; nullptr tells the rhythm that the current block is
        // last.
        const TranscriptRhythm rhythm(current, next ? &*next : nullptr, 15);
        QCOMPARE(rhythm.after, after);
        QCOMPARE(rhythm.before, before);
    }

    void emptySectionCostsTheMinimum()
    {
        // An empty section still makes one cached entry, with a cost of 64.
        const ComposedProsePtr prose = composedProse({}, 1, 15, headingSize, key(), colors);
        QVERIFY(prose->paragraphs.isEmpty());
        QCOMPARE(composedCount(), 1);
        QCOMPARE(composedCost(), qint64(64));
    }

    void singleBlockHasNoSpacing()
    {
        // A lone paragraph has no spacing on either side, and its plain text is the input
        // unchanged.
        const ComposedProsePtr prose = compose(QStringLiteral("Just one paragraph."));
        QCOMPARE(prose->paragraphs.size(), 1);
        QCOMPARE(prose->paragraphs[0].spacingBefore, 0.0);
        QCOMPARE(prose->paragraphs[0].spacingAfter, 0.0);
        QCOMPARE(prose->plainText(), QStringLiteral("Just one paragraph."));
    }

    void headingUsesItsSizeAndSemibold()
    {
        // Every run of the level-1 heading is semibold at 18.5, and the last run keeps its italic.
        // The heading carries 5.25 after it, so the body needs no space before.
        const ComposedProsePtr prose = compose(QStringLiteral("# Big *title*\n\nbody"));
        const ComposedParagraph &heading = prose->paragraphs[0];
        QCOMPARE(heading.spacingAfter, 0.35 * 15);
        for (const auto &range : heading.formats) {
            QCOMPARE(range.format.font().weight(), fonts::nativeWeight(FontWeight::semibold));
            QCOMPARE(range.format.font().pointSizeF(),
                     fonts::native(ReadingTypeface::system, 18.5).pointSizeF());
        }
        QVERIFY(heading.formats.last().format.font().italic());
        QCOMPARE(prose->paragraphs[1].spacingBefore, 0.0);
    }

    void listItemInAQuoteHangsAfterItsMarker()
    {
        // The inner item of a list inside a quote starts at 30 and wraps under its text, at 30
        // plus the rounded-up width of its bullet and space. Quoted text is muted, and the two
        // items are 4.5 apart.
        const ComposedProsePtr prose = compose(QStringLiteral("> - top\n>   - inner item"));
        QCOMPARE(prose->paragraphs.size(), 2);
        const ComposedParagraph &inner = prose->paragraphs[1];
        QCOMPARE(inner.firstLineIndent, 30.0);
        const double marker = std::ceil(QFontMetricsF(inner.font).horizontalAdvance(QStringLiteral("• ")));
        QCOMPARE(inner.headIndent, 30.0 + marker);
        QVERIFY(inner.text.startsWith(QStringLiteral("• ")));
        for (const auto &range : inner.formats)
            QCOMPARE(range.format.foreground().color(), colors.muted);
        QCOMPARE(prose->paragraphs[0].spacingAfter, 0.3 * 15);
    }

    void inlineCodeIsSmallerMonospaceOnItsOwnColours()
    {
        // Three runs: plain, code, plain. The code run is monospaced with a size of 0.88 × 15 =
        // 13.2 pixels (points × 96 / 72). It uses the inline code colours and is no link.
        const ComposedProsePtr prose = compose(QStringLiteral("call `run()` now"));
        const ComposedParagraph &p = prose->paragraphs[0];
        QCOMPARE(p.formats.size(), 3);
        const QTextCharFormat code = p.formats[1].format;
        QVERIFY(advancesAlike(code.font()));
        QCOMPARE(QFontInfo(code.font()).family(), fonts::monospaceFamily());
        QCOMPARE(code.font().pointSizeF() * 96 / 72, 15 * 0.88);
        QCOMPARE(code.background().color(), colors.inlineCodeBg);
        QCOMPARE(code.foreground().color(), colors.inlineCodeFg);
        QVERIFY(!code.isAnchor());
    }

    // A code block draws with the same monospaced font as inline code, at
    // its own size.
    void codeBlockIsMonospace()
    {
        NativeReadingText view;
        // At size 13, the first character's font is 13 pixels and monospaced.
        view.setCode(AttributedText(QStringLiteral("iiii\nMMMM\n")), 7, 13, ReaderActions());
        QTextCursor cursor(view.document());
        cursor.movePosition(QTextCursor::NextCharacter);
        const QFont font = cursor.charFormat().font();
        QVERIFY(advancesAlike(font));
        QCOMPARE(QFontInfo(font).family(), fonts::monospaceFamily());
        QCOMPARE(font.pointSizeF() * 96 / 72, 13.0);
    }

    void lineBreakStaysInsideTheParagraph()
    {
        // Two trailing spaces make a hard break, kept as U+2028 inside the first paragraph; the
        // blank line starts the second.
        const ComposedProsePtr prose = compose(QStringLiteral("first line  \nsecond line\n\nnext"));
        QCOMPARE(prose->paragraphs.size(), 2);
        QCOMPARE(prose->paragraphs[0].text,
                 QStringLiteral("first line") + QChar::LineSeparator + QStringLiteral("second line"));
    }

    void linksInRuns_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("link");
        // Inline code that looks like a path becomes a razedufile: link with spaces
        // percent-encoded, while a spaced phrase or a URL inside code stays plain. A bare https
        // address in prose is linked without its closing period and the words around it stay
        // plain. ftp stays plain, and Markdown links and image addresses keep their targets. An
        // empty expected link means the covering range is no anchor.
        QTest::newRow("path in inline code")
            << QStringLiteral("open `docs/notes/readme.md`") << "docs/notes/readme.md"
            << "razedufile:docs/notes/readme.md";
        QTest::newRow("absolute path") << QStringLiteral("see `/etc/hosts`") << "/etc/hosts"
                                       << "razedufile:/etc/hosts";
        QTest::newRow("path with a space") << QStringLiteral("`src/my file.txt`") << "src/my file.txt"
                                           << "razedufile:src/my%20file.txt";
        QTest::newRow("two words are no path") << QStringLiteral("`two words`") << "two words"
                                               << "";
        QTest::newRow("no web link inside code") << QStringLiteral("`see https://ex.org/x`") << "see https"
                                                 << "";
        QTest::newRow("web address in a sentence")
            << QStringLiteral("Read https://ex.org/a?b=1. Then stop.") << "https://ex.org/a?b=1"
            << "https://ex.org/a?b=1";
        QTest::newRow("sentence around it stays plain")
            << QStringLiteral("Read https://ex.org/a. Then") << "Then"
            << "";
        QTest::newRow("ftp stays plain") << QStringLiteral("get ftp://ex.org/f now") << "ftp://ex.org/f"
                                         << "";
        QTest::newRow("markdown link kept") << QStringLiteral("[docs](https://a.org/x) and more") << "docs"
                                            << "https://a.org/x";
        QTest::newRow("image address") << QStringLiteral("![chart](images/c.png)") << "chart"
                                       << "images/c.png";
    }
    void linksInRuns()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, over);
        QFETCH(QString, link);
        const ComposedProsePtr prose = compose(markdown);
        QCOMPARE(linkOver(prose->paragraphs[0], over), link);
    }

    void composedTextIsCachedByHashAndLook()
    {
        const TranscriptMarkdown document(QStringLiteral("alpha\n\nbeta"));
        const auto &section = document.sections().at(0);
        const ComposedProsePtr first =
            composedProse(document.blocks(section), section.contentHash, 15, headingSize, key(), colors);
        // Composed prose is shared by content hash and look: hugging returns the very same object,
        // while dark composes a new one.
        const ComposedProsePtr again =
            composedProse(document.blocks(section), section.contentHash, 15, headingSize, key(true), colors);
        QCOMPARE(again.get(), first.get()); // hugging is no part of the composed key
        const StyleKey dark(15, 0, true, colors.fingerprint, ReadingTypeface::system, false, false);
        QVERIFY(composedProse(document.blocks(section), section.contentHash, 15, headingSize, dark, colors)
                    .get() != first.get());
        // The key joins hash, size in tenths (15 → 150), heading base in tenths (1 → 10), dark
        // flag, colour fingerprint and typeface name.
        QCOMPARE(composeKey(123, StyleKey(15, 1, true, 456, ReadingTypeface::system, false, false)),
                 QStringLiteral("123-150-10-1-456-system"));
    }

    void measuring()
    {
        const ComposedProsePtr prose = compose(QStringLiteral("short"));
        // Hugging measures to the text's own width, under 400; without it the width is the full
        // 400. A minimum height of 200 wins over short text.
        const QSizeF hugged = measure(*prose, 9, key(true), 400, 15);
        QVERIFY(hugged.width() < 400);
        QVERIFY(hugged.height() >= 15);
        const QSizeF full = measure(*prose, 9, key(false), 400, 15);
        QCOMPARE(full.width(), 400.0);
        QCOMPARE(measure(*prose, 10, key(false), 400, 200).height(), 200.0);

        // Zero or infinite widths return zero width and the minimum height without storing a
        // measurement.
        const qsizetype before = measuredCount();
        QCOMPARE(measure(*prose, 9, key(), 0, 15), QSizeF(0, 15));
        QCOMPARE(measure(*prose, 9, key(), qInf(), 15), QSizeF(0, 15));
        QCOMPARE(measuredCount(), before);

        // The width is keyed at twice its value rounded: 300.2 → 600.4 → 600, while 300.3 → 600.6
        // and 300.7 → 601.4 both give 601.
        QCOMPARE(measureKey(9, key(), 300.3), measureKey(9, key(), 300.7));
        QVERIFY(measureKey(9, key(), 300.2) != measureKey(9, key(), 300.3));
        QVERIFY(measureKey(9, key(), 300.2).endsWith(QStringLiteral("-600")));
    }

    void longerTextMeasuresTaller()
    {
        const ComposedProsePtr one = compose(QStringLiteral("one line"));
        const ComposedProsePtr many = compose(QStringLiteral("one\n\ntwo\n\nthree\n\nfour"));
        // Four spaced paragraphs measure more than three times one line.
        QVERIFY(measure(*many, 2, key(), 300, 10).height() > measure(*one, 1, key(), 300, 10).height() * 3);
    }

    void lineSpacingMakesLinesOneAndAHalfTall()
    {
        const QFont font = fonts::native(ReadingTypeface::system, 16);
        // Extra spacing tops each 16-pixel line up to 1.5 × 16 = 24, less the font's own line
        // spacing, and never goes below zero.
        const double expected = std::max(0.0, 16 * 1.5 - QFontMetricsF(font).lineSpacing());
        QCOMPARE(cachedLineSpacing(font), expected);
    }

    void colourFingerprint()
    {
        // Each colour goes in as 0xRRGGBBAA in constructor order: 20,20,20 opaque is 0x141414ff
        // and alpha 128 is 0x80. Invalid colours each add 0.
        quint64 h = FastContentHash::offsetBasis;
        for (const quint64 v : {quint64(0x141414ff), quint64(0x787878ff), quint64(0xe6e6e6ff),
                                quint64(0xb42828ff), quint64(0x78787880)})
            h = FastContentHash::combine(h, v);
        QCOMPARE(colors.fingerprint, h);
        const ResolvedColors invalid{QColor(), QColor(), QColor(), QColor(), QColor()};
        quint64 zeros = FastContentHash::offsetBasis;
        for (int i = 0; i < 5; ++i)
            zeros = FastContentHash::combine(zeros, 0);
        QCOMPARE(invalid.fingerprint, zeros);
    }

    void styleKeyRoundsHalvesAway()
    {
        // 15.25 × 10 = 152.5 rounds to 153 and 0.05 × 10 = 0.5 rounds to 1: halves go up, away
        // from zero.
        const StyleKey k(15.25, 0.05, false, 0, ReadingTypeface::googleSans, false, false);
        QCOMPARE(k.sizeTenths, 153);
        QCOMPARE(k.headingBaseTenths, 1);
    }

    void linkRouting_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("control");
        QTest::addColumn<int>("route");
        using nativereadingtext::LinkRoute;
        // A plain click opens web links in the app, and control-click sends http(s) to the browser
        // whatever the scheme's case. ftp and javascript are ignored. File links, relative paths,
        // mailto, tel and file URLs open even with control held.
        QTest::newRow("https click") << "https://ex.org/a" << false << int(LinkRoute::open);
        QTest::newRow("https ctrl-click") << "https://ex.org/a" << true << int(LinkRoute::browser);
        QTest::newRow("capital scheme") << "HTTP://ex.org" << true << int(LinkRoute::browser);
        QTest::newRow("ftp") << "ftp://ex.org/f" << false << int(LinkRoute::ignore);
        QTest::newRow("script") << "javascript:alert(1)" << true << int(LinkRoute::ignore);
        QTest::newRow("file link") << "razedufile:src/a.cpp" << true << int(LinkRoute::open);
        QTest::newRow("relative path") << "docs/a.md" << false << int(LinkRoute::open);
        QTest::newRow("mail ctrl-click") << "mailto:a@b.org" << true << int(LinkRoute::open);
        QTest::newRow("tel") << "tel:+1555" << false << int(LinkRoute::open);
        QTest::newRow("file url") << "file:///tmp/x" << false << int(LinkRoute::open);
    }
    void linkRouting()
    {
        QFETCH(QString, link);
        QFETCH(bool, control);
        QFETCH(int, route);
        QCOMPARE(int(nativereadingtext::route(QUrl(link), control)), route);
    }

    void clickedLinkGoesToOpenAsWritten()
    {
        // Goes through routing: a relative path reaches open as written and ftp is dropped.
        QStringList opened;
        ReaderActions actions;
        actions.open = [&](const QString &link) { opened.append(link); };
        openTranscriptLink(QUrl(QStringLiteral("docs/a.md")), actions);
        openTranscriptLink(QUrl(QStringLiteral("ftp://x.org")), actions);
        QCOMPARE(opened, QStringList{"docs/a.md"});
    }

    void systemOpens_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        // Reading URLs pass web and mail links to the opener but not ftp or file. The browser
        // takes only web addresses, keeping the fragment. Local pages take a local .HTM file, but
        // not Markdown or a remote page. The default open refuses text with spaces and passes
        // https.
        QTest::newRow("capital https") << "reading"
                                       << "HTTPS://ex.org/a" << true;
        QTest::newRow("mailto") << "reading"
                                << "mailto:a@b.org" << true;
        QTest::newRow("ftp") << "reading"
                             << "ftp://ex.org" << false;
        QTest::newRow("file") << "reading"
                              << "file:///etc/passwd" << false;
        QTest::newRow("browser with fragment") << "browser"
                                               << "https://ex.org/p#part" << true;
        QTest::newRow("browser mailto") << "browser"
                                        << "mailto:a@b.org" << false;
        QTest::newRow("browser file") << "browser"
                                      << "file:///tmp/a.html" << false;
        QTest::newRow("local HTM page") << "local"
                                        << "file:///tmp/page.HTM" << true;
        QTest::newRow("local markdown") << "local"
                                        << "file:///tmp/notes.md" << false;
        QTest::newRow("remote page is not local") << "local"
                                                  << "https://ex.org/a.html" << false;
        QTest::newRow("default open of a link with spaces") << "default"
                                                            << "not a link" << false;
        QTest::newRow("default open of https") << "default"
                                               << "https://ex.org" << true;
    }
    void systemOpens()
    {
        QFETCH(QString, how);
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QList<QUrl> handed;
        // Records what it is handed and reports success, so the checks cover only whether and what
        // was handed.
        const ReaderActions::Opener opener = [&](const QUrl &u) {
            handed.append(u);
            return true;
        };
        if (how == u"reading")
            openReadingURL(QUrl(url), opener);
        else if (how == u"browser")
            ReadingBrowser::open(QUrl(url), opener);
        else if (how == u"local")
            ReadingBrowser::openLocalPage(QUrl(url), opener);
        else
            ReaderActions(opener).open(url);
        QCOMPARE(handed.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(handed[0], QUrl(url));
    }

    // A link that nothing opens is told in a notice over the window in use,
    // which nothing waits for and which goes with its window.
    void aLinkNothingOpensIsToldWithoutWaiting()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        const ReaderActions::Opener refuses = [](const QUrl &) { return false; };
        ReadingBrowser::open(QUrl(QStringLiteral("https://ex.org/page")), refuses);
        QPointer<QMessageBox> box;
        // The assignment inside QTRY re-runs the search on every try until the named notice exists
        // and is shown.
        QTRY_VERIFY((box = window->findChild<QMessageBox *>(QStringLiteral("linkOpenFailure"))) &&
                    box->isVisible());
        QVERIFY(box->text().contains(QStringLiteral("https://ex.org/page")));
        // Plain text, so the address is shown exactly as written.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // The window goes while the notice shows.
        window.reset();
        // The null QPointer shows that the notice was deleted along with its window.
        QVERIFY(!box);
    }

    void defaultRecord()
    {
        const ReaderActions actions = desktopReaderActions();
        // Desktop defaults: export copies the text to the clipboard, there are no handoff targets,
        // and loading a resource answers before returning, with no bytes.
        actions.exportText(QStringLiteral("\"a\",\"b\"\r\n\"1\",\"2\""));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\"a\",\"b\"\r\n\"1\",\"2\""));
        QVERIFY(actions.handoffTargets().isEmpty());
        bool answered = false;
        actions.loadResourceData(QStringLiteral("a.png"), [&](std::optional<QByteArray> bytes) {
            answered = true;
            QVERIFY(!bytes);
        });
        QVERIFY(answered);
    }

    void websites_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("web");
        // Only http or https with a host counts as a website, whatever the scheme's case.
        QTest::newRow("https") << "https://ex.org" << true;
        QTest::newRow("upper http") << "HTTP://EX.ORG/a" << true;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("ftp") << "ftp://ex.org" << false;
        QTest::newRow("plain text") << "hello" << false;
    }
    void websites()
    {
        QFETCH(QString, text);
        QFETCH(bool, web);
        QCOMPARE(ReadingResource::website(text).has_value(), web);
    }

    void exportFileHoldsTheUtf8Text()
    {
        const QString path = m_environment->tempPath() + QStringLiteral("/table.csv");
        // The export writes the text as UTF-8 bytes; a path inside missing folders fails and fills
        // the error string.
        QVERIFY(TextExportFile{QStringLiteral("\"名\",\"b\"")}.write(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QStringLiteral("\"名\",\"b\"").toUtf8());
        QString error;
        QVERIFY(!TextExportFile{QStringLiteral("x")}.write(
            m_environment->tempPath() + QStringLiteral("/no/such/dir/x.csv"), &error));
        QVERIFY(!error.isEmpty());
    }
};

} // namespace testprosecomposition

QTEST_MAIN(testprosecomposition::TestProseComposition)
#include "TestProseComposition.moc"
