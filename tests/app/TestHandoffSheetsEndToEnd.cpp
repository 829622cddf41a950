// The handoff, export and import sheets in the application as main builds
// it (Application and its screens) against the stand-in host, which offers
// the accounts "demo" and "demo-b" and the switched-off "demo-off":
// - the handoff sheet sends its own brief as "seamless" when the host gave
//   none, the host's as "submit"; a retry after a handoff failure sends a new
//   request id, after a dropped connection the same; each success opens the
//   new conversation in the window;
// - the export sheet loads once for every format and its direct import
//   opens the result;
// - the sidebar's "导入并继续…" opens the import sheet, whose handoff of a
//   conversation and of an empty project each open their result.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/core/SheetKinds.h"
#include "window/Sidebar.h"
#include "window/MiddleView.h"
#include "conversation/ConversationView.h"
#include "handoff/HandoffExportSheet.h"
#include "handoff/HandoffSheet.h"
#include "handoff/HandoffImportSheet.h"
#include "handoff/core/ExportSheetModel.h"
#include "handoff/core/HandoffSheetModel.h"
#include "handoff/core/ImportSheetModel.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QUuid>

namespace testhandoffsheetsendtoend {

namespace {
// The application with the stand-in host paired and read and its chat
// window shown.
struct HandoffWorld : ApplicationWorld
{
    // Every conversation and project the workspace was asked to open.
    QStringList requested;
    QStringList projects;

    HandoffWorld()
    {
        QObject::connect(&app->workspace(), &Workspace::requestedSessionIDChanged, &app->workspace(), [this] {
            if (const std::optional<QString> &id = app->workspace().requestedSessionID())
                requested.append(*id);
        });
        QObject::connect(&app->library().state(), &LibraryState::recentlyAddedProjectChanged, &app->workspace(),
                         [this] {
                             if (const std::optional<QString> &path = app->library().recentlyAddedProject())
                                 projects.append(*path);
                         });
    }

    // A finished conversation of "demo", opened in the window.
    ConversationView *openConversation()
    {
        const QString session = finishedConversation(QStringLiteral("demo"), QDir::homePath());
        if (session.isEmpty())
            return nullptr;
        selectConversation(session);
        return shownConversation([&](const Conversation &c) { return c.id == session; });
    }

    // The window's conversation screen once it shows a conversation that
    // passes `test` with its transcript.
    ConversationView *shownConversation(const std::function<bool(const Conversation &)> &test)
    {
        ConversationView *view = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                view = conversationwindow::conversationView(desktop());
                return view && test(view->state().session()) && view->state().transcript().has_value();
            },
            30000);
        return shown ? view : nullptr;
    }

    QJsonObject lastPost() { return host.lastBody(QStringLiteral("POST union-talk")); }

    // Waits until the workspace was asked to open a conversation of
    // `account` (made current) after the `before`-th request; returns it.
    std::optional<QString> openedOn(const QString &account, qsizetype before)
    {
        const bool opened = QTest::qWaitFor(
            [&] {
                return requested.size() > before && workspace().account() &&
                       workspace().account()->id == account;
            },
            30000);
        if (!opened)
            return std::nullopt;
        return requested.last();
    }

    // The window's conversation screen once the window itself has opened
    // the conversation `id` in it and selected it; nothing here selects it.
    ConversationView *openedInWindow(const QString &id)
    {
        ConversationView *view = shownConversation([&](const Conversation &c) { return c.id == id; });
        if (!view || !desktop()->selection() || desktop()->selection()->id != id)
            return nullptr;
        return view;
    }
};

