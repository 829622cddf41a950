/*
 * Drives the preview's widget-free rules through Qt Test data-driven slots. Each *_data slot
 * builds a table of rows, and the slot of the same name fetches one row at a time, calls the rule
 * and compares the result with the expected column. The described helper builds the ResourceInfo
 * that rows need. The TestEnvironment member is built with Language::chinese, and its tempPath
 * holds the large file. Only readPreviewText and saveCopy touch the disk; every other check is a
 * plain call.
 */
#include "TestEnvironment.h"
#include "model/ReadingResource.h"
#include "preview/core/PreviewRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>
#include <QTest>

namespace testpreviewrules {

using previewrules::Content;
using previewrules::MenuItem;

namespace {
// Builds a ResourceInfo as a resource description would look, with a fixed size of 10. The name is
// the last slash-separated section of path, so "/w/out/site.htm" gives "site.htm" and a path with
// no slash gives itself. The mime defaults to text/plain, so only rows about PDFs or images need
// to pass one.
ResourceInfo described(const QString &path, const QString &kind,
                       const QString &mime = QStringLiteral("text/plain"))
{
    ResourceInfo info;
    info.path = path;
    info.name = path.section(u'/', -1);
    info.kind = kind;
    info.mime = mime;
    info.size = 10;
    return info;
}
} // namespace

// What a resource link names, what the preview loads and shows, the quote it
// hands over and the file menu it offers, decided without widgets.
class TestPreviewRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void linksBecomeResources_data()
    {
        // Rows cover plain and razedufile paths, whose trailing :N or #LN becomes the line. File
        // URLs count as local only with an empty or localhost host. Web and home links are kept
        // verbatim.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("line"); // -1: none
        // In /work/proj the relative path is joined to the directory, and 42 is split off as the
        // line.
        QTest::newRow("colon line") << "docs/guide.md:42"
                                    << "/work/proj"
                                    << "/work/proj/docs/guide.md" << 42LL;
        // Only the first number after the path counts: :7 is dropped and appears in neither path
        // nor line.
        QTest::newRow("column dropped") << "docs/guide.md:42:7"
                                        << "/work/proj"
                                        << "/work/proj/docs/guide.md" << 42LL;
        // For a #L10-L20 range the start, 10, is the line. The empty directory does no harm
        // because the path is already absolute.
        QTest::newRow("L range") << "/tmp/a.md#L10-L20"
                                 << ""
                                 << "/tmp/a.md" << 10LL;
        QTest::newRow("L range bare") << "/tmp/a.md#L10-20"
                                      << "/x"
                                      << "/tmp/a.md" << 10LL;
        QTest::newRow("razedufile decoded") << "razedufile:/tmp/my%20notes.md:3"
                                            << "/x"
                                            << "/tmp/my notes.md" << 3LL;
        QTest::newRow("encoded colon") << "razedufile:/tmp/a.md%3A9"
                                       << ""
                                       << "/tmp/a.md" << 9LL;
        // A % not followed by an escape is kept as it is rather than rejected, and with no suffix
        // there is no line.
        QTest::newRow("bare percent") << "razedufile:/tmp/100%.txt"
                                      << "/x"
                                      << "/tmp/100%.txt" << -1LL;
        // A file URL is decoded to a local path, and its #L5 fragment is read as the line.
        QTest::newRow("file url fragment") << "file:///tmp/a%20b.txt#L5"
                                           << ""
                                           << "/tmp/a b.txt" << 5LL;
        // localhost counts as the local machine, just like an empty host.
        QTest::newRow("file url localhost") << "file://localhost/tmp/a%20b.txt#L5"
                                            << ""
                                            << "/tmp/a b.txt" << 5LL;
        // Any other host is not a local file. The whole link, fragment included, stays as the
        // path, with no line and no directory join.
        QTest::newRow("file url other host") << "file://other/tmp/a.txt#L5"
                                             << "/x"
                                             << "file://other/tmp/a.txt#L5" << -1LL;
        // Here the #L3 of a web link is not read as a line and stays in the path.
        QTest::newRow("web with anchor") << "https://example.com/a#L3"
                                         << "/x"
                                         << "https://example.com/a#L3" << -1LL;
        // Scheme matching ignores case: HTTP in capitals is still a web link, so :4 stays in the
        // path.
        QTest::newRow("web capitals") << "HTTP://Example.com/a:4"
                                      << "/x"
                                      << "HTTP://Example.com/a:4" << -1LL;
        // https with an empty host is treated as a path: :2 is split off, and as
        // linksBecomeResources checks, no webURL is reported.
        QTest::newRow("https without host") << "https:///a.md:2"
                                            << ""
                                            << "https:///a.md" << 2LL;
        // A suffix that is not digits is part of the file name, so the whole name is joined to /w.
        QTest::newRow("letters are no line") << "notes.md:abc"
                                             << "/w"
                                             << "/w/notes.md:abc" << -1LL;
        // Twenty nines exceed the qint64 range (about 9.22e18), so there is no line, yet the
        // suffix is still removed from the path.
        QTest::newRow("huge line") << "/a.md:99999999999999999999"
                                   << ""
                                   << "/a.md" << -1LL;
        // A leading ~ is neither expanded nor joined to the directory.
        QTest::newRow("home stays") << "~/x.txt"
                                    << "/w"
                                    << "~/x.txt" << -1LL;
        // Without a directory a relative path stays relative, while the line is still taken.
        QTest::newRow("no directory stays relative") << "x.txt:2"
                                                     << ""
                                                     << "x.txt" << 2LL;
    }
    void linksBecomeResources()
    {
        QFETCH(QString, link);
        QFETCH(QString, directory);
        // An empty directory column becomes std::nullopt, so these rows test the constructor with
        // no directory at all.
        const ReadingResource resource(link, directory.isEmpty() ? std::nullopt
                                                                 : std::optional<QString>(directory));
        QTEST(resource.path, "path");
        QFETCH(qint64, line);
        QCOMPARE(resource.line.value_or(-1), line);
        QCOMPARE(resource.webURL().has_value(),
                 link.startsWith(u"http", Qt::CaseInsensitive) && !link.startsWith(u"https:///"));
        // Every construction is a new identity.
        QVERIFY(ReadingResource(link, std::nullopt).id != resource.id);
    }

