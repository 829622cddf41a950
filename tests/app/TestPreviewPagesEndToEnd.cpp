// A page produced on the host, previewed in the application as main builds
// it (Application) against the stand-in host, with the real web engine: the
// page renders offline with its own style sheet, image and script, which come
// from the host through the page scheme; its fetch, image, WebSocket and
// frame aimed at a listener on this computer never arrive, and the banner
// names the host they were aimed at; after "允许联网" they arrive. A web link
// opens as a page with its toolbar. Each look is rendered to PNG.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/MiddleView.h"
#include "conversation/ConversationView.h"
#include "host-client/HostClient.h"
#include "preview/PreviewModules.h"
#include "preview/ResourcePreview.h"
#include "preview/SourceView.h"
#include "preview/core/ResourcePreviewModel.h"
#include "text/Localization.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QToolButton>
#include <QPainter>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace testpreviewpagesendtoend {

namespace {
// A listener on this computer that records the path of every request that
// reaches it, and answers each with a small page.
class PreviewPagesListener final : public QObject
{
public:
    // Listens on the loopback address only, on a port the system picks because none is given; the
    // request handling is set up here, so any connection that arrives after construction is
    // recorded.
    PreviewPagesListener()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each accepted socket is handled inside its own readyRead, with the socket as the
                // context object, so the handler goes when the socket does.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    // The request line is cut at its first newline and split on spaces, so "GET
                    // /fetch HTTP/1.1" gives "/fetch" as the second word. A WebSocket upgrade
                    // ("GET /socket HTTP/1.1") is recorded the same way, since its first line has
                    // the same form.
                    const QList<QByteArray> words = head.left(head.indexOf('\n')).split(' ');
                    // A read with fewer than two words, such as an empty one, records no path but
                    // is still answered.
                    if (words.size() >= 2) {
                        paths.insert(QString::fromUtf8(words.at(1)));
                        requests.append(QString::fromUtf8(words.at(1)));
                    }
                    // Every request, whatever its kind, gets the same two-byte "ok" page, and the
                    // connection is then closed. The listener only counts arrivals; it does not
                    // answer each kind of request in its own way.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
                // Sockets from nextPendingConnection are children of the server, so without this
                // each closed connection would stay alive until the listener itself went.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Read after listen, so it is the port the system chose; the pages that are written embed it.
    quint16 port() const { return m_server.serverPort(); }
    // The set tells whether a path arrived at all, in any order. requests keeps repeats and order,
    // so a second "/load" there would show that the page was loaded again.
    QSet<QString> paths;
    QStringList requests; // every request, in order

private:
    // Destroyed with the listener, taking any sockets still open with it, since they are its
    // children.
    QTcpServer m_server;
};

// Parent folders are made first, so a path such as site/js/app.js can be written into a fresh
// temporary folder. The file is closed when it leaves scope, so the bytes are on disk before the
// page is opened.
void writePreviewPageFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Grabs the widget once light and once dark, as name-light.png and name-dark.png under the build
// folder's renders/preview. Events are processed after each theme change so the repaint lands
// before the grab. It ends on light, so later steps see the usual look.
void renderPreviewPage(QWidget &widget, SystemTheme &theme, const QString &name)
{
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/preview");
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        QCoreApplication::processEvents();
        QVERIFY(widget.grab().save(QDir(folder).filePath(
            name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")))));
    }
    theme.setDark(false);
    QCoreApplication::processEvents();
}

// Opens a host page of the conversation's folder in the window's preview and
// waits until the page view has it.
ResourcePreview *previewPageOpen(ConversationView *view, const QString &file, QWidget **page, QWidget **engine)
{
    // The path is made canonical, so the file must already exist, and it is percent-encoded with
    // '/' kept. A space becomes %20, while the separators stay readable after the razedufile:
    // scheme.
    view->actions().openResource(QStringLiteral("razedufile:") +
                                 QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(file).canonicalFilePath(), "/")));
    ResourcePreview *preview = nullptr;
    // Three waits in turn: a preview appears, its model stops loading, then the page view appears.
    // Any that passes 30 seconds gives nullptr, which the caller's QVERIFY turns into a failure.
    if (!QTest::qWaitFor([&] { return (preview = view->findChild<ResourcePreview *>()) != nullptr; }, 30000))
        return nullptr;
    if (!QTest::qWaitFor([&] { return !preview->model().loading(); }, 30000))
        return nullptr;
    if (!QTest::qWaitFor([&] { return (*page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"))) != nullptr; },
                         30000))
        return nullptr;
    *engine = (*page)->findChild<QWidget *>(QStringLiteral("pageView"));
    // A page found without its engine widget also counts as failure; *engine is then null.
    return *engine ? preview : nullptr;
}
} // namespace

// Each slot builds its own home, listener, folder and application world, so nothing carries from
// one test to the next.
class TestPreviewPagesEndToEnd : public QObject
{
    Q_OBJECT

public:
    // The engine draws with contexts shared with the application's, as in
    // main(): asked for before the application object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void aHostPageStaysOfflineUntilAllowed()
    {
        if (previewmodules::pageCandidates().isEmpty())
            QSKIP("the page view is not part of this build");
        TemporaryHome home;
        PreviewPagesListener listener;
        const QByteArray away = "http://127.0.0.1:" + QByteArray::number(listener.port());
        QTemporaryDir work;
        // Four things aim away from the page (an image, a frame, a fetch and a WebSocket), beside
        // three files of its own. The catch and the try keep a refused request from stopping the
        // script.
        writePreviewPageFile(
            work.filePath(QStringLiteral("site/index.html")),
            "<!doctype html><html><head><title>loading</title><link rel=stylesheet href=style.css>"
            "<script src=\"js/app.js\"></script></head><body><h1>Quarterly page</h1>"
            "<img id=logo src=\"img/logo.png\"><img src=\"" +
                away + "/image.png\"><iframe src=\"" + away + "/frame\"></iframe><script>fetch(\"" + away +
                "/fetch\").catch(() => {});"
                "try { new WebSocket(\"ws://127.0.0.1:" +
                QByteArray::number(listener.port()) + "/socket\") } catch (_) {}</script></body></html>");
        // An unlikely colour, so a computed rgb(1, 2, 3) proves that this sheet, and not a
        // default, was applied.
        writePreviewPageFile(work.filePath(QStringLiteral("site/style.css")),
                             "h1 { color: rgb(1, 2, 3); }\n");
        // After load the script folds the computed colour, the logo's width and its own running
        // into the title, so a single title shows all three assets arrived.
        writePreviewPageFile(work.filePath(QStringLiteral("site/js/app.js")),
                             "window.addEventListener('load', () => {\n"
                             "  const style = getComputedStyle(document.querySelector('h1')).color;\n"
                             "  const logo = document.getElementById('logo').naturalWidth;\n"
                             "  document.title = 'style=' + style + ' logo=' + logo + ' script=yes';\n"
                             "});\n");
        // Its width of 24 is the "logo=24" that the expected title checks.
        QImage logo(24, 16, QImage::Format_RGB32);
        logo.fill(Qt::darkCyan);
        QDir().mkpath(work.filePath(QStringLiteral("site/img")));
        QVERIFY(logo.save(work.filePath(QStringLiteral("site/img/logo.png"))));
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        // The pairing does not read local files, so the page's own assets must come from the host
        // through the page scheme rather than from disk.
        QVERIFY(!HostClient(world.host.pairing()).usesLocalFiles());

        const QString file = QFileInfo(work.filePath(QStringLiteral("site/index.html"))).canonicalFilePath();
        view->actions().openResource(QStringLiteral("razedufile:") +
                                     QString::fromUtf8(QUrl::toPercentEncoding(file, "/")));
        ResourcePreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        // Loading must be over before error() is read; otherwise an empty error could just mean it
        // was not done yet.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QCOMPARE(preview->model().error(), std::nullopt);
        QWidget *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"))) != nullptr, 30000);
        QWidget *engine = page->findChild<QWidget *>(QStringLiteral("pageView"));
        QVERIFY(engine);
        // A host page has no toolbar.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("pageToolbar")));
        // The entry is the file rewritten under the page scheme, relative to the site folder, so
        // index.html sits at "/index.html".
        QCOMPARE(page->property("entry").toUrl().scheme(), QStringLiteral("razedu-preview"));
        QCOMPARE(page->property("entry").toUrl().path(), QStringLiteral("/index.html"));

        // Its own files came from the host and ran, offline.
        const QString rendered = QStringLiteral("style=rgb(1, 2, 3) logo=24 script=yes");
        // If the title never matches, the message joins the title, failure, missing asset and URL
        // with '|' to show where loading stopped.
        QTRY_VERIFY2_WITH_TIMEOUT(engine->property("title").toString() == rendered,
                                  qPrintable(engine->property("title").toString() + u'|' +
                                             page->property("failure").toString() + u'|' +
                                             page->property("missingAsset").toString() + u'|' +
                                             engine->property("url").toString()),
                                  60000);
        // Only the host of the blocked requests is named, without the port or the path.
        QTRY_COMPARE_WITH_TIMEOUT(page->property("blockedHost").toString(), QStringLiteral("127.0.0.1"),
                                  30000);
        auto *banner = page->findChild<QWidget *>(QStringLiteral("pageBlockedBanner"));
        QVERIFY(banner && banner->isVisible());
        auto *bannerText = page->findChild<QLabel *>(QStringLiteral("pageBlockedBannerText"));
        QCOMPARE(bannerText->text(), QStringLiteral("已阻止页面联网 · 127.0.0.1"));
        // Empty means every asset the page asked of the host was found.
        QCOMPARE(page->property("missingAsset").toString(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool(), 30000);
        // Rendered only once loading is over, so the picture shows the settled page with its
        // banner.
        renderPreviewPage(*preview, world.theme, QStringLiteral("page-blocked"));
        // A person clicks into the page: the keyboard goes into the engine's
        // own widgets, which the window's focus keeper sees come and go.
        QWidget *surface = engine->focusProxy() ? engine->focusProxy() : engine;
        // The click goes to the focus proxy when there is one, because that is the widget that
        // takes the keyboard.
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        QCoreApplication::processEvents();
        // Nothing reached the listener while the page was offline.
        QCoreApplication::processEvents();
        // Checked after the page loaded and the events ran, so the blocked requests have had time
        // to fail rather than merely not having been sent yet.
        QCOMPARE(listener.paths, QSet<QString>());

        auto *allow = page->findChild<QAbstractButton *>(QStringLiteral("pageAllowNetwork"));
        QVERIFY(allow);
        QCOMPARE(allow->accessibleName(), QStringLiteral("允许联网"));
        // The allowed state and the hidden banner are checked at once after the click, without
        // waiting, so both change synchronously.
        allow->click();
        QVERIFY(page->property("networkAllowed").toBool());
        QVERIFY(!banner->isVisible());
        // Each path gets its own wait, since the four requests may arrive in any order.
        QTRY_VERIFY_WITH_TIMEOUT(listener.paths.contains(QStringLiteral("/fetch")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.paths.contains(QStringLiteral("/image.png")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.paths.contains(QStringLiteral("/socket")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(listener.paths.contains(QStringLiteral("/frame")), 60000);
        // The named host is cleared once the network is allowed, matching the banner being gone.
        QCOMPARE(page->property("blockedHost").toString(), QString());
        QVERIFY(!banner->isVisible());
        // Closes the preview, so its page goes while the world is still alive.
        preview->reject();
    }

    // A navigation started by the page's own script is not followed; it becomes a question shown
    // in the page.
    void aPagesOwnScriptCannotTakeItOnline()
    {
        if (previewmodules::pageCandidates().isEmpty())
            QSKIP("the page view is not part of this build");
        TemporaryHome home;
        PreviewPagesListener listener;
        const QByteArray away = "http://127.0.0.1:" + QByteArray::number(listener.port());
        QTemporaryDir work;
        // A link the page's script clicks as the page loads.
        writePreviewPageFile(
            work.filePath(QStringLiteral("site/links.html")),
            "<!doctype html><html><head><title>loading</title></head><body>"
            "<a id=scripted href=\"" + away + "/scripted\">scripted</a>"
            "<script>addEventListener('load', () => { document.getElementById('scripted').click();"
            " document.title = 'clicked' })</script></body></html>");
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        QWidget *page = nullptr;
        QWidget *engine = nullptr;
        ResourcePreview *preview =
            previewPageOpen(view, work.filePath(QStringLiteral("site/links.html")), &page, &engine);
        QVERIFY(preview);
        // The title is set right after the script's click, so "clicked" means the click was
        // issued.
        QTRY_COMPARE_WITH_TIMEOUT(engine->property("title").toString(), QStringLiteral("clicked"), 60000);

        // The script's click is asked about; no web page opened, nothing
        // left this computer.
        QTRY_COMPARE_WITH_TIMEOUT(page->property("askingToOpen").toUrl(), QUrl(QString::fromUtf8(away + "/scripted")),
                                  30000);
        // No nested preview yet: the script's click did not open the web page by itself.
        QVERIFY(!preview->nested());
        auto *ask = page->findChild<QWidget *>(QStringLiteral("pageAskBanner"));
        QVERIFY(ask && ask->isVisible());
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("pageAskBannerText"))->text(),
                 L("页面想打开网页") + QStringLiteral(" · 127.0.0.1"));
        renderPreviewPage(*preview, world.theme, QStringLiteral("page-asks"));

        QCoreApplication::processEvents();
        // Even while the question is on screen, the listener has seen nothing.
        QCOMPARE(listener.paths, QSet<QString>());

        // A yes to what was asked opens it, as a web page preview, and the
        // question goes.
        page->findChild<QAbstractButton *>(QStringLiteral("pageAskOpen"))->click();
        // Only after the yes does a nested preview appear, and its target is the full URL the
        // script clicked.
        QTRY_VERIFY_WITH_TIMEOUT(preview->nested(), 30000);
        QCOMPARE(preview->nested()->model().target().path, QString::fromUtf8(away + "/scripted"));
        QVERIFY(!ask->isVisible());
        preview->reject();
    }

    void switchingToTheSourceKeepsThePage()
    {
        if (previewmodules::pageCandidates().isEmpty())
            QSKIP("the page view is not part of this build");
        TemporaryHome home;
        PreviewPagesListener listener;
        const QByteArray away = "http://127.0.0.1:" + QByteArray::number(listener.port());
        QTemporaryDir work;
        // Every load sets a random title and fetches "/load", so a reload would both change the
        // title and add a second request.
        writePreviewPageFile(
            work.filePath(QStringLiteral("site/long.html")),
            "<!doctype html><html><head><title>top</title></head><body style=\"height: 6000px\">"
            "<h1>Long page</h1><script>fetch('" + away + "/load').catch(() => {});"
            "document.title = 'page ' + Math.random()"
            "</script></body></html>");
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        QWidget *found = nullptr;
        QWidget *engine = nullptr;
        ResourcePreview *preview =
            previewPageOpen(view, work.filePath(QStringLiteral("site/long.html")), &found, &engine);
        QVERIFY(preview);
        // Guarded, so the later checks notice if switching modes destroyed the page.
        QPointer<QWidget> page(found);
        QTRY_COMPARE_WITH_TIMEOUT(page->property("blockedHost").toString(), QStringLiteral("127.0.0.1"), 60000);
        page->findChild<QAbstractButton *>(QStringLiteral("pageAllowNetwork"))->click();
        // Exactly one "/load", sent after the network was allowed.
        QTRY_COMPARE_WITH_TIMEOUT(listener.requests, QStringList{QStringLiteral("/load")}, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool(), 30000);
        // Each load of the page names itself anew.
        QTRY_VERIFY_WITH_TIMEOUT(engine->property("title").toString().startsWith(QStringLiteral("page ")), 30000);
        // Kept to prove later that the page was not loaded again.
        const QString named = engine->property("title").toString();

        // Source, then the page again: the same page (so where it was
        // scrolled), its network still allowed, not loaded again.
        preview->findChild<QToolButton *>(QStringLiteral("pagePreviewModeSource"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(preview->findChild<SourceView *>(QStringLiteral("sourceView")), 30000);
        // Hidden but still alive, since the guard is not null.
        QVERIFY(page && !page->isVisible());
        preview->findChild<QToolButton *>(QStringLiteral("pagePreviewModeRendered"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(page && page->isVisible(), 30000);
        // The source view may be either removed or hidden; both count as the page being back.
        QVERIFY(!preview->findChild<SourceView *>(QStringLiteral("sourceView")) ||
                !preview->findChild<SourceView *>(QStringLiteral("sourceView"))->isVisible());
        // A single page view under the preview means no second page was built for the return.
        QCOMPARE(preview->findChildren<QWidget *>(QStringLiteral("pagePreview")).size(), 1);
        QVERIFY(page->property("networkAllowed").toBool());
        // The same random title and no new request: the page was not reloaded.
        QCOMPARE(engine->property("title").toString(), named);
        QCOMPARE(listener.requests, QStringList{QStringLiteral("/load")});
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("pageBlockedBanner"))->isVisible());
        preview->reject();
    }
};

} // namespace testpreviewpagesendtoend

// QTEST_MAIN calls initMain before it creates the application object, which is what the
// context-sharing attribute needs.
QTEST_MAIN(testpreviewpagesendtoend::TestPreviewPagesEndToEnd)
#include "TestPreviewPagesEndToEnd.moc"
