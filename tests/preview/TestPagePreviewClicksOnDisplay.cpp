// A page produced on the host, in its preview on a real X server under a
// window manager, with the real web engine and a real pointer: a web link
// the person points at, presses and lets go on opens at once; every other
// way the page heads for a web address asks first: the page cancels the
// person's click and then clicks the link itself or heads for its address,
// the person presses on one link and lets go on another and the page then
// follows either, or the page moves a link under the resting pointer just
// before the person clicks.
#include "DemoConversation.h"
#include "DisplayInput.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/ReadingResource.h"
#include "preview/PreviewModules.h"
#include "preview/ResourcePreview.h"
#include "preview/core/ResourcePreviewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

namespace testpagepreviewclicksondisplay {

namespace {
// What the person's pointer does.
enum class Gesture
{
    clickOnA,        // onto link a, pressed and let go there
    pressAReleaseB,  // pressed on link a, let go on link b
    restThenClickOn, // rests on the empty page, pressed and let go where it rests
};

// Where the page sets its links, in its own pixels: a above b, at the left.
constexpr QPoint linkA(120, 50);
constexpr QPoint linkB(120, 170);
constexpr QPoint emptyPlace(600, 400);
} // namespace

} // namespace testpagepreviewclicksondisplay

Q_DECLARE_METATYPE(testpagepreviewclicksondisplay::Gesture)

