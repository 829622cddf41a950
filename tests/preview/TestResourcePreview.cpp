#include "Await.h"
#include "DemoConversation.h"
#include "SharedHaptics.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/Job.h"
#include "PdfFixtures.h"
#include "preview/PreviewModules.h"
#include "preview/ResourcePreview.h"
#include "preview/SourceView.h"
#include "preview/SystemFilePreview.h"
#include "preview/core/ResourcePreviewModel.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/BuiltOnSight.h"
#include "ui-kit/ErrorLine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorosignal.h>

namespace testresourcepreview {

namespace {
// Makes the parent folders first, so nested paths such as src/app.ts can be written into the empty
// work folder. A failed check returns from this helper only, but QTest has already recorded the
// failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // write() returns the number of bytes written, so comparing it with the size catches a short
    // write as well as an error.
    QCOMPARE(file.write(bytes), bytes.size());
}

// Two pages, each with one line of text.
void writePdf(const QString &path)
{
    // At a resolution of 72 one device unit is one point, so the text positions below are page
    // points. pdfSelectionIsQuoted relies on this when it scales points to widget pixels.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(18);
    painter.setFont(font);
    painter.drawText(QPointF(40, 80), QStringLiteral("Quarterly report"));
    // The page break comes between the two drawText calls, so the revenue line is the only text on
    // page 2.
    writer.newPage();
    painter.drawText(QPointF(40, 80), QStringLiteral("Total revenue 42"));
    painter.end();
}

// Matches by objectName and returns nullptr when no item has that name. Tests use the null result
// to assert that an item is absent.
QAction *menuAction(ResourcePreview &preview, const QString &name)
{
    for (QAction *action : preview.fileMenu()->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// Skips separators, so a comparison depends only on the named items and their order.
QStringList menuNames(ResourcePreview &preview)
{
    QStringList names;
    for (QAction *action : preview.fileMenu()->actions())
        if (!action->isSeparator())
            names << action->objectName();
    return names;
}

// A save chooser that answers at once.
QCoro::Task<std::optional<QString>> answeredSavePath(std::optional<QString> path)
{
    // A nullopt path stands for a cancelled chooser, which is what a reset m_savePath gives.
    co_return path;
}

// A save chooser left open until the test answers it.
class HeldSaveChooser final : public QObject
{
    Q_OBJECT
public:
    // Suspends until the next answer signal. An empty path becomes nullopt, the same result as a
    // cancel.
    QCoro::Task<std::optional<QString>> ask()
    {
        const QString path = co_await qCoro(this, &HeldSaveChooser::answer);
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }

signals:
    // An empty path is a cancel.
    void answer(const QString &path);
};
} // namespace

// The preview sheet against the stand-in host: source lines at the named
// line, rendered Markdown, a page's two forms, a PDF selection quoted, an
// image, the file menu's items and failures; each look rendered to PNG.
class TestResourcePreview final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    // The environment runs in Chinese, so the expected menu texts, filters, errors and accessible
    // names below are the Chinese strings.
    TestEnvironment m_env{Language::chinese};
    SharedLook m_look;
    QTemporaryDir m_work;
    // Held by pointer so it is built in initTestCase and destroyed in cleanupTestCase, before the
    // other members go.
    std::unique_ptr<StandInHost> m_host;
    // Filled by demoConversationIn; every preview opened here is tied to this conversation.
    Conversation m_conversation;
    QStringList m_quotes;
    QList<QUrl> m_opened;
    QStringList m_revealed;
    std::optional<QString> m_savePath;
    HeldSaveChooser *m_heldChooser = nullptr; // answers instead of m_savePath while set
    QList<QStringList> m_saveAsked;           // the name and filter of each ask
    // The value the recording open hook returns. Set to false, it makes the preview's open request
    // fail, as imagesAndOtherFiles needs.
    bool m_opens = true;
    QString m_pdfModule; // where the PDF view is looked for, when not this build's

    // Each preview gets its own copies of these hooks, but they capture this and read member state
    // when called. Changing m_savePath after a preview is open therefore still changes the next
    // answer, as failedExportKeepsTheContent relies on.
    PreviewDesktop desktop()
    {
        PreviewDesktop recording;
        recording.open = [this](const QUrl &url) {
            m_opened.append(url);
            return m_opens;
        };
        recording.reveal = [this](const QString &path) {
            m_revealed.append(path);
            return true;
        };
        // Records the suggested name and filter before answering, so tests can check what was
        // asked even on a cancel. A held chooser takes precedence over m_savePath.
        recording.savePath = [this](QWidget *, QString name, QString filter) {
            m_saveAsked.append({name, filter});
            return m_heldChooser ? m_heldChooser->ask() : answeredSavePath(m_savePath);
        };
        // Without a module path the preview keeps its own way of finding the PDF view.
        if (!m_pdfModule.isEmpty())
            recording.pdfView = [path = m_pdfModule] { return previewmodules::openPdf({path}); };
        return recording;
    }

    std::unique_ptr<ResourcePreview> open(const QString &link)
    {
        SavedHost host;
        host.pairing = m_host->pairing();
        host.alias = QStringLiteral("Studio");
        auto preview = std::make_unique<ResourcePreview>(
            ReadingResource(link, m_work.path()), host, nullptr, m_conversation,
            [this](const QString &text) { m_quotes.append(text); }, PreviewPageSurface(), desktop());
        // The unique_ptr owns the widget. Delete-on-close would free it on close() or Escape and
        // leave the pointer dangling for a second delete.
        preview->setAttribute(Qt::WA_DeleteOnClose, false);
        preview->show();
        return preview;
    }

    // Only says the read has finished, not that it succeeded: a nested preview of a missing file
    // also counts as loaded, with an error.
    static bool loaded(ResourcePreview &preview) { return !preview.model().loading(); }

    // Writes name-light.png and name-dark.png into renders/preview next to the build folder.
    // Events are processed after each theme switch so the grab shows the new colours, and the
    // light theme is restored for the next test.
    void render(ResourcePreview &preview, const QString &name)
    {
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/preview");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            m_look.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(preview.grab().save(QDir(folder).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")))));
        }
        m_look.theme.setDark(false);
    }

