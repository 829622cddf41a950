#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/MiddleView.h"
#include "app/ReadingScreens.h"
#include "host-service/HostRuntime.h"
#include "platform/Defaults.h"
#include "platform/PreferenceMigration.h"
#include "text/Localization.h"
#include "ui-kit/Appearance.h"
#include "ui-kit/Fonts.h"
#include "workspace/IndexHeadStart.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImageReader>
#include <QMainWindow>
#include <QTimer>
#include <QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <thread>

namespace {
// "first-frame", and after the sidebar's frame the number of conversations
// it was drawn with, so that the benchmark can tell it measured a full list.
void endAfterFrame(const QByteArray &line = QByteArrayLiteral("first-frame\n"))
{
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

// For the start-up benchmark and the start tests only: ends the process once
// the main window has painted its first frame: of the sidebar with the value
// "sidebar" (once the window reports the frame of its restored content, before
// anything that waited for that frame starts), of whatever the window shows
// first otherwise.
class FirstFrameExit final : public QObject
{
public:
    explicit FirstFrameExit(bool sidebar)
        : m_target(sidebar ? QStringLiteral("desktopSidebar") : QStringLiteral("desktopChat"))
        , m_sidebar(sidebar)
    {
    }
    // Ends after the first frame of the widget with that object name, and
    // names it after "first-frame".
    explicit FirstFrameExit(QString target)
        : m_target(std::move(target)), m_sidebar(false), m_line("first-frame " + m_target.toUtf8() + '\n')
    {
    }
    void watch(MainWindow *chat, const Workspace *workspace)
    {
        if (!m_sidebar)
            return;
        m_workspace = workspace;
        QObject::connect(chat, &MainWindow::firstFramePainted, this, [this] {
            m_frameReported = true;
            if (m_painted)
                end();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->objectName() == m_target) {
                m_painted = true;
                // The window may report the frame of its restored content
                // before the sidebar has painted: then it ends on the
                // sidebar's own first frame.
                if (!m_sidebar)
                    QTimer::singleShot(0, qApp, [line = m_line] { endAfterFrame(line); });
                else if (m_frameReported)
                    QTimer::singleShot(0, this, &FirstFrameExit::end);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void end() { endAfterFrame("first-frame " + QByteArray::number(m_workspace->sessions().size()) + '\n'); }

    QString m_target;
    bool m_sidebar;
    const Workspace *m_workspace = nullptr;
    bool m_frameReported = false;
    QByteArray m_line = QByteArrayLiteral("first-frame\n");
    bool m_painted = false;
};

// The font configuration (its files and the cache of the system's fonts)
// takes a few milliseconds to read, which the first font registered would
// wait for. A thread reads it while the application object is made and the
// restore starts; the first font waits for that thread to end. Only
// fontconfig's own set-up runs there, found in the library Qt has already
// loaded: Qt's font database is used on the main thread alone, after the
// wait. Where Qt draws without fontconfig, nothing starts.
class FontConfigWarmUp final
{
public:
    FontConfigWarmUp()
    {
        if (const auto init = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit")))
            m_thread = std::thread(init);
    }
    ~FontConfigWarmUp() { wait(); }
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};
} // namespace

int main(int argc, char **argv)
{
    // Only the exact first argument selects the service mode; anything else,
    // also "--serve-host" with more characters, is the application.
    if (argc >= 2 && std::strcmp(argv[1], "--serve-host") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return HostRuntime::runService(QString::fromLocal8Bit(argv[1]));
        } catch (...) {
            const QByteArray line = L("Razedu CLI 后台服务未能启动。\n").toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
            return 1;
        }
    }
    // The list the window shows first is read and decoded while the
    // application object and the window are made.
    const bool readingDemo =
        std::any_of(argv + 1, argv + argc, [](const char *arg) { return std::strcmp(arg, "-reading-demo") == 0; });
    if (!readingDemo)
        indexheadstart::begin();
    FontConfigWarmUp fontConfig;
    // The web reader's engine, opened only when a reader is first shown,
    // draws with contexts shared with the application's: sharing must be
    // asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Nothing read ahead outlives the application object.
    const struct IndexHeadStartEnds {
        ~IndexHeadStartEnds() { indexheadstart::drop(); }
    } indexHeadStartEnds;
    QApplication::setApplicationName(QStringLiteral("VirureVOR"));
    QApplication::setApplicationDisplayName(QStringLiteral("Razedu CLI"));
    QApplication::setQuitOnLastWindowClosed(true);
    // The image-format plugins load when an image is first read, which the
    // window's menu bar does for its icon while the window is built: a pool
    // thread loads them meanwhile (asking for a format loads every plugin
    // that might read it).
    (void)QtConcurrent::run([] {
        QBuffer nothing;
        (void)QImageReader(&nothing, QByteArrayLiteral("png")).canRead();
    });
    // The reading demo alone, without a host: nothing of the application
    // starts, nothing is stored.
    if (readingDemo) {
        fontConfig.wait();
        QString unavailable;
        std::unique_ptr<QMainWindow> demo{readingscreens::demoWindow(unavailable)};
        if (!unavailable.isEmpty()) {
            const QByteArray line = (unavailable + QLatin1Char('\n')).toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            return 1;
        }
        if (demo) {
            fonts::preload();
            std::unique_ptr<FirstFrameExit> exitAfterDemoFrame;
            if (qEnvironmentVariableIsSet("VIRUREVOR_EXIT_AFTER_FIRST_FRAME")) {
                exitAfterDemoFrame = std::make_unique<FirstFrameExit>(QStringLiteral("readerDemo"));
                app.installEventFilter(exitAfterDemoFrame.get());
            }
            demo->show();
            return app.exec();
        }
    }
    // Before anything reads a preference: values an earlier version stored
    // under other keys are read under today's.
    preferencemigration::moveFormerKeys();
    brand::retireUnoffered();
    // The window asks for its first text only once it is being built.
    Translator::shared().readAhead();
    Application desktop;
    fontConfig.wait();
    fonts::preloadIfChosen();
    // Back in the foreground: open the connection to the selected host's relay before the first request.
    QObject::connect(
        &app, &QGuiApplication::applicationStateChanged, &app, [&desktop](Qt::ApplicationState state) {
            if (const auto client = desktop.workspace().client(); client && state == Qt::ApplicationActive)
                client->preconnect();
        });
    std::unique_ptr<FirstFrameExit> exitAfterFrame;
    if (qEnvironmentVariableIsSet("VIRUREVOR_EXIT_AFTER_FIRST_FRAME")) {
        exitAfterFrame = std::make_unique<FirstFrameExit>(qgetenv("VIRUREVOR_EXIT_AFTER_FIRST_FRAME") == "sidebar");
        app.installEventFilter(exitAfterFrame.get());
        desktop.setStartsMonitor(false);
    }
    desktop.open(QStringLiteral("chat"));
    if (exitAfterFrame)
        exitAfterFrame->watch(desktop.chat(), &desktop.workspace());
    else
        // The menu-bar extra is not part of the window's first frame.
        QTimer::singleShot(0, &desktop, &Application::startMenuBarExtra);
    const int status = app.exec();
    return status;
}