// Tries each way out a person has while the sheet's handoff runs: its
// cancelling button, Escape and closing the frame it shows in. True when
// the button was disabled and the sheet is still shown afterwards.
bool staysWhileHandingOff(QDialog *sheet, QAbstractButton *cancel)
{
    QPointer<QDialog> alive(sheet);
    QPointer<QWidget> frame(sheet->window());
    if (!cancel || cancel->isEnabled())
        return false;
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTest::keyClick(sheet, Qt::Key_Escape);
    if (frame)
        QTest::keyClick(frame, Qt::Key_Escape);
    if (frame)
        frame->close();
    return alive && alive->isVisible() && frame && frame->isVisible();
}

template <class Sheet> Sheet *openedSheet(QWidget *root)
{
    Sheet *sheet = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (sheet = root->findChild<Sheet *>()) != nullptr && sheet->isVisible(); }, 30000);
    return sheet;
}
} // namespace

class TestHandoffSheetsEndToEnd final : public QObject
{
    Q_OBJECT

private slots:
    void handoffSheet()
    {
        HandoffWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);

        // The host's preparation fails: the sheet's own brief goes in one step.
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "union-talk"}, {"status", 500}}});
        view->state().setShowsHandoff(true);
        auto *sheet = openedSheet<HandoffSheet>(view);
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model().loadingCheckpoint(); }, 30000));
        QCOMPARE(sheet->model().selectedAccountId(), QStringLiteral("demo-b"));
        QPointer<HandoffSheet> first(sheet);
        qsizetype before = world.requested.size();
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffSubmit"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !first || !first->isVisible(); }, 30000));
        QCOMPARE(world.lastPost().value("action").toString(), QStringLiteral("seamless"));
        const std::optional<QString> handedOff = world.openedOn(QStringLiteral("demo-b"), before);
        QVERIFY(handedOff);
        view = world.openedInWindow(*handedOff);
        QVERIFY(view);

        // From the new conversation, with the host's brief: a submit. First
        // to the switched-off account, twice (a new id each time), then to
        // "demo" through a dropped connection (the same id again).
        view->state().setShowsHandoff(true);
        sheet = openedSheet<HandoffSheet>(view);
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return sheet->model().prepId().has_value(); }, 30000));
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffCandidate-demo-off"), Qt::LeftButton);
        auto *submit = sheet->findChild<QAbstractButton *>("handoffSubmit");
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->model().handoffFailure().has_value(); }, 30000));
        QVERIFY(sheet->findChild<QWidget *>("handoffFailure")->isVisible());
        const QJsonObject failed = world.lastPost();
        QCOMPARE(failed.value("action").toString(), QStringLiteral("submit"));
        QVERIFY(QTest::qWaitFor([&] { return submit->isEnabled(); }, 30000));
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return world.lastPost() != failed; }, 30000));
        QVERIFY(world.lastPost().value("requestId").toString() != failed.value("requestId").toString());
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model().submitting(); }, 30000));

        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffCandidate-demo"), Qt::LeftButton);
        const QString id = sheet->model().handoffRequestID();
        world.host.injectFaults(QJsonArray{
            QJsonObject{{"method", "POST"}, {"path", "union-talk"}, {"drop", true}, {"afterHandler", true}}});
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->model().error().has_value(); }, 30000));
        QVERIFY(sheet->findChild<QWidget *>("handoffError")->isVisible());
        QCOMPARE(world.lastPost().value("requestId").toString(), id);
        QPointer<HandoffSheet> second(sheet);
        before = world.requested.size();
        QTest::mouseClick(submit, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !second || !second->isVisible(); }, 30000));
        QCOMPARE(world.lastPost().value("requestId").toString(), id);
        const std::optional<QString> back = world.openedOn(QStringLiteral("demo"), before);
        QVERIFY(back);
        QVERIFY(world.openedInWindow(*back));
    }

    void exportSheet()
    {
        HandoffWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const int exports = world.host.requestCount(QStringLiteral("GET union-talk"));
        view->state().setShowsHandoffExport(true);
        auto *sheet = openedSheet<HandoffExportSheet>(view);
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return sheet->model().bundle().has_value(); }, 30000));
        for (const char *format :
             {"exportFormat-bundle", "exportFormat-transcript", "exportFormat-handoff"}) {
            QTest::mouseClick(sheet->findChild<QAbstractButton *>(format), Qt::LeftButton);
            QVERIFY(!sheet->model().activeContent().isEmpty());
        }
        QCOMPARE(world.host.requestCount(QStringLiteral("GET union-talk")), exports + 1);
        QPointer<HandoffExportSheet> alive(sheet);
        const qsizetype before = world.requested.size();
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("exportImport"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !alive || !alive->isVisible(); }, 30000));
        QCOMPARE(world.lastPost().value("action").toString(), QStringLiteral("seamless"));
        const std::optional<QString> opened = world.openedOn(QStringLiteral("demo-b"), before);
        QVERIFY(opened);
        QVERIFY(world.openedInWindow(*opened));
    }

    void importSheet()
    {
        HandoffWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const QString source = view->state().session().id;

        // The sidebar's entry opens the sheet in the window's sheet slot.
        auto openImport = [&]() -> HandoffImportSheet * {
            auto *menu = world.desktop()->sidebarWidget()->findChild<QMenu *>("sidebarViewMenuItems");
            if (!menu)
                return nullptr;
            emit menu->aboutToShow();
            auto *entry = menu->findChild<QAction *>("sidebarImportHandoff");
            if (!entry || !entry->isEnabled())
                return nullptr;
            entry->trigger();
            return openedSheet<HandoffImportSheet>(world.app->chatWindow());
        };
        HandoffImportSheet *sheet = openImport();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model().loading(); }, 30000));
        QCOMPARE(importsheet::titleOf(*sheet->model().selectedItem()), view->state().session().title);
        // Once the host's list has replaced the local one, the row of the
        // chosen conversation still shows it chosen, and only that row.
        QStringList chosenRows;
        for (auto *row : sheet->findChildren<QAbstractButton *>())
            if (row->objectName().startsWith(u"handoffSource-") && row->isVisible() &&
                row->accessibleDescription().startsWith(QStringLiteral("已选择")))
                chosenRows.append(row->objectName());
        QCOMPARE(chosenRows, QStringList{QStringLiteral("handoffSource-") + source});
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffNext"), Qt::LeftButton);
        QPointer<HandoffImportSheet> alive(sheet);
        const qsizetype before = world.requested.size();
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffContinue"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !alive; }, 30000));
        QCOMPARE(world.lastPost().value("sourceSessionId").toString(), source);
        const std::optional<QString> opened = world.openedOn(QStringLiteral("demo-b"), before);
        QVERIFY(opened);
        QVERIFY(world.openedInWindow(*opened));
        QCOMPARE(world.desktop()->sheet(), std::nullopt);

        // An empty project of the account now current.
        const QString folder = QDir::homePath() + QStringLiteral("/site");
        QVERIFY(world.host
                    .call("POST", "union-talk",
                          QJsonObject{{"action", "testSettings"},
                                      {"emptyProjects",
                                       QJsonArray{QJsonObject{{"accountId", "demo-b"}, {"cwd", folder}}}}})
                    .value("ok")
                    .toBool());
        sheet = openImport();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model().loading(); }, 30000));
        QWidget *row = sheet->findChild<QWidget *>("handoffSource-demo-b:" + folder);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffNext"), Qt::LeftButton);
        alive = sheet;
        QTest::mouseClick(sheet->findChild<QAbstractButton *>("handoffContinue"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !alive; }, 30000));
        const QJsonObject body = world.lastPost();
        QCOMPARE(body.value("action").toString(), QStringLiteral("relayProject"));
        QCOMPARE(body.value("cwd").toString(), folder);
        // The project opens on the account that took it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return world.projects.contains(folder) && world.workspace().account() &&
                       world.workspace().account()->id == body.value("targetAccountId").toString();
            },
            30000));
    }

    // One intent, one handoff: while a handoff runs its sheet cannot be left,
    // so it opens the conversation it made and no second handoff starts.
    void aRunningHandoffKeepsItsSheetUntilItOpens_data()
    {
        QTest::addColumn<QString>("sheetKind");
        QTest::newRow("handoff") << u"handoff"_qs;
        QTest::newRow("export") << u"export"_qs;
        QTest::newRow("import") << u"import"_qs;
    }

    void aRunningHandoffKeepsItsSheetUntilItOpens()
    {
        QFETCH(QString, sheetKind);
        HandoffWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        const QString source = view->state().session().id;
        const qsizetype before = world.requested.size();
        int posts = 0;
        QPointer<QDialog> sheet;
        if (sheetKind == u"handoff") {
            view->state().setShowsHandoff(true);
            auto *handoff = openedSheet<HandoffSheet>(view);
            QVERIFY(handoff);
            QVERIFY(QTest::qWaitFor([&] { return !handoff->model().loadingCheckpoint(); }, 30000));
            sheet = handoff;
            posts = world.host.requestCount(u"POST union-talk"_qs);
            QTest::mouseClick(handoff->findChild<QAbstractButton *>("handoffSubmit"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return handoff->model().handoffPhase() == HandoffPhase::waiting; }, 30000));
            QVERIFY(staysWhileHandingOff(handoff, handoff->findChild<QAbstractButton *>("handoffCancel")));
            QVERIFY(handoff->model().submitting());
        } else if (sheetKind == u"export") {
            view->state().setShowsHandoffExport(true);
            auto *exporting = openedSheet<HandoffExportSheet>(view);
            QVERIFY(exporting);
            QVERIFY(QTest::qWaitFor([&] { return exporting->model().bundle().has_value(); }, 30000));
            sheet = exporting;
            posts = world.host.requestCount(u"POST union-talk"_qs);
            QTest::mouseClick(exporting->findChild<QAbstractButton *>("exportImport"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return exporting->model().handoffPhase() == HandoffPhase::waiting; },
                                    30000));
            QVERIFY(staysWhileHandingOff(exporting, exporting->findChild<QAbstractButton *>("exportDone")));
            QVERIFY(exporting->model().seamlessSubmitting());
        } else {
            world.desktop()->setSheet(SheetKind::handoffImport);
            auto *importing = openedSheet<HandoffImportSheet>(world.app->chatWindow());
            QVERIFY(importing);
            QVERIFY(QTest::qWaitFor([&] { return !importing->model().loading(); }, 30000));
            QTest::mouseClick(importing->findChild<QAbstractButton *>("handoffNext"), Qt::LeftButton);
            sheet = importing;
            posts = world.host.requestCount(u"POST union-talk"_qs);
            QTest::mouseClick(importing->findChild<QAbstractButton *>("handoffContinue"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return importing->model().handoffPhase() == HandoffPhase::waiting; },
                                    30000));
            QVERIFY(staysWhileHandingOff(importing, importing->findChild<QAbstractButton *>("importCancel")));
            QVERIFY(importing->model().submitting());
            QCOMPARE(world.desktop()->sheet(), std::optional(SheetKind::handoffImport));
        }

        // The handoff ends as it would have: the sheet closes on its own and
        // the new conversation opens, from one request to the host.
        QVERIFY(QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 30000));
        const std::optional<QString> opened = world.openedOn(u"demo-b"_qs, before);
        QVERIFY(opened);
        QVERIFY(*opened != source);
        QVERIFY(world.openedInWindow(*opened));
        QCOMPARE(world.host.requestCount(u"POST union-talk"_qs), posts + 1);
        QCOMPARE(world.lastPost().value("sourceSessionId").toString(), source);
    }
};

} // namespace testhandoffsheetsendtoend

QTEST_MAIN(testhandoffsheetsendtoend::TestHandoffSheetsEndToEnd)
#include "TestHandoffSheetsEndToEnd.moc"