private slots:
    // Builds every fixture once; the tests only read them, apart from the extra PDFs that two
    // tests write.
    void initTestCase()
    {
        m_host = std::make_unique<StandInHost>();
        demoConversationIn(*m_host, m_work.path(), m_conversation);
        QVERIFY(!m_conversation.id.isEmpty());

        QStringList source;
        for (int i = 1; i <= 120; ++i)
            source << QStringLiteral("const step%1 = compute(%1); // keeps the running total").arg(i);
        source[41] =
            QStringLiteral("export function total(items: Item[]): number { return items.reduce((s, i) => s + "
                           "i.price * i.count, 0) } // a long line that wraps inside its row");
        source[42] = QString();
        writeFile(m_work.filePath(QStringLiteral("src/app.ts")), source.join(u'\n').toUtf8());
        writeFile(m_work.filePath(QStringLiteral("docs/guide.md")),
                  "# Release guide\n\nShip the **build** after the checks pass.\n\n"
                  "| step | owner |\n|---|---|\n| build | ci |\n| sign | release |\n\n"
                  "See [the notes](notes/today.md) or write to [us](mailto:team@example.org).\n");
        QByteArray log;
        // 2500 sections, each with a code block. The file is long enough that building it whole
        // would give 2500 code cards, which the long-Markdown test expects the view to avoid.
        for (int i = 0; i < 2500; ++i)
            log += QStringLiteral(
                       "## Run %1\n\nThe build passed after **%1** retries; see `logs/run-%1.txt`.\n\n"
                       "```sh\nmake test RUN=%1\n```\n\n")
                       .arg(i)
                       .toUtf8();
        writeFile(m_work.filePath(QStringLiteral("docs/runs.md")), log);
        writeFile(m_work.filePath(QStringLiteral("site/index.html")),
                  "<html><body><h1>Report</h1><p>Offline page</p></body></html>\n");
        QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("out"))));
        writePdf(m_work.filePath(QStringLiteral("out/report.pdf")));
        // A 320×200 blue image with an orange rectangle, written as PNG so the preview shows it as
        // an image.
        QImage image(320, 200, QImage::Format_ARGB32);
        image.fill(QColor(0x3a, 0x7b, 0xd5));
        QPainter painter(&image);
        painter.fillRect(40, 40, 120, 80, QColor(0xf2, 0xb1, 0x34));
        painter.end();
        QVERIFY(image.save(m_work.filePath(QStringLiteral("out/chart.png"))));
        // 2048 bytes of 0x01, a file of no listed type, used to show the preview offers no open
        // item.
        writeFile(m_work.filePath(QStringLiteral("out/data.bin")), QByteArray(2048, '\x01'));
    }
    // Resets every recorded list and answer so no test sees another's calls. m_heldChooser must be
    // cleared because it may point at a chooser on a finished test's stack.
    void init()
    {
        m_quotes.clear();
        m_opened.clear();
        m_revealed.clear();
        m_savePath.reset();
        m_heldChooser = nullptr;
        m_saveAsked.clear();
        m_opens = true;
    }
    void cleanupTestCase() { m_host.reset(); }

    void sourceLinesAtTheNamedLine()
    {
        auto preview = open(QStringLiteral("src/app.ts:42"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        auto *source = preview->findChild<SourceView *>(QStringLiteral("sourceView"));
        QVERIFY(source);
        QCOMPARE(source->markedLine(), std::optional<qint64>(42));
        QCOMPARE(source->lineCount(), 120);
        QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("resourcePreviewTitle"))->text(),
                 QStringLiteral("app.ts"));
        QVERIFY(preview->findChild<QLabel *>(QStringLiteral("resourcePreviewPath"))
                    ->toolTip()
                    .startsWith(QStringLiteral("Studio \u00B7 /")));
        // The named line sits in view.
        const auto middle = [source] {
            return source->lineAt(source->viewport()->rect().center()).value_or(0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(middle() > 30 && middle() < 55, 30000);
        // A file that is no page has no page picker at all.
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("pagePreviewMode")));
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("openLocalPageInBrowser")));
        render(*preview, QStringLiteral("source-marked-line"));

        // Copy an empty line, then quote another: the quote links to the quoted line.
        QMenu *empty = source->lineMenu(43);
        empty->findChild<QAction *>(QStringLiteral("sourceCopyLine"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QString());
        delete empty;
        QMenu *menu = source->lineMenu(7);
        menu->findChild<QAction *>(QStringLiteral("sourceQuoteLine"))->trigger();
        delete menu;
        const QString path = preview->model().info()->path;
        // The quote links to the file's full path with :7 in angle brackets, then gives the line
        // prefixed L7:.
        QCOMPARE(
            m_quotes,
            QStringList{QStringLiteral("[app.ts:7](<") + path +
                        QStringLiteral(":7>)\n\nL7: const step7 = compute(7); // keeps the running total")});
        // Quoting a line hides the preview.
        QVERIFY(!preview->isVisible());

        // The menu of a file with a line locates it in the editor.
        auto again = open(QStringLiteral("src/app.ts:42"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*again), 30000);
        // A plain source file with a line has exactly these six items, in this order.
        QCOMPARE(menuNames(*again),
                 (QStringList{QStringLiteral("previewMenuCopyText"), QStringLiteral("previewMenuCopyPath"),
                              QStringLiteral("previewMenuQuoteFile"), QStringLiteral("previewMenuSaveCopy"),
                              QStringLiteral("previewMenuReveal"), QStringLiteral("previewMenuEditor")}));
        QCOMPARE(menuAction(*again, QStringLiteral("previewMenuReveal"))->text(),
                 QStringLiteral("在文件管理器中显示下载副本"));
        menuAction(*again, QStringLiteral("previewMenuEditor"))->trigger();
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().scheme(), QStringLiteral("vscode"));
        // The editor link uses the vscode scheme on the downloaded local copy, plus the named
        // line, e.g. /tmp/…/app.ts:42.
        QCOMPARE(m_opened.first().path(), *again->model().local() + QStringLiteral(":42"));
        menuAction(*again, QStringLiteral("previewMenuCopyPath"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), again->model().info()->path);
        menuAction(*again, QStringLiteral("previewMenuReveal"))->trigger();
        // Reveal shows the local downloaded copy, not the host's path that Copy path gives.
        QCOMPARE(m_revealed, QStringList{*again->model().local()});
    }

    void aLongMarkdownFileShowsItsFirstScreenAndWaitsWithTheRest()
    {
        auto preview = open(QStringLiteral("docs/runs.md"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        preview->resize(920, 600);
        preview->show();
        auto *prose = preview->findChild<TranscriptProse *>(QStringLiteral("previewProse"));
        QVERIFY(prose);
        // The placeholder stays until the parse finishes, so the checks below only run on built
        // content.
        QTRY_VERIFY_WITH_TIMEOUT(!prose->showsPlaceholder(), 30000);
        // Only the sections near sight are made; the scroll view still spans
        // the whole file, parsed off the interface thread.
        QVERIFY(!prose->findChildren<BuiltOnSight *>().isEmpty());
        // Fewer than 100 code cards out of 2500 sections shows that only the sections near the
        // viewport were built.
        QVERIFY(prose->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^codeCard-"))).size() <
                100);
        auto *scroll = preview->findChild<QScrollArea *>(QStringLiteral("previewMarkdown"));
        QVERIFY(scroll);
        // A scroll range over fifty viewport heights shows that unbuilt sections still take their
        // room.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 50 * scroll->viewport()->height());
        preview->hide();
    }

    void markdownRendersAndSwitchesToSource()
    {
        auto preview = open(QStringLiteral("docs/guide.md"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        QVERIFY(preview->findChild<QWidget *>(QStringLiteral("previewProse")));
        preview->resize(920, 600);
        render(*preview, QStringLiteral("markdown"));
        QAction *toggle = menuAction(*preview, QStringLiteral("previewMenuSource"));
        QVERIFY(toggle && toggle->isCheckable() && !toggle->isChecked());
        // Checking the toggle replaces the prose with a source view. The prose may be removed on a
        // later turn of the event loop, hence the wait.
        toggle->setChecked(true);
        QVERIFY(preview->findChild<SourceView *>(QStringLiteral("sourceView")));
        QTRY_VERIFY(!preview->findChild<QWidget *>(QStringLiteral("previewProse")));

        // A relative link opens a nested preview against the file's folder; a
        // mail link goes to the system.
        preview->actions().open(QStringLiteral("mailto:team@example.org"));
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("mailto:team@example.org"))});
        QVERIFY(!preview->nested());
        preview->actions().open(QStringLiteral("notes/today.md"));
        QVERIFY(preview->nested());
        // The relative link is joined to the folder of the previewed file's host path.
        QCOMPARE(preview->nested()->model().target().path,
                 QFileInfo(preview->model().info()->path).absolutePath() + QStringLiteral("/notes/today.md"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview->nested()), 30000);
        // notes/today.md does not exist, so the nested preview finishes with an error.
        QVERIFY(preview->nested()->model().error());
        preview->nested()->close();
    }

    void failedExportKeepsTheContent()
    {
        auto preview = open(QStringLiteral("docs/guide.md"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        // A cancel is no failure.
        await(preview->exportTable(QStringLiteral("step,owner\n")));
        QVERIFY(!preview->model().exportError());
        QCOMPARE(m_saveAsked,
                 (QList<QStringList>{{QStringLiteral("table.csv"), QStringLiteral("逗号分隔文本 (*.csv)")}}));
        // The chooser now picks a file in a folder that does not exist, so writing fails.
        m_savePath = m_work.filePath(QStringLiteral("no/such/folder/table.csv"));
        await(preview->exportTable(QStringLiteral("step,owner\n")));
        QVERIFY(preview->model().exportError());
        // A failed export shows its own error label while the rendered content stays and no
        // whole-preview error replaces it.
        QVERIFY(preview->findChild<QLabel *>(QStringLiteral("previewExportError"))->isVisible());
        QVERIFY(preview->findChild<QWidget *>(QStringLiteral("previewProse")));
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("previewError")));
        m_savePath = m_work.filePath(QStringLiteral("table.csv"));
        await(preview->exportTable(QStringLiteral("step,owner\n")));
        QVERIFY(!preview->model().exportError());
        // The third try writes the table's text unchanged into the chosen file.
        QFile saved(*m_savePath);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("step,owner\n"));
    }

    // The chooser answers after the preview has gone (its conversation
    // replaced meanwhile): a table, the call's own text, is still written;
    // the preview's downloaded copy went with it, so there is nothing to
    // copy; nothing of the preview is touched either way.
    void anAnswerAfterThePreviewWentTouchesNothingOfIt_data()
    {
        // table picks exportTable over saveCopy, target is the chosen path relative to the work
        // folder (empty means cancel), and written is whether the file should exist afterwards.
        QTest::addColumn<bool>("table");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("written");
        QTest::newRow("table") << true << QStringLiteral("after/table.csv") << true;
        QTest::newRow("table into a missing folder")
            << true << QStringLiteral("no/such/folder/late.csv") << false;
        QTest::newRow("copy") << false << QStringLiteral("after/guide.md") << false;
        QTest::newRow("cancelled copy") << false << QString() << false;
    }
    void anAnswerAfterThePreviewWentTouchesNothingOfIt()
    {
        QFETCH(bool, table);
        QFETCH(QString, target);
        QFETCH(bool, written);
        // Makes the after folder so only the missing-folder row fails to write.
        QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("after"))));
        const QString path = target.isEmpty() ? QString() : m_work.filePath(target);
        // Removes any file left by an earlier run, so the existence check below reflects this run
        // only.
        QFile::remove(path);
        // Lives on the stack for this row only; init() clears the pointer before the next test.
        HeldSaveChooser chooser;
        m_heldChooser = &chooser;
        auto preview = open(QStringLiteral("docs/guide.md"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        const QString local = *preview->model().local();
        // The call asks the chooser before it first suspends: exactly one ask is recorded by the
        // time it returns.
        QCoro::Task<> saving =
            table ? preview->exportTable(QStringLiteral("step,owner\n")) : preview->saveCopy(local);
        QCOMPARE(m_saveAsked.size(), 1);
        QCOMPARE(m_saveAsked.first().first(),
                 table ? QStringLiteral("table.csv") : QStringLiteral("guide.md"));
        // The preview is destroyed while the chooser is still open, and its downloaded copy is
        // deleted with it.
        preview.reset();
        QVERIFY(!QFileInfo::exists(local));
        // The answer arrives after the preview is gone, and awaiting the task lets it finish.
        emit chooser.answer(path);
        await(std::move(saving));
        // Only a table into an existing folder is written. A late copy has no source left, and a
        // cancel writes nothing.
        QCOMPARE(QFileInfo::exists(path), written);
        if (written) {
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), QByteArray("step,owner\n"));
        }
    }

    void pageHasItsTwoForms()
    {
        auto preview = open(QStringLiteral("site/index.html"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        auto *picker = preview->findChild<QWidget *>(QStringLiteral("pagePreviewMode"));
        auto *browser = preview->findChild<QAbstractButton *>(QStringLiteral("openLocalPageInBrowser"));
        QVERIFY(picker && browser);
        // Controls added to a shown header show on the next turn of the loop.
        QTRY_VERIFY(picker->isVisible() && browser->isVisible());
        QCOMPARE(picker->accessibleName(), QStringLiteral("页面预览"));
        // The browser button opens the downloaded local copy as a file URL.
        browser->click();
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(*preview->model().local())});
        // Switching the picker to source sets the model's raw flag and shows the source view.
        preview->findChild<QToolButton *>(QStringLiteral("pagePreviewModeSource"))->click();
        QVERIFY(preview->model().raw());
        QVERIFY(preview->findChild<SourceView *>(QStringLiteral("sourceView")));
        // A page has no source toggle in its menu: its picker is in the header.
        QVERIFY(!menuAction(*preview, QStringLiteral("previewMenuSource")));
    }

    void pdfSelectionIsQuoted()
    {
        // Skipped when no PDF view module is found for this build.
        if (previewmodules::pdfCandidates().isEmpty())
            QSKIP("the PDF view is not part of this build");
        // The preview opens the PDF view's module as the application does.
        auto preview = open(QStringLiteral("out/report.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        auto *pdf = preview->findChild<QWidget *>(QStringLiteral("readingPdf"));
        // On failure the message is the PDF module's load error.
        QVERIFY2(pdf, qPrintable(previewmodules::pdf().error));
        QCOMPARE(pdf->accessibleName(), QStringLiteral("PDF"));
        // The fixture has exactly two pages, so page widgets 1 and 2 exist and 3 does not.
        QVERIFY(pdf->findChild<QWidget *>(QStringLiteral("pdfPage-1")));
        auto *second = pdf->findChild<QWidget *>(QStringLiteral("pdfPage-2"));
        QVERIFY(second);
        QVERIFY(!pdf->findChild<QWidget *>(QStringLiteral("pdfPage-3")));
        // The scale below needs the drawn width, which is zero until layout has run.
        QTRY_VERIFY_WITH_TIMEOUT(second->width() > 0, 30000);
        // No quote item appears before anything is selected.
        QVERIFY(!menuAction(*preview, QStringLiteral("previewMenuQuoteSelection")));
        // A drag from the first letter of the second page's line to its last
        // (in the page's points, scaled to the width the page is drawn at).
        const double pixels = second->width() / QPageSize(QPageSize::A5).size(QPageSize::Point).width();
        QTest::mousePress(second, Qt::LeftButton, {}, (QPointF(52, 83) * pixels).toPoint());
        QTest::mouseRelease(second, Qt::LeftButton, {}, (QPointF(196, 83) * pixels).toPoint());
        // The quote starts with the page label p.2 and a newline, then the selected text.
        QVERIFY(preview->model().pdfQuote().startsWith(QStringLiteral("p.2\n")));
        QVERIFY(preview->model().pdfQuote().contains(QStringLiteral("revenue")));
        render(*preview, QStringLiteral("pdf"));
        QAction *quote = menuAction(*preview, QStringLiteral("previewMenuQuoteSelection"));
        QVERIFY(quote);
        quote->trigger();
        QCOMPARE(m_quotes.size(), 1);
        QVERIFY(m_quotes.first().startsWith(QStringLiteral("[report.pdf](<")));
        // The quoted link for the file is followed by the same selection text the model holds.
        QVERIFY(m_quotes.first().endsWith(preview->model().pdfQuote()));
    }

    // A page of the previewed PDF that no renderer can draw says so in the
    // application's words, to the eye and to a screen reader.
    void aPdfPageThatCannotBeDrawnSaysSo()
    {
        if (previewmodules::pdfCandidates().isEmpty())
            QSKIP("the PDF view is not part of this build");
        // The fixture claims two pages but holds one, so one page cannot be drawn.
        writeFile(m_work.filePath(QStringLiteral("out/promises-two.pdf")), pdffixtures::pdfPromisingTwoPagesOfOne());
        auto preview = open(QStringLiteral("out/promises-two.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        auto *pdf = preview->findChild<QWidget *>(QStringLiteral("readingPdf"));
        QVERIFY2(pdf, qPrintable(previewmodules::pdf().error));
        auto *first = pdf->findChild<QWidget *>(QStringLiteral("pdfPage-1"));
        QVERIFY(first);
        // failedPages counts pages no renderer could draw; it reaches 1 once drawing has been
        // tried.
        QTRY_COMPARE_WITH_TIMEOUT(pdf->property("failedPages").toInt(), 1, 30000);
        // The failure is also the page's accessible description, so a screen reader announces it.
        QCOMPARE(first->accessibleDescription(), L("无法读取"));
    }

    void aLongPdfHoldsAFewPageImages()
    {
        if (previewmodules::pdfCandidates().isEmpty())
            QSKIP("the PDF view is not part of this build");
        {
            // The block ends the painter and writer before the preview opens the file, so the PDF
            // is finished on disk.
            QPdfWriter writer(m_work.filePath(QStringLiteral("out/long.pdf")));
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QPageSize::A5));
            QPainter painter(&writer);
            for (int page = 1; page <= 40; ++page) {
                if (page > 1)
                    writer.newPage();
                painter.drawText(QPointF(40, 80), QStringLiteral("Page %1").arg(page));
            }
        }
        auto preview = open(QStringLiteral("out/long.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        auto *pdf = preview->findChild<QScrollArea *>(QStringLiteral("readingPdf"));
        QVERIFY(pdf);
        // pageCount reports all 40 pages even though only a few are drawn at once.
        QCOMPARE(pdf->property("pageCount").toInt(), 40);
        // Read from the first page to the last: the pages on screen arrive
        // each time, and only a few images are ever held.
        QScrollBar *bar = pdf->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 30000);
        int most = 0;
        // Steps one page at a time and clamps to the maximum, then stops after visiting the
        // maximum. With a maximum of 1000 and a page step of 300 it visits 0, 300, 600, 900 and
        // 1000.
        for (int value = 0;; value = qMin(bar->maximum(), value + bar->pageStep())) {
            bar->setValue(value);
            // At each position at least one page image arrives before the count is sampled.
            QTRY_VERIFY_WITH_TIMEOUT(pdf->property("heldImages").toInt() > 0, 30000);
            QCoreApplication::processEvents();
            most = qMax(most, pdf->property("heldImages").toInt());
            if (value == bar->maximum())
                break;
        }
        // The most images held at any step stays at six or below. The actual peak is printed on
        // failure.
        QVERIFY2(most <= 6, qPrintable(QString::number(most)));
        // The last page is drawn: its image held, not a blank page.
        auto *last = pdf->findChild<QWidget *>(QStringLiteral("pdfPage-40"));
        QVERIFY(last);
        // Samples every second pixel of the last page and passes once any is darker than gray 100,
        // i.e. some text has been drawn.
        QTRY_VERIFY_WITH_TIMEOUT(
            [last] {
                const QImage shot = last->grab().toImage();
                for (int y = 0; y < shot.height(); y += 2)
                    for (int x = 0; x < shot.width(); x += 2)
                        if (qGray(shot.pixel(x, y)) < 100)
                            return true;
                return false;
            }(),
            30000);
    }

    void aPdfWithoutItsViewSaysSo()
    {
        // A build or an installation without the PDF view's module: the
        // preview says so and offers the file to another application.
        m_pdfModule = QStringLiteral("/nonexistent/virurevor-pdf-view.so");
        auto preview = open(QStringLiteral("out/report.pdf"));
        m_pdfModule.clear();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("readingPdf")));
        QVERIFY(preview->findChild<QWidget *>(QStringLiteral("previewPdfUnavailable")));
        auto *other = preview->findChild<QAbstractButton *>(QStringLiteral("previewPdfOpen"));
        QVERIFY(other);
        m_opened.clear();
        other->click();
        // The fallback button opens the downloaded copy in another application through the open
        // hook.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(*preview->model().local())});
    }

    void imagesAndOtherFiles()
    {
        auto image = open(QStringLiteral("out/chart.png"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*image), 30000);
        auto *shown = image->findChild<SystemFilePreview *>(QStringLiteral("systemFilePreview"));
        // A PNG is shown by the system file preview as an image.
        QVERIFY(shown && shown->showsImage());
        render(*image, QStringLiteral("image"));

        // A file of no listed type: no "open" item; a failing open shows its error.
        auto other = open(QStringLiteral("out/data.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*other), 30000);
        QVERIFY(!other->findChild<SystemFilePreview *>(QStringLiteral("systemFilePreview"))->showsImage());
        // A file of no listed type offers no open item.
        QVERIFY(!menuAction(*other, QStringLiteral("previewMenuOpen")));
        // From here on the open hook reports failure, so opening the image sets the model's error
        // in Chinese and shows the error line.
        m_opens = false;
        menuAction(*image, QStringLiteral("previewMenuOpen"))->trigger();
        QCOMPARE(image->model().error(),
                 std::optional<QString>(QStringLiteral("找不到可以打开此文件的应用")));
        QVERIFY(image->findChild<ErrorLine *>(QStringLiteral("previewErrorLine")));
        render(*image, QStringLiteral("error"));
        // Retry reads the file again.
        image->findChild<QAbstractButton *>(QStringLiteral("previewRetry"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*image) && !image->model().error(), 30000);
    }

    void webPageLinkSendsNothing()
    {
        // Counts file requests to the host so the test can show a web link adds none.
        const int before = m_host->requestCount(QStringLiteral("GET files"));
        auto preview = open(QStringLiteral("https://docs.example.org/guide#L3"));
        QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("resourcePreviewTitle"))->text(),
                 QStringLiteral("docs.example.org"));
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("resourcePreviewMenu"))->isVisible());
        // A web page link shows its host as the title, hides the menu and has no resource header.
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("resourcePreviewHeader")));
        // Without the web module the page opens in the browser on request.
        preview->findChild<QAbstractButton *>(QStringLiteral("openWebPageInBrowser"))->click();
        // The whole link, fragment included, goes to the system unchanged.
        QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("https://docs.example.org/guide#L3"))});
        QCOMPARE(m_host->requestCount(QStringLiteral("GET files")), before);
    }

    void escapeCloses()
    {
        auto preview = open(QStringLiteral("src/app.ts"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(*preview), 30000);
        QVERIFY(preview->findChild<QWidget *>(QStringLiteral("resourcePreviewDone"))->hasFocus() ||
                QApplication::focusWidget() != nullptr);
        // Escape hides the preview. Delete-on-close is off, so the widget stays valid for the
        // visibility check.
        QTest::keyClick(preview.get(), Qt::Key_Escape);
        QVERIFY(!preview->isVisible());
    }
};

} // namespace testresourcepreview

// Creates the application the widgets need and runs every private slot in declaration order, with
// init() before each.
QTEST_MAIN(testresourcepreview::TestResourcePreview)
#include "TestResourcePreview.moc"
