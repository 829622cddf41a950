// The conversation screen's reading demo, built through the window's own
// composition: the options menu's item opens a sheet with the sample reply
// in the web reader, whose page reports itself ready and measured, and the
// page's expand control opens the passage in the expanded reading sheet.
// The web engine runs here, so this test has the environment the web
// reader's own test has (tests/CMakeLists.txt).
#include "Await.h"
#include "ChildProcesses.h"
#include "ConversationWindowProbes.h"
#include "TemporaryHome.h"
#include "transcript/ExpandedReadingView.h"
#include "transcript/TranscriptProse.h"
#include "transcript/web/MarkdownSurface.h"
#include "transcript/web/ReaderDemoView.h"
#include "transcript/web/ReplyProse.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QWebEnginePage>

namespace testreadingdemosheet {

using namespace conversationwindow;

namespace {
QString screenshots()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Whether the rows of a picture from `top` to `bottom` hold more than its
// background: some pixel differs clearly from the corner's colour.
bool drawn(const QImage &image, int top, int bottom)
{
    const QColor background = image.pixelColor(0, 0);
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                120)
                return true;
        }
    return false;
}
} // namespace

class TestReadingDemoSheet : public QObject
{
    Q_OBJECT

private slots:
    // Launched with "-reading-demo", the application shows the demo as its
    // whole window and starts nothing else: no host service, no records.
    void launchedForTheDemoItShowsOnlyTheDemo()
    {
        TemporaryHome home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        // The application ends itself once the demo has painted a frame.
        env.insert(QStringLiteral("VIRUREVOR_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        childprocess::dieWithTest(process);
        process.start(qEnvironmentVariable("VR_APP_EXECUTABLE"), {QStringLiteral("-reading-demo")});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        // The frame painted was the demo's, not the main window's.
        QCOMPARE(process.readAllStandardOutput(), QByteArray("first-frame readerDemo\n"));
        QVERIFY(!QFileInfo::exists(home.support() + QStringLiteral("/host-data")));
    }

    void optionsMenuOpensTheReadingDemo()
    {
        TemporaryHome home;
        WindowWorld world;
        world.host.call("POST", QStringLiteral("jobs"),
                        QJsonObject{{"kind", "prompt"},
                                    {"accountId", "demo"},
                                    {"cwd", "/work/alpha"},
                                    {"prompt", "整理发布清单"}});
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        MiddleView *desktop = world.showWorkspace(QSize(1200, 800), window, chat);
        QVERIFY(desktop);
        QTRY_VERIFY_WITH_TIMEOUT((await(world.workspace.sync(true)), !world.workspace.sessions().isEmpty()),
                                 30000);
        desktop->select(world.workspace.sessions().first(), false);
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationView(desktop)) != nullptr, 30000);

        // The item is offered and opens the demo's sheet over the screen.
        QAction *item = nullptr;
        QTRY_VERIFY((item = view->optionsMenu()->findChild<QAction *>(QStringLiteral("readingDemo"))) !=
                    nullptr);
        QVERIFY(item->isEnabled());
        item->trigger();
        QDialog *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = view->findChild<QDialog *>(QStringLiteral("readingDemoSheet"))) &&
                                     sheet->isVisible(),
                                 10000);
        QVERIFY(view->state().readingDemo());
        QCOMPARE(sheet->windowTitle(), QStringLiteral("阅读示例"));
        QVERIFY(sheet->width() >= 640 && sheet->height() >= 500);
        auto *demo = sheet->findChild<ReaderDemoView *>();
        QVERIFY(demo);
        auto *reply = demo->findChild<ReplyProse *>();
        QVERIFY(reply);
        MarkdownSurface *surface = reply->surface();

        // The page says it is ready, then how tall the sample came out.
        QTRY_VERIFY_WITH_TIMEOUT(surface->isReady(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(surface->contentHeight() > 300, 60000);
        // And the whole sample is drawn, down to its last lines.
        QTRY_VERIFY_WITH_TIMEOUT(drawn(surface->grab().toImage(), 0, 200), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(drawn(surface->grab().toImage(), surface->height() - 200, surface->height()),
                                 30000);
        QVERIFY(sheet->grab().save(screenshots() + QStringLiteral("/app-reading-demo.png")));

        // The page's first expand control (the table's) opens its passage in
        // the expanded reading sheet.
        surface->webView()->page()->runJavaScript(
            QStringLiteral("document.querySelector('[data-act=\"expand\"]').click()"));
        ExpandedReadingView *expanded = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (expanded = demo->findChild<ExpandedReadingView *>()) && expanded->isVisible(), 30000);
        // The table comes as the Markdown of a table, read as one there.
        QVERIFY(expanded->passage().text.startsWith(
            QStringLiteral("| 项目 | 之前 | 之后 |\n| --- | --- | --- |\n")));
        QVERIFY(expanded->passage().text.contains(QStringLiteral("| 首屏时间 | 1,240 ms | 380 ms |")));
        // A passage of a table alone is as tall as its table, and drawn.
        auto *prose = static_cast<QWidget *>(expanded->prose());
        QTRY_VERIFY(prose->height() > 100);
        QVERIFY(drawn(prose->grab().toImage(), 0, prose->height()));
        QVERIFY(expanded->grab().save(screenshots() + QStringLiteral("/app-reading-demo-expanded.png")));
        expanded->accept();

        // "完成" closes the demo, and the screen's flag with it.
        auto *done = sheet->findChild<QAbstractButton *>(QStringLiteral("readingDemoDone"));
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("完成"));
        done->click();
        QTRY_VERIFY(!view->state().readingDemo());
        QTRY_VERIFY(!view->findChild<QDialog *>(QStringLiteral("readingDemoSheet")));
        // Off the screen before it goes: the conversation redraws when its
        // window hides, which must not happen inside the window's destructor.
        window->hide();
    }
};

} // namespace testreadingdemosheet

QTEST_MAIN(testreadingdemosheet::TestReadingDemoSheet)
#include "TestReadingDemoSheet.moc"
