// Saving a copy of a previewed file on a real X server under a window
// manager, as a person meets it: a file a reply links to is previewed over
// its conversation, and the preview's file menu opens the save chooser.
// While the chooser is open the conversation is removed on the host; the
// window's next reading of the host finds it gone and replaces the
// conversation screen, and the preview over it goes too. The chooser was the
// preview's and goes with it unanswered: nothing is written, and the window
// goes on.
#include "ApplicationWorld.h"
#include "Await.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/MiddleView.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationActions.h"
#include "preview/ResourcePreview.h"
#include "preview/core/ResourcePreviewModel.h"
#include "text/Localization.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace testpreviewsavecopyondisplay {

namespace {
QFileDialog *shownSaveChooser()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Works the file menu and the chooser while they are open, whether either
// holds an event loop of its own or not: each step has a timer of its own
// (a timer never fires again inside its own call), which looks on every turn
// of whichever loop runs. Once the chooser shows, the conversation is taken
// away and the hand waits for the preview to go; a chooser still open then is
// answered with `target`. Past the deadline the chooser is cancelled, so that
// no loop waits for ever.
class SaveCopyHand final : public QObject
{
public:
    enum class Step
    {
        waitingForMenu,
        waitingForChooser,
        done,
        failed
    };

    SaveCopyHand(DisplayInput &input, QPointer<ResourcePreview> preview, QString target,
                 std::function<void()> takeConversationAway)
        : m_input(input), m_preview(std::move(preview)), m_target(std::move(target)),
          m_takeAway(std::move(takeConversationAway))
    {
        m_deadline.start();
        m_menuTimer.setInterval(20);
        connect(&m_menuTimer, &QTimer::timeout, this, &SaveCopyHand::pickSaveItem);
        m_menuTimer.start();
        m_chooserTimer.setInterval(20);
        connect(&m_chooserTimer, &QTimer::timeout, this, &SaveCopyHand::workChooser);
        m_chooserTimer.start();
    }

    Step step() const { return m_step; }
    const QString &why() const { return m_why; }
    const QString &chooserTitle() const { return m_chooserTitle; }
    bool chooserWentWithPreview() const { return m_wentWithPreview; }

private:
    bool late()
    {
        if (m_deadline.elapsed() < 60000)
            return false;
        fail(QStringLiteral("nothing happened in time (at step %1)").arg(int(m_step)));
        return true;
    }

    void fail(const QString &why)
    {
        m_step = Step::failed;
        m_why = why;
        m_menuTimer.stop();
        m_chooserTimer.stop();
        if (QFileDialog *dialog = shownSaveChooser())
            dialog->reject();
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            menu->close();
    }

    // The file menu shows: the pointer picks its save item.
    void pickSaveItem()
    {
        if (late() || m_step != Step::waitingForMenu)
            return;
        QMenu *menu = m_preview ? m_preview->fileMenu() : nullptr;
        if (!menu || !menu->isVisible())
            return;
        QAction *save = nullptr;
        for (QAction *action : menu->actions())
            if (action->objectName() == u"previewMenuSaveCopy")
                save = action;
        if (!save) {
            fail(QStringLiteral("the file menu has no save item"));
            return;
        }
        m_menuTimer.stop();
        m_step = Step::waitingForChooser;
        m_input.moveTo(menu->mapToGlobal(menu->actionGeometry(save).center()));
        m_input.press();
        // Released over the item, it opens the chooser.
        m_input.release();
    }

    // The chooser shows: the conversation is taken away on the host and
    // read again; once the preview has gone, the chooser is looked at.
    void workChooser()
    {
        if (late() || m_step != Step::waitingForChooser)
            return;
        QPointer<QFileDialog> chooser = shownSaveChooser();
        if (!chooser)
            return;
        m_chooserTimer.stop();
        m_chooserTitle = chooser->windowTitle();
        if (!m_preview) {
            fail(QStringLiteral("the preview went before the conversation was taken away"));
            return;
        }
        m_takeAway();
        // The window's rebuild and whatever it leaves for later.
        const bool gone = QTest::qWaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !m_preview;
            },
            30000);
        if (!gone) {
            fail(QStringLiteral("the preview stayed when its conversation went"));
            return;
        }
        m_wentWithPreview = !chooser;
        if (chooser) {
            // The person types where the copy goes and saves.
            auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (name)
                name->setText(m_target);
            static_cast<QDialog *>(chooser.data())->accept();
        }
        m_step = Step::done;
    }

    DisplayInput &m_input;
    QPointer<ResourcePreview> m_preview;
    QString m_target;
    std::function<void()> m_takeAway;
    QTimer m_menuTimer;
    QTimer m_chooserTimer;
    QElapsedTimer m_deadline;
    Step m_step = Step::waitingForMenu;
    QString m_why;
    QString m_chooserTitle;
    bool m_wentWithPreview = false;
};
} // namespace

class TestPreviewSaveCopyOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void aConversationRemovedWhileTheSaveChooserIsOpen()
    {
        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("notes")));
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("saved")));
        {
            QFile plan(work.filePath(QStringLiteral("notes/plan.md")));
            QVERIFY(plan.open(QIODevice::WriteOnly));
            plan.write("# Plan\n\nfirst step\n");
        }
        const QString target = work.filePath(QStringLiteral("saved/plan.md"));
        ApplicationWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ConversationView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        const QString session = view->state().session().id;

        // The reply's file link, as the reading view hands it on a click.
        const QString file = QFileInfo(work.filePath(QStringLiteral("notes/plan.md"))).canonicalFilePath();
        view->actions().openResource(QStringLiteral("razedufile:") +
                                     QString::fromUtf8(QUrl::toPercentEncoding(file, "/")));
        QPointer<ResourcePreview> preview;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading() && preview->model().local(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(preview), 30000);
        auto *menuButton = preview->findChild<QToolButton *>(QStringLiteral("resourcePreviewMenu"));
        QVERIFY(menuButton);
        QTRY_VERIFY_WITH_TIMEOUT(menuButton->isVisible(), 30000);

        SaveCopyHand hand(input, preview, target, [&world, session] {
            world.host.call(
                "PUT", QStringLiteral("library"),
                QJsonObject{{"accountId", "demo"}, {"action", "deleteSession"}, {"key", session}});
            await(world.workspace().sync(true));
        });
        input.click(menuButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            hand.step() == SaveCopyHand::Step::done || hand.step() == SaveCopyHand::Step::failed, 90000);
        QVERIFY2(hand.step() == SaveCopyHand::Step::done, qPrintable(hand.why()));
        QCOMPARE(hand.chooserTitle(), L("保存副本"));

        // The chooser belonged to the preview: it went with it, unanswered,
        // and nothing was written.
        QVERIFY(hand.chooserWentWithPreview());
        QTRY_VERIFY_WITH_TIMEOUT(!shownSaveChooser(), 30000);
        QVERIFY(!QFileInfo::exists(target));
        // The conversation is gone from the window, which goes on.
        QVERIFY(!world.desktop()->selection());
        QVERIFY(!conversationwindow::conversationView(world.desktop()));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(),
                                  static_cast<QWidget *>(world.app->chatWindow()), 30000);
    }
};

} // namespace testpreviewsavecopyondisplay

QTEST_MAIN(testpreviewsavecopyondisplay::TestPreviewSaveCopyOnDisplay)
#include "TestPreviewSaveCopyOnDisplay.moc"
