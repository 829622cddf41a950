// A web link previewed as a page in the page view's module, opened as the
// application opens it, with the real web engine against a listener on this
// computer: the toolbar names the page's host and opens it in the browser, a
// web page shows no banner, and a link that offers a download ends with the
// download text instead of saving anything; a load the preview refuses
// leaves no spinner behind. The toolbar is rendered to PNG.
#include "Await.h"
#include "DemoConversation.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/Job.h"
#include "model/ReadingResource.h"
#include "preview/PreviewModules.h"
#include "preview/ResourcePreview.h"
#include "preview/core/ResourcePreviewModel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QClipboard>
#include <QMenu>
#include <QAction>
#include <QTest>

namespace testpagepreview {

namespace {
// Answers "/report.zip" as a download, "/leaves" with the page in `leaving`
// and anything else with a small page.
class PagePreviewTestServer final : public QObject
{
public:
    // Body for GET /leaves; a test sets it before opening that address, and it starts empty.
    QByteArray leaving;

    // Listens on the loopback address with a port the system picks; address reads that port back.
    PagePreviewTestServer()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection, since one newConnection signal can stand for
            // several.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Only the start of what has arrived is examined; the method and path decide
                    // the answer.
                    const QByteArray head = socket->readAll();
                    const bool download = head.startsWith("GET /report.zip");
                    // /report.zip gets two bytes as a zip, /leaves followed by a space gets
                    // leaving, and anything else gets a page titled Page; the space keeps a path
                    // such as /leavesX out of the second case.
                    const QByteArray body =
                        download ? QByteArray("PK")
                        : head.startsWith("GET /leaves ")
                            ? leaving
                            : QByteArray("<!doctype html><title>Page</title><p>Hello</p>");
                    // The attachment disposition is what marks the zip as a download;
                    // Content-Length is the body's size, e.g. 2 for the zip.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " +
                                  (download ? QByteArray("application/zip\r\nContent-Disposition: attachment")
                                            : QByteArray("text/html")) +
                                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    // One answer per connection, matching the Connection: close header.
                    socket->disconnectFromHost();
                });
                // Each socket is freed once the other side is gone.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString address(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTcpServer m_server;
};

// Every value of a page view's "loading" as it changes.
class LoadingSeen final : public QObject
{
    Q_OBJECT
public:
    // The page is known only as a QObject, so its stateChanged signal is connected by name and
    // resolved at run time.
    explicit LoadingSeen(QObject *page) : m_page(page)
    {
        connect(page, SIGNAL(stateChanged()), this, SLOT(changed()));
    }
    // Each value of loading, in the order the signal came.
    QList<bool> values;
    // A load started after one had ended.
    bool startedAgain() const
    {
        // For example true, false, true: the first false is at 1 and a true follows at 2, so a
        // load started again; true, true, false has no later true and gives false.
        const qsizetype ended = values.indexOf(false);
        return ended >= 0 && values.indexOf(true, ended) > ended;
    }

private slots:
    // Reads the property on every stateChanged, so a repeated value is recorded again.
    void changed() { values.append(m_page->property("loading").toBool()); }

private:
    QObject *m_page;
};
} // namespace

class TestPagePreview final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    // Chinese texts, so the expected labels, accessible names and messages below are in Chinese.
    TestEnvironment m_env{Language::chinese};
    SharedLook m_look;
    PagePreviewTestServer m_server;
    // Every address the preview asks the desktop to open, in order.
    QList<QUrl> m_opened;
    QList<QUrl> m_links;
    // Holds the conversation's folder and the host pages a test writes there.
    QTemporaryDir m_work;
    // Made in initTestCase, once the page view is known to be present.
    std::unique_ptr<StandInHost> m_host;
    Conversation m_conversation;

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Makes any missing parent folders first, so paths such as site/js/app.js can be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

