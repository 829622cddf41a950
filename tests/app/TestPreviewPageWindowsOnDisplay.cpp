// A host page in the window's preview, on a real X server under a window
// manager, with the real web engine: the person clicks into the page and its
// script opens a window with window.open('') that never goes anywhere (and
// in one case closes it again with window.close()); then the preview is
// closed with its Done button, or the application closes with the preview
// open. Every page the preview made goes before the preview's web profile:
// nothing crashes, and the engine never warns that a profile was released
// while one of its pages lived.
#include "ApplicationWorld.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "preview/PreviewModules.h"
#include "preview/ResourcePreview.h"
#include "preview/core/ResourcePreviewModel.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace testpreviewpagewindowsondisplay {

namespace {
// What the engine says when a profile goes before one of its pages.
const QString profileReleasedEarly =
    QStringLiteral("Release of profile requested but WebEnginePage still not deleted");

// Records the engine's warnings about a profile released under a living
// page, for the lifetime of the value; every message still reaches the
// handler that was there before.
class ProfileWarnings final
{
public:
    ProfileWarnings()
    {
        s_seen.clear();
        s_previous = qInstallMessageHandler(&ProfileWarnings::record);
    }
    ~ProfileWarnings() { qInstallMessageHandler(s_previous); }
    Q_DISABLE_COPY_MOVE(ProfileWarnings)

    QStringList seen() const { return s_seen; }

private:
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(profileReleasedEarly))
            s_seen.append(message);
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList s_seen;
    static inline QtMessageHandler s_previous = nullptr;
};

// The web engine pages living under the page view (its own page and every
// one its page's script opened).
int enginePages(const QWidget *page)
{
    int count = 0;
    for (const QObject *child : page->findChildren<QObject *>())
        if (child->inherits("QWebEnginePage"))
            ++count;
    return count;
}

enum class Closing
{
    doneButton,
    application
};
} // namespace

} // namespace testpreviewpagewindowsondisplay

Q_DECLARE_METATYPE(testpreviewpagewindowsondisplay::Closing)

namespace testpreviewpagewindowsondisplay {

class TestPreviewPageWindowsOnDisplay final : public QObject
{
    Q_OBJECT

public:
    // The engine draws with contexts shared with the application's, as in
    // main(): asked for before the application object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void aWindowThePageOpensGoesBeforeTheProfile_data()
    {
        QTest::addColumn<QString>("onClick");
        QTest::addColumn<bool>("closedByThePage");
        QTest::addColumn<Closing>("closing");
        const QString open = QStringLiteral("const opened = window.open('');");
        const QString close = QStringLiteral("if (opened) opened.close();");
        QTest::newRow("left open, the preview closed") << open << false << Closing::doneButton;
        QTest::newRow("left open, the application closed") << open << false << Closing::application;
        QTest::newRow("closed by the page, the preview closed")
            << open + close << true << Closing::doneButton;
    }

    void aWindowThePageOpensGoesBeforeTheProfile()
    {
        QFETCH(QString, onClick);
        QFETCH(bool, closedByThePage);
        QFETCH(Closing, closing);
        if (previewmodules::pageCandidates().isEmpty())
            QSKIP("the page view is not part of this build");
        TemporaryHome home;
        QTemporaryDir work;
        // The whole page is one button; the window opens on the person's
        // click, as the engine lets a page open one only then.
        const QByteArray html =
            "<!doctype html><html><head><title>ready</title></head><body style=\"margin: 0\">"
            "<button id=go style=\"position: fixed; inset: 0; width: 100%; height: 100%\">open</button>"
            "<script>document.getElementById('go').addEventListener('click', () => {" +
            onClick.toUtf8() + " document.title = opened ? 'opened' : 'blocked' })</script></body></html>";
        const QString path = work.filePath(QStringLiteral("site/opens.html"));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(html), html.size());
        file.close();

        ProfileWarnings warnings;
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        view->actions().openResource(
            QStringLiteral("razedufile:") +
            QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(path).canonicalFilePath(), "/")));
        QPointer<ResourcePreview> preview;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QVERIFY(QTest::qWaitForWindowActive(preview, 30000));
        QPointer<QWidget> page;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = preview->findChild<QWidget *>(QStringLiteral("pagePreview"))) != nullptr, 30000);
        QWidget *engine = page->findChild<QWidget *>(QStringLiteral("pageView"));
        QVERIFY(engine);
        QTRY_COMPARE_WITH_TIMEOUT(engine->property("title").toString(), QStringLiteral("ready"), 60000);
        QCOMPARE(enginePages(page), 1);

        // The person clicks into the page. The first click can reach the
        // engine before it draws the page; it is given again until the page
        // has seen one.
        DisplayInput input;
        QVERIFY(input.ready());
        for (int attempt = 0; attempt < 20 && engine->property("title").toString() == u"ready"; ++attempt) {
            input.click(engine);
            QVERIFY(input.settle());
            (void)QTest::qWaitFor([&] { return engine->property("title").toString() != u"ready"; }, 3000);
        }
        QCOMPARE(engine->property("title").toString(), QStringLiteral("opened"));
        if (closedByThePage) {
            // The window the page closed is gone at once, not kept until
            // the preview goes.
            QTRY_COMPARE_WITH_TIMEOUT(enginePages(page), 1, 30000);
        } else {
            // The window the page opened never heads anywhere: its page
            // stays as long as the preview.
            QTRY_COMPARE_WITH_TIMEOUT(enginePages(page), 2, 30000);
        }
        QVERIFY(preview->isVisible());

        switch (closing) {
        case Closing::doneButton:
            input.click(preview->findChild<QAbstractButton *>(QStringLiteral("resourcePreviewDone")));
            QVERIFY(input.settle());
            QTRY_VERIFY_WITH_TIMEOUT(!page, 30000);
            QVERIFY(!preview);
            // The window goes on after its preview.
            QVERIFY(world.app->chatWindow()->isVisible());
            break;
        case Closing::application:
            world.app.reset();
            QVERIFY(!page);
            break;
        }
        QVERIFY2(warnings.seen().isEmpty(), qPrintable(warnings.seen().join(u'\n')));
    }
};

} // namespace testpreviewpagewindowsondisplay

QTEST_MAIN(testpreviewpagewindowsondisplay::TestPreviewPageWindowsOnDisplay)
#include "TestPreviewPageWindowsOnDisplay.moc"
