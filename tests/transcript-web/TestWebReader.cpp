/*
 * Tests the web-based Markdown reader: the bounded height cache and the first height a reply
 * starts at, the demo view's quote bar and its export through a save chooser that may answer late,
 * and how MarkdownSurface handles page messages and renders inside a Qt WebEngine page. The
 * Chinese test environment made in initTestCase lasts the whole run. Each test builds its own
 * widgets, and the cache tests open a MarkdownHeightCache::Scope so counts start from an empty
 * cache. Two coroutines stand in for the save chooser: one returns a path without suspending, the
 * other waits on HeldSaveChooser's signal until the test calls answer.
 */
#include "TestEnvironment.h"

#include "transcript/web/MarkdownHeightCache.h"
#include "transcript/web/MarkdownSurface.h"
#include "transcript/web/ReaderDemoView.h"
#include "transcript/web/ReplyProse.h"
#include "ui-kit/Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <qcoro/qcorosignal.h>

namespace testwebreader {

// A save chooser that stays open until the test answers it.
class HeldSaveChooser final : public QObject
{
    Q_OBJECT
public:
    // Emitting resumes each answeredLater coroutine suspended on this signal. Tests then wait on
    // delivered rather than on the emit, because the export finishes only after that resumption.
    void answer(const QString &path) { emit answered(path); }
    // How many answers reached the export that waited for them; the export
    // goes on from there at once.
    int delivered = 0;
signals:
    void answered(const QString &path);
};

namespace {
// Screenshot folder next to the build tree, created on demand; mkpath also succeeds when the
// folder already exists.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/transcript");
    QDir().mkpath(path);
    return path;
}

// Palette handed to MarkdownSurface::update: six named look colours resolved for light or dark and
// written as CSS strings by replyprose::cssColor, so white becomes rgb(255,255,255).
QMap<QString, QString> colors(bool dark)
{
    const Ink &ink = Look::shared().ink();
    return {{QStringLiteral("text"), replyprose::cssColor(ink.text.resolve(dark))},
            {QStringLiteral("muted"), replyprose::cssColor(ink.muted.resolve(dark))},
            {QStringLiteral("paper"), replyprose::cssColor(ink.paper.resolve(dark))},
            {QStringLiteral("line"), replyprose::cssColor(ink.line.resolve(dark))},
            {QStringLiteral("surface"), replyprose::cssColor(ink.surface.resolve(dark))},
            {QStringLiteral("accent"), replyprose::cssColor(ink.accent.resolve(dark))}};
}

// Runs a script in the page and spins the event loop through qWaitFor until the callback stores
// the result or 30 s pass; on timeout it only warns and returns the still-invalid QVariant.
QVariant evaluate(MarkdownSurface &surface, const QString &script)
{
    QVariant result;
    bool done = false;
    surface.webView()->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qWarning("the page did not answer");
    return result;
}

// A chooser that has already decided: the coroutine completes without suspending, so the export
// writes its file before exportText returns.
QCoro::Task<QString> answeredAtOnce(QString path)
{
    co_return path;
}

// Suspends until answered fires, then counts the delivery before returning the path, so a test
// waiting on delivered knows the export has resumed with it.
QCoro::Task<QString> answeredLater(HeldSaveChooser *chooser)
{
    const QString path = co_await qCoro(chooser, &HeldSaveChooser::answered);
    ++chooser->delivered;
    co_return path;
}

// Whole file, or an empty array when it cannot be opened, so a missing file never matches expected
// non-empty contents.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shapes a message as the page sends it: a map with type and, only when value is valid, value;
// leaving value out exercises the missing-value path.
QVariantMap message(const QString &type, const QVariant &value = QVariant())
{
    QVariantMap body{{QStringLiteral("type"), type}};
    if (value.isValid())
        body.insert(QStringLiteral("value"), value);
    return body;
}
} // namespace

class TestWebReader final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;