namespace testpagepreviewclicksondisplay {

class TestPagePreviewClicksOnDisplay final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    TestEnvironment m_env{Language::chinese};
    SharedLook m_look;
    QTemporaryDir m_work;
    std::unique_ptr<StandInHost> m_host;
    Conversation m_conversation;

public:
    // The engine draws with contexts shared with the application's, as in
    // main(): asked for before the application object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        if (previewmodules::pageCandidates().isEmpty())
            QSKIP("the page view is not part of this build");
        QVERIFY2(previewmodules::pages().plugin, qPrintable(previewmodules::pages().error));
        m_host = std::make_unique<StandInHost>();
        demoConversationIn(*m_host, m_work.path(), m_conversation);
        QVERIFY(!m_conversation.id.isEmpty());
    }

    void onlyThePersonsOwnClickOpensUnasked_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<QString>("headsFor");
        QTest::addColumn<bool>("asks");
        QTest::newRow("the person clicks a link")
            << QStringLiteral("plain") << Gesture::clickOnA << QStringLiteral("a") << false;
        QTest::newRow("the page cancels the click, then clicks the link itself")
            << QStringLiteral("cancel-then-click") << Gesture::clickOnA << QStringLiteral("a") << true;
        QTest::newRow("the page cancels the click, then heads for the link's address")
            << QStringLiteral("cancel-then-go") << Gesture::clickOnA << QStringLiteral("a") << true;
        QTest::newRow("pressed on one link, let go on another, the page follows the first")
            << QStringLiteral("follow-pressed") << Gesture::pressAReleaseB << QStringLiteral("a") << true;
        QTest::newRow("pressed on one link, let go on another, the page follows the second")
            << QStringLiteral("follow-released") << Gesture::pressAReleaseB << QStringLiteral("b") << true;
        QTest::newRow("the page moves a link under the resting pointer")
            << QStringLiteral("move-under") << Gesture::restThenClickOn << QStringLiteral("a") << true;
    }

    void onlyThePersonsOwnClickOpensUnasked()
    {
        QFETCH(QString, mode);
        QFETCH(Gesture, gesture);
        QFETCH(QString, headsFor);
        QFETCH(bool, asks);
        // Nothing listens there: the address is only followed or asked about.
        const QString away = QStringLiteral("http://127.0.0.1:9/");
        const QString html = QStringLiteral(R"(<!doctype html><html><head><title>ready</title><style>
body { margin: 0; height: 100vh }
a { position: fixed; display: block; width: 200px; height: 60px; background: #ccd }
#a { left: %3px; top: %4px } #b { left: %5px; top: %6px }
</style></head><body><a id=a href="%1a" draggable=false>a</a><a id=b href="%1b" draggable=false>b</a><script>
const mode = "%2";
const a = document.getElementById("a"), b = document.getElementById("b");
let cancelled = false, moved = false;
a.addEventListener("click", e => {
  if (cancelled || (mode !== "cancel-then-click" && mode !== "cancel-then-go")) return;
  cancelled = true;
  e.preventDefault();
  document.title = "cancelled";
  setTimeout(() => { if (mode === "cancel-then-click") a.click(); else location.href = a.href; }, 200);
});
a.addEventListener("mouseover", () => { document.title = moved ? "under" : "over a"; });
b.addEventListener("mouseover", () => { document.title = "over b"; });
if (mode === "follow-pressed" || mode === "follow-released")
  b.addEventListener("mouseup", () => (mode === "follow-pressed" ? a : b).click());
if (mode === "move-under")
  document.addEventListener("mousemove", e => {
    if (moved || e.target !== document.body) return;
    moved = true;
    document.title = "resting";
    setTimeout(() => {
      a.style.left = (e.clientX - 100) + "px";
      a.style.top = (e.clientY - 30) + "px";
      document.title = "moved";
    }, 200);
  });
</script></body></html>)")
                                 .arg(away, mode)
                                 .arg(linkA.x() - 100)
                                 .arg(linkA.y() - 30)
                                 .arg(linkB.x() - 100)
                                 .arg(linkB.y() - 30);
        const QString path = m_work.filePath(QStringLiteral("site/links.html"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(html.toUtf8()) > 0);
        file.close();

        SavedHost host;
        host.pairing = m_host->pairing();
        host.alias = QStringLiteral("Studio");
        PreviewDesktop desktop;
        desktop.open = [](const QUrl &) { return true; };
        desktop.reveal = [](const QString &) { return true; };
        desktop.savePath = [](QWidget *, QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        ResourcePreview preview(
            ReadingResource(QStringLiteral("site/links.html"), m_work.path()), host, nullptr, m_conversation,
            [](const QString &) {}, previewmodules::pageSurface(), desktop);
        preview.setAttribute(Qt::WA_DeleteOnClose, false);
        preview.resize(1000, 700);
        preview.show();
        preview.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&preview, 30000));
        QWidget *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = preview.findChild<QWidget *>(QStringLiteral("pagePreview"))) != nullptr, 30000);
        QWidget *engine = page->findChild<QWidget *>(QStringLiteral("pageView"));
        QVERIFY(engine);
        QTRY_COMPARE_WITH_TIMEOUT(engine->property("title").toString(), QStringLiteral("ready"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool(), 30000);
        const QUrl shown = page->property("location").toUrl();
        QVERIFY(shown.isValid());
        const auto title = [engine] { return engine->property("title").toString(); };

        DisplayInput input;
        QVERIFY(input.ready());
        const auto at = [engine](QPoint place) { return engine->mapToGlobal(place); };
        // The engine may not draw the page yet when the pointer first comes:
        // it comes again until the page has seen it.
        const auto pointAt = [&](QPoint place, const QString &seen) {
            for (int attempt = 0; attempt < 20 && title() != seen; ++attempt) {
                input.moveTo(at(emptyPlace + QPoint(attempt + 1, 0)));
                input.moveTo(at(place));
                if (!input.settle())
                    return false;
                (void)QTest::qWaitFor([&] { return title() == seen; }, 3000);
            }
            return title() == seen;
        };
        switch (gesture) {
        case Gesture::clickOnA:
            QVERIFY(pointAt(linkA, QStringLiteral("over a")));
            input.press();
            input.release();
            break;
        case Gesture::pressAReleaseB:
            QVERIFY(pointAt(linkA, QStringLiteral("over a")));
            input.press();
            input.moveTo(at(linkB));
            QVERIFY(input.settle());
            QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("over b"), 30000);
            input.release();
            break;
        case Gesture::restThenClickOn:
            QVERIFY(pointAt(emptyPlace, QStringLiteral("resting")));
            // The link comes under the pointer, which stays where it is;
            // the engine sees it there once the button goes down, and the
            // button stays down as long as it takes.
            QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("moved"), 30000);
            input.press();
            QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("under"), 30000);
            input.release();
            break;
        }
        QVERIFY(input.settle());

        const QUrl target(away + headsFor);
        if (asks) {
            QTRY_COMPARE_WITH_TIMEOUT(page->property("askingToOpen").toUrl(), target, 30000);
            QVERIFY(page->findChild<QWidget *>(QStringLiteral("pageAskBanner"))->isVisible());
            QVERIFY(!preview.nested());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(preview.nested(), 30000);
            QCOMPARE(preview.nested()->model().target().path, target.toString());
            QCOMPARE(page->property("askingToOpen").toUrl(), QUrl());
        }
        // The page stays where it was. The engine tells of the refused load
        // it had started only after the preview decided, later on a busy
        // machine: the page may show it as loading for that moment.
        QTRY_VERIFY_WITH_TIMEOUT(!page->property("loading").toBool(), 30000);
        QCOMPARE(page->property("location").toUrl(), shown);
        QCOMPARE(page->property("failure").toString(), QString());
        preview.reject();
    }
};

} // namespace testpagepreviewclicksondisplay

QTEST_MAIN(testpagepreviewclicksondisplay::TestPagePreviewClicksOnDisplay)
#include "TestPagePreviewClicksOnDisplay.moc"