public:
    // The engine draws with contexts shared with the application's, as in
    // main(): asked for before the application object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

    // Previews a web address with no host and no conversation, reading against the temporary
    // folder.
    std::unique_ptr<ResourcePreview> open(const QString &address)
    {
        PreviewDesktop desktop;
        // Records the address and reports success, so no browser starts.
        desktop.open = [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        };
        desktop.reveal = [](const QString &) { return true; };
        // Answers as if no place were chosen, so nothing gets saved.
        desktop.savePath = [](QWidget *, QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        auto preview = std::make_unique<ResourcePreview>(
            ReadingResource(address, QDir::tempPath()), SavedHost(), nullptr, Conversation(), [](const QString &) {},
            previewmodules::pageSurface(), desktop);
        // The unique_ptr owns the window, so closing it must not delete it as well.
        preview->setAttribute(Qt::WA_DeleteOnClose, false);
        // A fixed size keeps the saved renders comparable.
        preview->resize(900, 640);
        preview->show();
        return preview;
    }

    // A page the host produced, in the conversation's folder, in a preview as
    // the window opens it.
    std::unique_ptr<ResourcePreview> openHostPage(const QString &relative)
    {
        SavedHost host;
        host.pairing = m_host->pairing();
        host.alias = QStringLiteral("Studio");
        PreviewDesktop desktop;
        desktop.open = [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        };
        desktop.reveal = [](const QString &) { return true; };
        desktop.savePath = [](QWidget *, QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        auto preview = std::make_unique<ResourcePreview>(
            ReadingResource(relative, m_work.path()), host, nullptr, m_conversation, [](const QString &) {},
            previewmodules::pageSurface(), desktop);
        preview->setAttribute(Qt::WA_DeleteOnClose, false);
        preview->resize(900, 640);
        preview->show();
        return preview;
    }

private slots:
    void initTestCase()
    {
        // A build without the page view skips the whole case; one with it must load the plugin,
        // and shows its error text if it does not.
        if (previewmodules::pageCandidates().isEmpty())
            QSKIP("the page view is not part of this build");
        QVERIFY2(previewmodules::pages().plugin, qPrintable(previewmodules::pages().error));
        m_host = std::make_unique<StandInHost>();
        demoConversationIn(*m_host, m_work.path(), m_conversation);
        QVERIFY(!m_conversation.id.isEmpty());
    }

    void aHostPageRendersOfflineWithItsOwnFiles()
    {
        // A page with its own stylesheet, script and image, one image that does not exist, a link
        // into a dot-folder, and a fetch to the local server.
        writeFile(m_work.filePath(QStringLiteral("site/index.html")),
                  "<!doctype html><html><head><title>loading</title><link rel=stylesheet href=style.css>"
                  "<script src=\"js/app.js\"></script></head><body><h1>Report</h1>"
                  "<img id=logo src=\"img/logo.png\"><img src=\"img/gone.png\">"
                  "<a id=next href=\"notes/next.html\">next</a><a id=hidden href=\".env/x.html\">x</a>"
                  "<script>fetch(\"" +
                      m_server.address(QStringLiteral("/fetch")).toUtf8() +
                      "\").catch(() => {})</script></body></html>");
        writeFile(m_work.filePath(QStringLiteral("site/style.css")), "h1 { color: rgb(1, 2, 3); }\n");
        // Once everything has loaded, the title reports the heading's computed colour and the
        // logo's width, so only a page whose stylesheet, script and image all loaded shows the
        // expected title.
        writeFile(m_work.filePath(QStringLiteral("site/js/app.js")),
                  "window.addEventListener('load', () => {\n"
                  "  const style = getComputedStyle(document.querySelector('h1')).color;\n"
                  "  const logo = document.getElementById('logo').naturalWidth;\n"
                  "  document.title = 'style=' + style + ' logo=' + logo;\n"
                  "});\n");
        // 24 pixels wide, the width the title must report.
        QImage logo(24, 16, QImage::Format_RGB32);
        logo.fill(Qt::darkCyan);
        QDir().mkpath(m_work.filePath(QStringLiteral("site/img")));
        QVERIFY(logo.save(m_work.filePath(QStringLiteral("site/img/logo.png"))));
        SavedHost host;
        host.pairing = m_host->pairing();
        host.alias = QStringLiteral("Studio");
        PreviewDesktop desktop;
        desktop.open = [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        };
        desktop.reveal = [](const QString &) { return true; };
        desktop.savePath = [](QWidget *, QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        auto preview = std::make_unique<ResourcePreview>(
            ReadingResource(QStringLiteral("site/index.html"), m_work.path()), host, nullptr, m_conversation,
            [](const QString &) {}, previewmodules::pageSurface(), desktop);
        preview->setAttribute(Qt::WA_DeleteOnClose, false);
        preview->resize(900, 640);
        preview->show();
        // The model finishes loading before the page widget is looked for.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QWidget *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"))) != nullptr, 30000);
        // A host page has no toolbar; the web page test expects one.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("pageToolbar")));
        QWidget *engine = page->findChild<QWidget *>(QStringLiteral("pageView"));
        const QString rendered = QStringLiteral("style=rgb(1, 2, 3) logo=24");
        // On timeout the message joins the title, failure text and address with | to show what the
        // engine reached instead.
        QTRY_VERIFY2_WITH_TIMEOUT(engine->property("title").toString() == rendered,
                                  qPrintable(engine->property("title").toString() + u'|' +
                                             page->property("failure").toString() + u'|' +
                                             engine->property("url").toString()),
                                  60000);
        // The missing image is named; the fetch was refused and named.
        QTRY_COMPARE_WITH_TIMEOUT(page->property("missingAsset").toString(), QStringLiteral("gone.png"),
                                  30000);
        // The fetch to the local server was not let through, and the refused host is reported by
        // name.
        QTRY_COMPARE_WITH_TIMEOUT(page->property("blockedHost").toString(), QStringLiteral("127.0.0.1"),
                                  30000);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("pageMissingBanner"))->isVisible());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("pageBlockedBanner"))->isVisible());
        // Renders go to a folder beside the build folder, made on first use.
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/preview");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            m_look.theme.setDark(dark);
            // Lets the theme change take effect before the window is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(preview->grab().save(QDir(folder).filePath(
                dark ? QStringLiteral("page-banners-dark.png") : QStringLiteral("page-banners-light.png"))));
        }
        // Back to light for the tests that follow.
        m_look.theme.setDark(false);
    }

    void aWebPageHasItsToolbar()
    {
        auto preview = open(m_server.address(QStringLiteral("/page")));
        auto *page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"));
        QVERIFY(page);
        // No openWebPageInBrowser control sits on the preview itself; the page's toolbar carries
        // its own.
        QVERIFY(!preview->findChild<QWidget *>(QStringLiteral("openWebPageInBrowser")));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("pageToolbar")));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("pageBlockedBanner")));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("pageMissingBanner")));
        QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QWidget *>(QStringLiteral("pageView"))->property("title"),
                                  QVariant(QStringLiteral("Page")), 60000);
        // Waits for loading to settle as well as for the title before the toolbar's state is read.
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool(), 30000);
        // Only the host is shown, without port or path.
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("pageAddress"))->text(),
                 QStringLiteral("127.0.0.1"));
        auto *back = page->findChild<QAbstractButton *>(QStringLiteral("pageBack"));
        // Nothing precedes the first page in the history, so there is nowhere to go back to.
        QVERIFY(!back->isEnabled());
        QCOMPARE(back->accessibleName(), QStringLiteral("返回"));
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/preview");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            m_look.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(preview->grab().save(QDir(folder).filePath(
                dark ? QStringLiteral("page-toolbar-dark.png") : QStringLiteral("page-toolbar-light.png"))));
        }
        m_look.theme.setDark(false);
        m_opened.clear();
        // The button goes through desktop.open, so the address lands in m_opened.
        page->findChild<QAbstractButton *>(QStringLiteral("pageOpenInBrowser"))->click();
        QCOMPARE(m_opened, QList<QUrl>{QUrl(m_server.address(QStringLiteral("/page")))});

        // The address is copied from the toolbar, and the view's menu opens
        // the page in the browser or copies its address.
        auto *copy = page->findChild<QAbstractButton *>(QStringLiteral("pageCopyAddress"));
        QVERIFY(copy && copy->isVisible());
        QCOMPARE(copy->accessibleName(), QStringLiteral("复制地址"));
        // Cleared first, so the text found afterwards can only come from the button.
        QApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(), m_server.address(QStringLiteral("/page")));
        QWidget *engine = page->findChild<QWidget *>(QStringLiteral("pageView"));
        for (const QString &item :
             {QStringLiteral("pageMenuOpenInBrowser"), QStringLiteral("pageMenuCopyAddress")}) {
            m_opened.clear();
            QApplication::clipboard()->clear();
            // Emits the view's context-menu signal by name, as a right click at 20, 20 would.
            QVERIFY(QMetaObject::invokeMethod(engine, "customContextMenuRequested",
                                              Q_ARG(QPoint, QPoint(20, 20))));
            QMenu *menu = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((menu = page->findChild<QMenu *>(QStringLiteral("pageContextMenu"))),
                                     30000);
            // The menu's first entry opens the page in the browser.
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("在浏览器中打开"));
            QAction *action = menu->findChild<QAction *>(item);
            QVERIFY(action);
            action->trigger();
            // The menu must be gone before the next round, or the next lookup would find the old
            // one.
            menu->close();
            QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<QMenu *>(QStringLiteral("pageContextMenu")), 30000);
            if (item == u"pageMenuOpenInBrowser")
                QCOMPARE(m_opened, QList<QUrl>{QUrl(m_server.address(QStringLiteral("/page")))});
            else
                QCOMPARE(QApplication::clipboard()->text(), m_server.address(QStringLiteral("/page")));
        }
    }

    void aDownloadLinkSaysSoAndSavesNothing()
    {
        const QString address = m_server.address(QStringLiteral("/report.zip"));
        auto preview = open(address);
        auto *page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"));
        QVERIFY(page);
        // The load ends with this failure text; savePath would decline to save in any case.
        QTRY_COMPARE_WITH_TIMEOUT(page->property("failure").toString(),
                                  QStringLiteral("此链接提供下载，请在浏览器中打开。"), 60000);
        // The location stays the link itself.
        QCOMPARE(page->property("location").toUrl(), QUrl(address));
        QVERIFY(!page->property("loading").toBool());
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("pageFailure"))->isVisible());
    }

    void aRefusedNavigationStopsTheSpinner_data()
    {
        // hostPage picks a file in the work folder or a page from the server; target is the script
        // expression the page navigates to; asked is the address the preview should ask about and
        // nested the file it should open in a preview of its own, each empty when not expected.
        QTest::addColumn<bool>("hostPage");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("nested");
        const QString away = m_server.address(QStringLiteral("/away"));
        // A web address reached from a host page is refused and asked about.
        QTest::newRow("a host page heads for a web address")
            << true << u'"' + away + u'"' << away << QString();
        // A sibling file is refused here and opened in a nested preview as site/other.html.
        QTest::newRow("a host page heads for another of its files")
            << true << QStringLiteral("\"other.html\"") << QString() << QStringLiteral("site/other.html");
        // A blob address is neither a web address nor a host file, so nothing is asked or nested.
        QTest::newRow("a web page heads for an address a preview does not show")
            << false
            << QStringLiteral("URL.createObjectURL(new Blob([\"<p>x</p>\"], { type: \"text/html\" }))")
            << QString() << QString();
    }

    // The page loads, then its script heads elsewhere: the engine starts the
    // load, the preview refuses it (and asks, or opens the other file in a
    // preview of its own), and the spinner goes with the refused load.
    void aRefusedNavigationStopsTheSpinner()
    {
        QFETCH(bool, hostPage);
        QFETCH(QString, target);
        QFETCH(QString, asked);
        QFETCH(QString, nested);
        // After load, a zero timeout runs the navigation only once the page's own load has ended;
        // the title leaving shows the script got that far.
        const QByteArray html =
            "<!doctype html><html><head><title>ready</title></head><body><p>Page</p><script>"
            "addEventListener('load', () => setTimeout(() => { document.title = 'leaving';"
            " location.href = " +
            target.toUtf8() + " }, 0))</script></body></html>";
        std::unique_ptr<ResourcePreview> preview;
        if (hostPage) {
            writeFile(m_work.filePath(QStringLiteral("site/leaves.html")), html);
            writeFile(m_work.filePath(QStringLiteral("site/other.html")), "<!doctype html><p>Other</p>");
            preview = openHostPage(QStringLiteral("site/leaves.html"));
            QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        } else {
            // The server hands out this page for /leaves.
            m_server.leaving = html;
            preview = open(m_server.address(QStringLiteral("/leaves")));
        }
        QWidget *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"))) != nullptr, 30000);
        // Watches loading from here on, so the recorded values begin once the page widget exists.
        LoadingSeen seen(page);
        QWidget *engine = page->findChild<QWidget *>(QStringLiteral("pageView"));
        QTRY_COMPARE_WITH_TIMEOUT(engine->property("title").toString(), QStringLiteral("leaving"), 60000);
        // The page's own load ended, the refused one started, and ended.
        QTRY_VERIFY_WITH_TIMEOUT(seen.startedAgain(), 30000);
        // After the refused load began, loading must settle back to false.
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool(), 30000);
        // No spinner is left visible.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("pageProgress"))->isVisible());
        // A refused navigation is not reported as a failure.
        QCOMPARE(page->property("failure").toString(), QString());
        if (!asked.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(page->property("askingToOpen").toUrl(), QUrl(asked), 30000);
        if (!nested.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(preview->nested(), 30000);
            // The nested preview's target is the file's absolute path in the work folder.
            QCOMPARE(preview->nested()->model().target().path,
                     QFileInfo(m_work.filePath(nested)).absoluteFilePath());
        }
        // The page stays as it was, still shown.
        QCOMPARE(engine->property("title").toString(), QStringLiteral("leaving"));
        QVERIFY(!page->property("loading").toBool());
    }
};

} // namespace testpagepreview

// Makes the application object; initMain runs before it does.
QTEST_MAIN(testpagepreview::TestPagePreview)
#include "TestPagePreview.moc"