private slots:
    // Chinese language, so translated texts such as the save-failure title below are compared in
    // Chinese.
    void initTestCase() { m_environment = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanupTestCase() { m_environment.reset(); }

    // Fills the cache with keys 0 to 511, rewrites key 0, then stores one more. Because the
    // rewrite keeps key 0 in the oldest place, the 513th store evicts 0 rather than 1, and the
    // count stays at 512.
    void heightCacheKeepsTheNewest512()
    {
        const MarkdownHeightCache::Scope heights;
        for (int i = 0; i < 512; ++i)
            MarkdownHeightCache::store(
                MarkdownHeightCache::key(QString::number(i), 15, ReadingTypeface::system), i);
        // A new height for a known key keeps its place in the order.
        MarkdownHeightCache::store(MarkdownHeightCache::key(QStringLiteral("0"), 15, ReadingTypeface::system),
                                   99);
        MarkdownHeightCache::store(
            MarkdownHeightCache::key(QStringLiteral("new"), 15, ReadingTypeface::system), 1);
        QCOMPARE(MarkdownHeightCache::count(), 512);
        QVERIFY(!MarkdownHeightCache::height(
            MarkdownHeightCache::key(QStringLiteral("0"), 15, ReadingTypeface::system)));
        QCOMPARE(*MarkdownHeightCache::height(
                     MarkdownHeightCache::key(QStringLiteral("1"), 15, ReadingTypeface::system)),
                 1.0);
        // The key keeps the size as an integer: 15.25 maps to 31.
        QCOMPARE(MarkdownHeightCache::key(QStringLiteral("x"), 15.25, ReadingTypeface::system).size, 31);
    }

    void replyStartsAtAnEstimate()
    {
        // Twenty lines at size 16 are estimated at fourteen lines' height, 16 × 1.55 × 14 = 347.2,
        // so the estimate stops growing with the line count. Empty text has its own floor: 28 at
        // size 16 and 31 at size 20, not 1.55 times the size.
        QCOMPARE(replyprose::estimatedHeight(QStringLiteral("l\n").repeated(19) + u'l', 16), 16 * 1.55 * 14);
        QCOMPARE(replyprose::estimatedHeight(QString(), 16), 28.0);
        QCOMPARE(replyprose::estimatedHeight(QString(), 20), 31.0);
        QCOMPARE(replyprose::cssColor(Qt::white), QStringLiteral("rgb(255,255,255)"));
    }

    void replyStartsFromTheCacheOrTheEstimate()
    {
        // The first reply lives in its own block so it is gone before the cached height is stored.
        const MarkdownHeightCache::Scope heights;
        const QString text = QStringLiteral("one\ntwo\nthree");
        {
            ReplyProse reply(text);
            QCOMPARE(reply.fontSize(), 16.0);
            // Three lines at the default size 16 start at 16 × 1.55 × 3 = 74.4, and the widget
            // takes the ceiling, 75 pixels.
            QCOMPARE(reply.shownHeight(), 16 * 1.55 * 3);
            QCOMPARE(reply.surface()->height(), int(std::ceil(16 * 1.55 * 3)));
        }
        // A height cached under the same text, size and typeface replaces the estimate for any
        // later reply.
        MarkdownHeightCache::store(MarkdownHeightCache::key(text, 16, ReadingTypeface::system), 321);
        ReplyProse again(text);
        QCOMPARE(again.shownHeight(), 321.0);
    }

    void demoQuotesAndExports()
    {
        ReaderDemoView demo;
        QString suggested;
        const QString path = m_environment->tempPath() + QStringLiteral("/demo.csv");
        demo.setSaveLocation([&](const QString &name) {
            suggested = name;
            return answeredAtOnce(path);
        });
        demo.show();
        // The quote bar starts hidden, shows once a passage is quoted, and the remove button both
        // hides it and clears the quote.
        auto *bar = demo.findChild<QWidget *>(QStringLiteral("demoQuotedText"));
        QVERIFY(!bar->isVisible());
        demo.actions().quote(QStringLiteral("a passage"));
        QVERIFY(bar->isVisible());
        QTest::mouseClick(demo.findChild<QWidget *>(QStringLiteral("demoRemoveQuote")), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QVERIFY(demo.quote().isEmpty());
        // The chooser is offered table.csv as the name. Since answeredAtOnce never suspends, the
        // file is already written when the next line reads it.
        demo.actions().exportText(QStringLiteral("\"a\",\"b\""));
        QCOMPARE(suggested, QStringLiteral("table.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("\"a\",\"b\""));
        // The built-in sample is more than 800 bytes of UTF-8.
        QCOMPARE(ReaderDemoView::sample.toUtf8().size() > 800, true);
    }

    // The export's chooser answers later, the demo going on meanwhile: a
    // cancelled one writes nothing, a file that cannot be written is told in
    // a warning over the demo that nothing waits for, and a file chosen
    // after the demo closed is still written with the table it was asked
    // for, with nobody left to tell.
    void demoExportsWhenTheChooserAnswers()
    {
        HeldSaveChooser chooser;
        int asked = 0;
        // Held in a unique_ptr so the demo can be destroyed while an export still waits for its
        // chooser.
        auto demo = std::make_unique<ReaderDemoView>();
        demo->setSaveLocation([&](const QString &) {
            ++asked;
            return answeredLater(&chooser);
        });
        demo->show();

        // The chooser is asked at once, so asked is 1 right after, but exportText returns while
        // the coroutine stays suspended.
        demo->actions().exportText(QStringLiteral("cancelled"));
        QCOMPARE(asked, 1);
        // An empty path counts as a cancel: once the export has resumed, no message box is a child
        // of the demo.
        chooser.answer(QString());
        QTRY_COMPARE(chooser.delivered, 1);
        QVERIFY(demo->findChildren<QMessageBox *>().isEmpty());

        // Its folders do not exist, so writing there fails.
        const QString nowhere = m_environment->tempPath() + QStringLiteral("/missing/folder/demo.csv");
        demo->actions().exportText(QStringLiteral("\"a\""));
        chooser.answer(nowhere);
        QTRY_COMPARE(chooser.delivered, 2);
        // QPointer turns null when the box is deleted, which is how the test sees it go after Ok.
        QPointer<QMessageBox> box = demo->findChild<QMessageBox *>(QStringLiteral("demoSaveFailure"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("无法保存文件"));
        QVERIFY(!box->text().isEmpty());
        QVERIFY(!QFileInfo::exists(nowhere));
        box->button(QMessageBox::Ok)->click();
        // Pressing Ok deletes the warning, not just hides it.
        QTRY_VERIFY(!box);

        const QString path = m_environment->tempPath() + QStringLiteral("/late.csv");
        demo->actions().exportText(QStringLiteral("\"late\",\"table\""));
        QCOMPARE(asked, 3);
        // The demo is destroyed before the answer, yet the export still writes the exact table it
        // was given.
        demo.reset();
        chooser.answer(path);
        QTRY_COMPARE(chooser.delivered, 3);
        QCOMPARE(contents(path), QByteArray("\"late\",\"table\""));
        // A failure with the demo gone shows nothing anywhere.
        demo = std::make_unique<ReaderDemoView>();
        demo->setSaveLocation([&](const QString &) { return answeredLater(&chooser); });
        demo->actions().exportText(QStringLiteral("x"));
        demo.reset();
        chooser.answer(nowhere);
        QTRY_COMPARE(chooser.delivered, 4);
        // No message box may be visible among the top-level widgets, since a failure whose demo is
        // gone has no window to appear over.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMessageBox *>(top) || !top->isVisible());
    }

    void messagesAreCheckedBeforeTheyAct()
    {
        QStringList quoted;
        QList<bool> selections;
        int layouts = 0;
        ReaderActions actions;
        actions.quote = [&](const QString &text) { quoted.append(text); };
        actions.selection = [&](bool on) { selections.append(on); };
        actions.layout = [&] { ++layouts; };
        MarkdownSurface surface(actions);
        // Gives the surface text so the valid height received later is cached under text, size 16
        // and the system typeface.
        surface.update(QStringLiteral("text"), 16, false, colors(false), ReadingTypeface::system);
        // Hidden surfaces never act.
        surface.receive(message(QStringLiteral("quote"), QStringLiteral("hidden")));
        QVERIFY(quoted.isEmpty());
        surface.show();
        // An empty quote, a selection with no value, a value that is not a map and a quote that is
        // a number act on nothing except that the bare selection arrives as false. Only passage is
        // quoted, and the selections are false then true.
        surface.receive(message(QStringLiteral("quote"), QString()));
        surface.receive(message(QStringLiteral("quote"), QStringLiteral("passage")));
        surface.receive(message(QStringLiteral("selection")));
        surface.receive(message(QStringLiteral("selection"), true));
        surface.receive(QVariant(QStringLiteral("not an object")));
        surface.receive(message(QStringLiteral("quote"), 5));
        QCOMPARE(quoted, QStringList{"passage"});
        QCOMPARE(selections, (QList<bool>{false, true}));

        surface.setContentHeight(100);
        // Zero, negative, infinite, 2000000, fractional 100.8 and non-numeric heights are all
        // refused: the height stays 100 and layout never runs.
        for (const QVariant &bad : {QVariant(0), QVariant(-5), QVariant(qInf()), QVariant(2000000),
                                    QVariant(100.8), QVariant(QStringLiteral("tall"))})
            surface.receive(message(QStringLiteral("height"), bad));
        // Lets any deferred handling run before asserting that nothing changed.
        QCoreApplication::processEvents();
        QCOMPARE(surface.contentHeight(), 100.0);
        QCOMPARE(layouts, 0);
        // A valid height is applied later, hence QTRY. It triggers exactly one layout and is
        // stored in the height cache.
        surface.receive(message(QStringLiteral("height"), 240));
        QTRY_COMPARE(surface.contentHeight(), 240.0);
        QCOMPARE(layouts, 1);
        QCOMPARE(*MarkdownHeightCache::height(
                     MarkdownHeightCache::key(QStringLiteral("text"), 16, ReadingTypeface::system)),
                 240.0);
    }

    void rendersThePageAndFollowsItsMessages_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void rendersThePageAndFollowsItsMessages()
    {
        QFETCH(bool, dark);
        QStringList opened;
        ReaderActions actions;
        actions.open = [&](const QString &link) { opened.append(link); };
        MarkdownSurface surface(actions);
        surface.resize(640, 200);
        surface.show();
        QSignalSpy ready(&surface, &MarkdownSurface::readyChanged);
        // Waits up to a minute for the page to load and report ready before any text is sent.
        QVERIFY(ready.wait(60000));
        // Process-wide count taken before the text is shown, so an unchanged count afterwards
        // proves this text caused no request to be blocked.
        const int blockedBefore = MarkdownSurface::blockedRequests();
        // Mixes a heading, a link, raw HTML with an onerror handler and an inline script, a remote
        // image, a table, a code block and a task list.
        const QString text = QStringLiteral(
            "## 读者页面 Reader\n\nSome **bold** text and [a link](https://example.org/page).\n\n"
            "<img src=\"https://example.org/x.png\" "
            "onerror=\"document.title='ran'\"><script>document.title='ran'</script>\n\n"
            "![remote](https://example.org/remote.png)\n\n"
            "| a | b |\n|---|---|\n| 1 | 2 |\n\n```sh\necho hi\n```\n\n- [x] done\n- [ ] open");
        surface.update(text, 16, dark, colors(dark), ReadingTypeface::system);
        QCOMPARE(surface.renders(), 1); // the first render after ready is not delayed
        QTRY_VERIFY_WITH_TIMEOUT(surface.contentHeight() > 100, 30000);
        // Identical text, size, colours and typeface cause no second render.
        surface.update(text, 16, dark, colors(dark), ReadingTypeface::system);
        QCOMPARE(surface.renders(), 1);

        // Raw HTML is text; nothing is fetched.
        QCOMPARE(
            evaluate(surface,
                     QStringLiteral("document.querySelectorAll('img,script:not([src]) ~ img,iframe').length"))
                .toInt(),
            0);
        QVERIFY(evaluate(surface, QStringLiteral("document.getElementById('content').innerText"))
                    .toString()
                    .contains(QStringLiteral("<img src=")));
        // Neither the onerror handler nor the inline script ran, or the title would read ran.
        QVERIFY(evaluate(surface, QStringLiteral("document.title")).toString() != u"ran");
        QCOMPARE(MarkdownSurface::blockedRequests(), blockedBefore);

        // A link click goes to open with its absolute address; the page stays.
        evaluate(surface, QStringLiteral("document.querySelector('#content a[href^=\"https\"]').click(); 1"));
        QTRY_COMPARE(opened, QStringList{"https://example.org/page"});
        QCOMPARE(surface.webView()->url(), QUrl(QStringLiteral("qrc:/ReaderAssets/index.html")));

        // Sized to the content height so the screenshot holds the whole text; the spy is made
        // before the updates so their render is not missed.
        surface.resize(640, int(surface.contentHeight()));
        QSignalSpy rendered(&surface, &MarkdownSurface::rendered);
        QVERIFY(surface.grab().save(renders() +
                                    QStringLiteral("/web-reader-%1.png").arg(dark ? "dark" : "light")));

        // Updates in quick succession render once more, with the last text.
        surface.update(text + QStringLiteral("\n\none"), 16, dark, colors(dark), ReadingTypeface::system);
        surface.update(text + QStringLiteral("\n\ntwo"), 16, dark, colors(dark), ReadingTypeface::system);
        surface.update(text + QStringLiteral("\n\nthree"), 16, dark, colors(dark), ReadingTypeface::system);
        QVERIFY(rendered.wait(5000));
        QCOMPARE(surface.renders(), 2);
        // innerText ends with three only once the last of the three quick updates has rendered.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(surface, QStringLiteral("document.getElementById('content').innerText"))
                .toString()
                .endsWith(QStringLiteral("three")),
            10000);
    }
};

} // namespace testwebreader

QTEST_MAIN(testwebreader::TestWebReader)
#include "TestWebReader.moc"
