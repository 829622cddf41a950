// Previews opened in the application as main builds it (DesktopApp and its
// screens) against the stand-in host, which is another computer to it: a
// file link of a reply opens the preview sheet over the conversation screen,
// the file is downloaded into a fresh folder of the private previews folder
// under its own name, shown at the linked line, and a quoted line reaches the
// conversation's composer linked to that line.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "DesktopAppWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/DesktopApp.h"
#include "app/DesktopChat.h"
#include "app/DesktopWorkspace.h"
#include "conversation/ThreadView.h"
#include "conversation/core/ThreadActions.h"
#include "conversation/core/ThreadComposerStore.h"
#include "host-client/HostClient.h"
#include "preview/ResourcePreview.h"
#include "preview/SourceView.h"
#include "preview/core/ResourcePreviewModel.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

class TestPreviewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aLinkedFileOpensAndQuotesALine()
    {
        TemporaryHome home;
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("notes")));
        QFile plan(work.filePath(QStringLiteral("notes/plan.md")));
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.write("# Plan\n\nfirst step\nsecond step\nthird step\n");
        plan.close();
        DesktopAppWorld world{{StandInHost::Options{}}};
        QVERIFY(world.start());
        ThreadView *view = world.openConversation(QStringLiteral("demo"), work.path());
        QVERIFY(view);
        QVERIFY(!HostClient(world.host.pairing()).usesLocalFiles());

        // The reply's file link, as the reading view hands it on a click.
        const QString file = QFileInfo(work.filePath(QStringLiteral("notes/plan.md"))).canonicalFilePath();
        view->actions().openResource(QStringLiteral("razedufile:") +
                                     QString::fromUtf8(QUrl::toPercentEncoding(file, "/")) +
                                     QStringLiteral(":4"));
        ResourcePreview *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QCOMPARE(preview->model().error(), std::nullopt);
        const QString copy = *preview->model().local();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("plan.md"));
        QCOMPARE(QFileInfo(QFileInfo(copy).absolutePath()).absolutePath(), HostClient::previewsFolder());
        QVERIFY(!QUuid::fromString(QFileInfo(copy).dir().dirName()).isNull());
        auto *source = preview->findChild<SourceView *>(QStringLiteral("sourceView"));
        QVERIFY(source);
        QCOMPARE(source->markedLine(), std::optional<qint64>(4));

        // The rendered form is one choice away; then a line is quoted.
        QMenu *menu = source->lineMenu(5);
        menu->findChild<QAction *>(QStringLiteral("sourceQuoteLine"))->trigger();
        delete menu;
        QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<ResourcePreview *>(), 30000);
        QCOMPARE(view->state().composerStore().quotedText(),
                 std::optional<QString>(QStringLiteral("[plan.md:5](<") + file +
                                        QStringLiteral(":5>)\n\nL5: third step")));
        QVERIFY(!view->state().resource());

        // Opened again, a stretch chosen with Shift and the arrows is
        // quoted from the line menu, linked to its first line.
        view->actions().openResource(QStringLiteral("razedufile:") +
                                     QString::fromUtf8(QUrl::toPercentEncoding(file, "/")) +
                                     QStringLiteral(":4"));
        QTRY_VERIFY_WITH_TIMEOUT((preview = view->findChild<ResourcePreview *>()) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!preview->model().loading(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT((source = preview->findChild<SourceView *>(QStringLiteral("sourceView"))),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(source->isVisible(), 30000);
        source->setFocus();
        QTest::keyClick(source, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(source, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(source->selectedText(), QStringLiteral("second step\nthird step"));
        QMenu *selectionMenu = source->lineMenu(1);
        selectionMenu->findChild<QAction *>(QStringLiteral("sourceQuoteSelection"))->trigger();
        delete selectionMenu;
        QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<ResourcePreview *>(), 30000);
        QCOMPARE(view->state().composerStore().quotedText(),
                 std::optional<QString>(QStringLiteral("[plan.md:4](<") + file +
                                        QStringLiteral(":4>)\n\nsecond step\nthird step")));
    }
};

QTEST_MAIN(TestPreviewEndToEnd)
#include "TestPreviewEndToEnd.moc"