    void documentTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        // The rows expect only the final extension to matter, compared without regard to case.
        // .PDF passes, .tar.gz fails on gz, and a dot in a folder name gives the file no
        // extension.
        QTest::newRow("upper case") << "Report.PDF" << true;
        QTest::newRow("double extension") << "archive.tar.gz" << false;
        QTest::newRow("no extension") << "Makefile" << false;
        QTest::newRow("in a folder") << "/w/out/site.htm" << true;
        QTest::newRow("dot folder, bare file") << "/w/a.md/README" << false;
    }
    void documentTypes()
    {
        QFETCH(QString, name);
        QTEST(OutputDocument::supports(name), "supported");
        // The size of the extension list is pinned, so adding or removing an extension must update
        // this count.
        QCOMPARE(OutputDocument::extensions().size(), 38);
    }

    void pagesAndTitles()
    {
        // A described kind of html makes a page even though the name ends in .txt. Without info,
        // the extension of the link path decides, ignoring case: Index.HTM yes, index.md no.
        QVERIFY(
            previewrules::isPage(described(QStringLiteral("/a/x.txt"), QStringLiteral("html")), QString()));
        QVERIFY(previewrules::isPage(std::nullopt, QStringLiteral("/a/Index.HTM")));
        QVERIFY(!previewrules::isPage(std::nullopt, QStringLiteral("/a/index.md")));
        // The described name decides over the link's path.
        QVERIFY(!previewrules::isPage(described(QStringLiteral("/a/notes.txt"), QStringLiteral("text")),
                                      QStringLiteral("/a/page.html")));

        // A web resource is titled by its host alone, without the path.
        const ReadingResource web(QStringLiteral("https://docs.example.org/guide"), std::nullopt);
        QCOMPARE(previewrules::title(web, std::nullopt), QStringLiteral("docs.example.org"));
        // A file resource is titled by its file name with the :42 line suffix already removed.
        const ReadingResource file(QStringLiteral("/w/src/app.ts:42"), std::nullopt);
        QCOMPARE(previewrules::title(file, std::nullopt), QStringLiteral("app.ts"));
        // When a description exists, its name wins over the link's, so app.tsx replaces app.ts.
        QCOMPARE(
            previewrules::title(file, described(QStringLiteral("/real/app.tsx"), QStringLiteral("text"))),
            QStringLiteral("app.tsx"));
        // headerTitle joins the title and the path with a middle dot (U+00B7) between single
        // spaces.
        QCOMPARE(previewrules::headerTitle(QStringLiteral("Studio"), std::nullopt, QStringLiteral("/w/a.md")),
                 QStringLiteral("Studio \u00B7 /w/a.md"));
        // fileFolder gives the parent directory, or an empty string when the path has no folder
        // part.
        QCOMPARE(previewrules::fileFolder(std::nullopt, QStringLiteral("/p/docs/readme.md")),
                 QStringLiteral("/p/docs"));
        QCOMPARE(previewrules::fileFolder(std::nullopt, QStringLiteral("readme.md")), QString());
    }

    void quotes_data()
    {
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QString>("quote");
        // A quote is a Markdown link whose text is the file name plus :line and whose target is
        // the full path in angle brackets, where spaces need no escaping. An excerpt follows after
        // a blank line, and without a line both parts drop the :N.
        QTest::newRow("line, no excerpt") << 12LL << ""
                                          << "[notes.md:12](</a/b/notes.md:12>)";
        QTest::newRow("line and excerpt") << 12LL << "L12: text"
                                          << "[notes.md:12](</a/b/notes.md:12>)\n\nL12: text";
        QTest::newRow("no line") << -1LL << ""
                                 << "[notes.md](</a/b/notes.md>)";
    }
    void quotes()
    {
        QFETCH(qint64, line);
        QFETCH(QString, excerpt);
        // A negative line from the row becomes std::nullopt before quote is called.
        QTEST(previewrules::quote(QStringLiteral("/a/b/notes.md"),
                                  line < 0 ? std::nullopt : std::optional(line), excerpt),
              "quote");
    }

    void textPrefixAndNotice()
    {
        const QString notice = QStringLiteral("NOTICE");
        // Exactly the prefix: no notice; one byte more: the notice after a blank line.
        const QByteArray exact(previewrules::textPrefixBytes, 'a');
        // Exactly textPrefixBytes bytes come back unchanged, so the text size equals the limit.
        QCOMPARE(previewrules::previewText(exact, false, notice).text().size(), previewrules::textPrefixBytes);
        // One byte over forces truncation: the prefix, then a line feed, an empty line and the
        // notice, which is three lines in all.
        const previewrules::PreviewText longer = previewrules::previewText(exact + 'b', false, notice);
        QVERIFY(longer.text().endsWith(QStringLiteral("a\n\nNOTICE")));
        QCOMPARE(longer.lines.size(), 3);
        QCOMPARE(longer.lines.at(1), QString());
        // A character cut at the limit becomes the replacement character.
        QByteArray cut(previewrules::textPrefixBytes - 1, 'x');
        // That is limit-1 ASCII bytes followed by the three bytes of one character. The prefix
        // keeps only the first of the three, which cannot be decoded on its own.
        cut += QByteArray("\xE4\xB8\xAD");
        const previewrules::PreviewText replaced = previewrules::previewText(cut, true, notice);
        QVERIFY(replaced.text().contains(QChar(0xFFFD)));
        // Carriage returns stay, a final line feed gives a last empty line.
        const previewrules::PreviewText lines = previewrules::previewText("a\r\nb\n", false, notice);
        QCOMPARE(lines.lines.toList(), (QStringList{QStringLiteral("a\r"), QStringLiteral("b"), QString()}));

        // A 3,000,000-byte file is read only up to its prefix.
        const QString path = m_env.tempPath() + QStringLiteral("/big.md");
        // tempPath comes from the shared TestEnvironment, so no per-test directory is needed here.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 3,000,000 bytes is far above the prefix, which exercises the read limit rather than the
        // in-memory path.
        file.write(QByteArray(3'000'000, 'm'));
        file.close();
        const previewrules::PreviewText read = previewrules::readPreviewText(path, notice);
        // 'm' is ASCII, so each kept byte is one character. The expected size is the prefix, plus
        // two line feeds, plus the notice.
        QCOMPARE(read.text().size(), previewrules::textPrefixBytes + 2 + notice.size());
        QCOMPARE(read.lines.last(), notice);
        QCOMPARE(read.lines.at(read.lines.size() - 2), QString());
        // A missing file throws FileError rather than returning an empty text.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 previewrules::readPreviewText(path + QStringLiteral(".gone"), notice));
    }

    void linksInsideAPreview()
    {
        // Links with schemes such as mailto or tel, matched without regard to case, go to the
        // system. Relative paths and web URLs open in a nested preview.
        QCOMPARE(previewrules::linkOpening(QStringLiteral("mailto:a@b.example")),
                 previewrules::LinkOpening::system);
        QCOMPARE(previewrules::linkOpening(QStringLiteral("TEL:+1")), previewrules::LinkOpening::system);
        QCOMPARE(previewrules::linkOpening(QStringLiteral("img/a.png")), previewrules::LinkOpening::nested);
        QCOMPARE(previewrules::linkOpening(QStringLiteral("https://x.example")),
                 previewrules::LinkOpening::nested);
    }

    void contentChoice_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("kind"); // empty: no info
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("page");
        QTest::addColumn<Content>("content");
        // Rows mirror the ContentState fields and show precedence: loading first, then error, then
        // folder, page, markdown, text and file kinds. Here loading and error are both set, and
        // progress must win.
        QTest::newRow("loading wins") << true << true << "markdown"
                                      << "" << true << true << false << false << Content::progress;
        QTest::newRow("error") << false << true << "markdown"
                               << "" << true << true << false << false << Content::error;
        // A directory kind gives the folder view when a local copy exists, even without text.
        QTest::newRow("folder with a local copy") << false << false << "directory"
                                                  << "" << true << false << false << false << Content::folder;
        QTest::newRow("page rendered") << false << false << "html"
                                       << "text/html" << true << true << false << true << Content::page;
        // raw on a page shows its source instead of the rendering.
        QTest::newRow("page source") << false << false << "html"
                                     << "text/html" << true << true << true << true << Content::source;
        // A page with no local file cannot be rendered, so its source text is shown even without
        // raw.
        QTest::newRow("page without a local file")
            << false << false << "html"
            << "text/html" << false << true << false << true << Content::source;
        QTest::newRow("markdown rendered") << false << false << "markdown"
                                           << "" << true << true << false << false << Content::markdown;
        QTest::newRow("markdown raw") << false << false << "markdown"
                                      << "" << true << true << true << false << Content::source;
        // Plain text has nothing to render, so raw set to false still gives source.
        QTest::newRow("text ignores raw") << false << false << "text"
                                          << "" << true << true << false << false << Content::source;
        // The PDF view is chosen from the mime of a described file that has a local copy.
        QTest::newRow("pdf") << false << false << "file"
                             << "application/pdf" << true << false << false << false << Content::pdf;
        // Without info there is no kind or mime, so a local file with no text goes to the system
        // handler.
        QTest::newRow("pdf without info is a file")
            << false << false << ""
            << "" << true << false << false << false << Content::system;
        // An image mime is not shown inline; with a local copy it goes to the system handler.
        QTest::newRow("image") << false << false << "file"
                               << "image/png" << true << false << false << false << Content::system;
        // No local copy and no text leaves nothing to show.
        QTest::newRow("nothing") << false << false << "file"
                                 << "" << false << false << false << false << Content::nothing;
    }
    void contentChoice()
    {
        QFETCH(bool, loading);
        QFETCH(bool, error);
        QFETCH(QString, kind);
        QFETCH(QString, mime);
        QFETCH(bool, local);
        QFETCH(bool, text);
        QFETCH(bool, raw);
        QFETCH(bool, page);
        previewrules::ContentState state;
        state.loading = loading;
        // Optional fields are set only when the column asks, so error, info, local and text are
        // truly absent rather than holding empty strings.
        if (error)
            state.error = QStringLiteral("boom");
        // Every described row uses the path /w/f; only kind and mime vary.
        if (!kind.isEmpty())
            state.info = described(QStringLiteral("/w/f"), kind, mime);
        if (local)
            state.local = QStringLiteral("/tmp/f");
        if (text)
            state.text = QStringLiteral("t");
        state.raw = raw;
        state.isPage = page;
        QTEST(previewrules::content(state), "content");
    }

    void sourceLines()
    {
        // markedLine keeps a line only from 1 up to the line count. 3 of 10 passes; 0, negatives,
        // 11 and no line all give nullopt.
        QCOMPARE(previewrules::markedLine(3, 10), std::optional<qint64>(3));
        QCOMPARE(previewrules::markedLine(0, 10), std::nullopt);
        QCOMPARE(previewrules::markedLine(-2, 10), std::nullopt);
        QCOMPARE(previewrules::markedLine(11, 10), std::nullopt);
        QCOMPARE(previewrules::markedLine(std::nullopt, 10), std::nullopt);
        // lineExcerpt writes "L<n>: " even for an empty line.
        QCOMPARE(previewrules::lineExcerpt(7, QStringLiteral("let x = 1")), QStringLiteral("L7: let x = 1"));
        QCOMPARE(previewrules::lineExcerpt(8, QString()), QStringLiteral("L8: "));
    }

    void pdfExcerpts()
    {
        // The page index is zero-based and printed one-based: index 2 prints p.3 and index 0
        // prints p.1. With no page, the text stands alone.
        QCOMPARE(previewrules::pdfExcerpt(2, QStringLiteral("Total")), QStringLiteral("p.3\nTotal"));
        QCOMPARE(previewrules::pdfExcerpt(0, QString()), QStringLiteral("p.1\n"));
        QCOMPARE(previewrules::pdfExcerpt(std::nullopt, QStringLiteral("x")), QStringLiteral("x"));
    }

    void fileMenu_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("text");
        QTest::addColumn<QString>("pdfQuote");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<QList<MenuItem>>("items");
        // Items are listed in display order, and QTEST compares order as well as membership.
        // Markdown with a local copy, text and a line offers the source toggle first and
        // locateInEditor last.
        QTest::newRow("markdown with a line")
            << "markdown"
            << "/c/a.md" << true << "" << 3LL
            << QList<MenuItem>{MenuItem::toggleSource, MenuItem::copyText,      MenuItem::copyPath,
                               MenuItem::quoteFile,    MenuItem::share,         MenuItem::openWithDefault,
                               MenuItem::reveal,       MenuItem::locateInEditor};
        // A page has no source toggle, and with no line there is no editor item.
        QTest::newRow("page has no toggle")
            << "html"
            << "/c/a.HTML" << true << "" << -1LL
            << QList<MenuItem>{MenuItem::copyText, MenuItem::copyPath,        MenuItem::quoteFile,
                               MenuItem::share,    MenuItem::openWithDefault, MenuItem::reveal};
        // A folder has no text, so copyText drops out, and openWithDefault is absent as well.
        QTest::newRow("folder here") << "directory"
                                     << "/c/dir" << false << "" << -1LL
                                     << QList<MenuItem>{MenuItem::copyPath, MenuItem::quoteFile,
                                                        MenuItem::share, MenuItem::reveal};
        // An extension outside the document list gets no openWithDefault, while the path, quote,
        // share and reveal items stay.
        QTest::newRow("unlisted extension")
            << "file"
            << "/c/a.bin" << false << "" << -1LL
            << QList<MenuItem>{MenuItem::copyPath, MenuItem::quoteFile, MenuItem::share, MenuItem::reveal};
        // A non-empty pdfQuote adds quoteSelection right after quoteFile, and a.pdf is supported,
        // so openWithDefault appears.
        QTest::newRow("pdf selection")
            << "file"
            << "/c/a.pdf" << false << "p.1\nx" << -1LL
            << QList<MenuItem>{MenuItem::copyPath, MenuItem::quoteFile,       MenuItem::quoteSelection,
                               MenuItem::share,    MenuItem::openWithDefault, MenuItem::reveal};
        // Without a local path only the path copy and the file quote remain, even with a line:
        // share, reveal and locateInEditor all drop out.
        QTest::newRow("nothing local")
            << "text"
            << "" << false << "" << 4LL << QList<MenuItem>{MenuItem::copyPath, MenuItem::quoteFile};
    }
    void fileMenu()
    {
        QFETCH(QString, kind);
        QFETCH(QString, local);
        QFETCH(bool, text);
        QFETCH(QString, pdfQuote);
        QFETCH(qint64, line);
        previewrules::MenuState state;
        // The described path /w/x has no extension, so the extension cases in the rows come from
        // the local path. A negative line leaves state.line unset.
        state.info = described(QStringLiteral("/w/x"), kind);
        if (!local.isEmpty())
            state.local = local;
        state.hasText = text;
        state.pdfQuote = pdfQuote;
        if (line >= 0)
            state.line = line;
        QTEST(previewrules::menuItems(state), "items");
    }

    void menuWordingAndEditorLink()
    {
        // The flag selects one of two wordings for each item, and each is compared verbatim in the
        // environment's language.
        QCOMPARE(previewrules::menuLabel(MenuItem::openWithDefault, true), QStringLiteral("用默认应用打开"));
        QCOMPARE(previewrules::menuLabel(MenuItem::openWithDefault, false),
                 QStringLiteral("用默认应用打开副本"));
        QCOMPARE(previewrules::menuLabel(MenuItem::reveal, true), QStringLiteral("在文件管理器中显示"));
        QCOMPARE(previewrules::menuLabel(MenuItem::reveal, false),
                 QStringLiteral("在文件管理器中显示下载副本"));
        const auto link = previewrules::editorLink(QStringLiteral("/home/u/my app/a.ts"), 42);
        QVERIFY(link);
        QCOMPARE(link->scheme(), QStringLiteral("vscode"));
        QCOMPARE(link->host(), QStringLiteral("file"));
        QCOMPARE(link->path(), QStringLiteral("/home/u/my app/a.ts:42"));
        QCOMPARE(link->toString(QUrl::FullyEncoded), QStringLiteral("vscode://file/home/u/my%20app/a.ts:42"));
        // A relative path yields no link.
        QVERIFY(!previewrules::editorLink(QStringLiteral("relative.ts"), 1));
    }

    void savingACopyNeverLosesAFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("saved");
        // The previewed file under its own name, through a symbolic link, a
        // second hard link and a path with a detour; another existing file
        // (replaced whole); a new name; a folder that does not exist.
        QTest::newRow("itself") << QStringLiteral("shown.txt") << false;
        // saved is true only for targets that are neither an alias of the previewed file nor
        // inside a missing folder.
        QTest::newRow("symbolic link") << QStringLiteral("link.txt") << false;
        QTest::newRow("hard link") << QStringLiteral("hard.txt") << false;
        QTest::newRow("detour") << QStringLiteral("sub/../shown.txt") << false;
        QTest::newRow("other file") << QStringLiteral("other.txt") << true;
        QTest::newRow("new name") << QStringLiteral("copy.txt") << true;
        QTest::newRow("no such folder") << QStringLiteral("missing/copy.txt") << false;
    }
    void savingACopyNeverLosesAFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, saved);
        // Every row gets a fresh QTemporaryDir with shown.txt, other.txt, a sub folder and two
        // aliases of shown.txt.
        QTemporaryDir dir;
        // 19 bytes repeated 40000 times is 760,000 bytes, so a copy that truncated or overwrote
        // the source would show up in the byte comparison.
        const QByteArray shown = QByteArray("the previewed text\n").repeated(40000);
        // QVERIFY and QCOMPARE return from the lambda only, so a failed write is recorded while
        // the test body carries on.
        const auto writeFile = [&dir](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        };
        writeFile(QStringLiteral("shown.txt"), shown);
        writeFile(QStringLiteral("other.txt"), "older text");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        // QFile::link makes a symbolic link, while POSIX ::link makes a second hard link to the
        // same file and returns 0 on success.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("shown.txt")), dir.filePath(QStringLiteral("link.txt"))));
        QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("shown.txt"))).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("hard.txt"))).constData()),
                 0);
        // These file names are taken before saving so a refused save can be shown to leave no
        // temporary file behind.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);

        // saveCopy returns std::nullopt on success and a message on failure.
        const std::optional<QString> failure =
            previewrules::saveCopy(dir.filePath(QStringLiteral("shown.txt")), dir.filePath(target));
        // An unexpected success or failure fails here, and any failure must carry a non-empty
        // message.
        QCOMPARE(!failure.has_value(), saved);
        if (failure)
            QVERIFY(!failure->isEmpty());
        // The previewed file is whole whatever happened.
        QFile original(dir.filePath(QStringLiteral("shown.txt")));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), shown);
        // On success the target holds exactly the previewed bytes, so other.txt must have been
        // replaced whole.
        if (saved) {
            QFile copy(dir.filePath(target));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), shown);
        } else {
            // Nothing left behind beside the target either.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        }
    }
};

} // namespace testpreviewrules

// Runs the slots under a QCoreApplication, with no widgets, which fits rules decided without a
// GUI.
QTEST_GUILESS_MAIN(testpreviewrules::TestPreviewRules)
#include "TestPreviewRules.moc"
