// The baseline of the start-up benchmark: a bare Qt window of the main
// window's size with one label, ended once its first frame is painted.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {
class FirstFrame final : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == u"content" && !m_done) {
            m_done = true;
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstFrame watcher;
    app.installEventFilter(&watcher);
    QMainWindow window;
    // The same kind of text as the application's first screen: Chinese in the
    // system font, so both load the CJK typeface.
    auto *label = new QLabel(QStringLiteral("Razedu CLI · 今天想做些什么？"));
    label->setObjectName(QStringLiteral("content"));
    window.setCentralWidget(label);
    window.resize(1220, 770);
    window.show();
    return app.exec();
}
