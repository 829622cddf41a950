// The API model services in the application as main builds it (Application
// and its screens), with this computer's host server played by a stand-in
// host that the window also shows:
// - the footer's account menu opens "API 模型", which starts empty;
// - a service is added after its key is checked and the consent given, and
//   its models then show in the account chooser as "API 模型" choices;
// - the service is renamed in the editor and removed after the question,
//   and its models leave the chooser.
#include "Await.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "accounts/AddServiceSheet.h"
#include "accounts/ModelServicesSheet.h"
#include "accounts/ServiceEditor.h"
#include "accounts/core/ModelServices.h"
#include "window/core/SheetKinds.h"
#include "window/MiddleView.h"
#include "window/SidebarAccountFooter.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace testmodelservicesendtoend {

namespace {
constexpr int kEndToEndWait = 30000;

struct ServicesAppWorld : ApplicationWorld
{
    // This computer's host server is the window's host: its token where
    // the application looks for it, its port the local one.
    void becomeThisComputer(TemporaryHome &home)
    {
        QDir().mkpath(QFileInfo(home.tokenFile()).absolutePath());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(host.token());
        token.close();
        home.setPort(host.port());
    }

    QMenu *openAccountMenu() { return appworld::openAccountMenu(app->chatWindow()); }

    QStringList apiModelEntries()
    {
        QStringList names;
        if (QMenu *menu = openAccountMenu()) {
            for (QAction *action : menu->actions())
                if (action->objectName().startsWith(u"apiModel-"))
                    names.append(action->objectName());
            menu->close();
        }
        return names;
    }

    // Opens the services sheet from the account menu, as a person does.
    ModelServicesSheet *openServices()
    {
        QMenu *menu = openAccountMenu();
        if (!menu)
            return nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == u"管理 API 模型…" && action->isEnabled())
                action->trigger();
        ModelServicesSheet *sheet = nullptr;
        const bool loaded = QTest::qWaitFor(
            [&] {
                sheet = app->chatWindow()->findChild<ModelServicesSheet *>();
                return desktop()->sheet() == std::optional(SheetKind::modelServices) && sheet &&
                       (sheet->services().listing() || sheet->services().error());
            },
            kEndToEndWait);
        return loaded ? sheet : nullptr;
    }
};

template <class T = QWidget> T *endToEndChild(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}
} // namespace

class TestModelServicesEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void addEditAndRemoveAServiceFromTheWindow()
    {
        TemporaryHome home;
        ServicesAppWorld world;
        world.becomeThisComputer(home);
        QVERIFY(world.start());
        QVERIFY(world.workspace().apiServices().isEmpty());
        QVERIFY(world.apiModelEntries().isEmpty());

        ModelServicesSheet *sheet = world.openServices();
        QVERIFY(sheet);
        QVERIFY(!sheet->services().error());
        QVERIFY(endToEndChild(sheet, "modelServicesEmpty"));
        endToEndChild<QAbstractButton>(sheet, "addModelServiceEmpty")->click();
        auto *add = qobject_cast<AddServiceSheet *>(sheet->presented());
        QVERIFY(add);
        QTest::keyClicks(endToEndChild<QLineEdit>(add, "modelServiceKey"), "sk-end-to-end-1234");
        endToEndChild<QAbstractButton>(add, "probeModelService")->click();
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(add, "modelToggle-deepseek-reasoner"), kEndToEndWait);
        endToEndChild<QCheckBox>(add, "modelToggle-deepseek-reasoner")->click();
        endToEndChild<QCheckBox>(add, "modelServiceConsent")->click();
        endToEndChild<QAbstractButton>(add, "addModelServiceConfirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(sheet, "modelService-deepseek"), kEndToEndWait);
        // This computer is the window's host: its "API 模型" account follows.
        QTRY_COMPARE_WITH_TIMEOUT(world.workspace().apiServices().size(), 1, kEndToEndWait);
        QPointer<ModelServicesSheet> closing(sheet);
        endToEndChild<QAbstractButton>(sheet, "modelServicesDone")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!world.desktop()->sheet(), kEndToEndWait);
        // The window lets go of the closed sheet before it opens another.
        QTRY_VERIFY_WITH_TIMEOUT(!closing, kEndToEndWait);
        QTRY_COMPARE_WITH_TIMEOUT(
            world.apiModelEntries(),
            (QStringList{"apiModel-deepseek/deepseek-chat", "apiModel-deepseek/deepseek-reasoner"}),
            kEndToEndWait);

        // Renamed in the editor.
        sheet = world.openServices();
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(sheet, "editModelService-deepseek"), kEndToEndWait);
        endToEndChild<QAbstractButton>(sheet, "editModelService-deepseek")->click();
        auto *editor = qobject_cast<ServiceEditor *>(sheet->presented());
        QVERIFY(editor);
        auto *name = endToEndChild<QLineEdit>(editor, "modelServiceName");
        name->setText(QStringLiteral("工作"));
        emit name->textEdited(name->text());
        endToEndChild<QAbstractButton>(editor, "modelServiceSave")->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->services().listing() &&
                                     !sheet->services().listing()->services.isEmpty() &&
                                     sheet->services().listing()->services.first().name == u"工作",
                                 kEndToEndWait);
        QVERIFY(!world.host.lastBody("PATCH model-services/deepseek").contains("apiKey"));

        // Removed after the question.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->presented() && endToEndChild(sheet, "editModelService-deepseek"),
                                 kEndToEndWait);
        endToEndChild<QAbstractButton>(sheet, "editModelService-deepseek")->click();
        editor = qobject_cast<ServiceEditor *>(sheet->presented());
        QVERIFY(editor);
        endToEndChild<QAbstractButton>(editor, "removeModelService")->click();
        auto *question = endToEndChild<QMessageBox>(editor, "removeModelServiceQuestion");
        QVERIFY(question);
        endToEndChild<QAbstractButton>(question, "removeModelServiceConfirm")->click();
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(sheet, "modelServicesEmpty"), kEndToEndWait);
        endToEndChild<QAbstractButton>(sheet, "modelServicesDone")->click();
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().apiServices().isEmpty(), kEndToEndWait);
        QTRY_VERIFY_WITH_TIMEOUT(world.apiModelEntries().isEmpty(), kEndToEndWait);
    }

    // While the host checks the key the add sheet shows that it works, and
    // stops showing it with the answer.
    void aProbeShowsThatItRuns()
    {
        TemporaryHome home;
        ServicesAppWorld world;
        world.becomeThisComputer(home);
        QVERIFY(world.start());
        ModelServicesSheet *sheet = world.openServices();
        QVERIFY(sheet);
        endToEndChild<QAbstractButton>(sheet, "addModelServiceEmpty")->click();
        auto *add = qobject_cast<AddServiceSheet *>(sheet->presented());
        QVERIFY(add);
        QTest::keyClicks(endToEndChild<QLineEdit>(add, "modelServiceKey"), "sk-end-to-end-1234");
        world.host.injectFaults(
            {QJsonObject{{"method", "POST"}, {"path", "model-services/probe"}, {"delayMs", 1500}}});
        QWidget *working = endToEndChild(add, "modelServiceWorking");
        QVERIFY(working);
        QVERIFY(!working->isVisible());
        endToEndChild<QAbstractButton>(add, "probeModelService")->click();
        QVERIFY(working->isVisible());
        QVERIFY(!working->accessibleName().isEmpty());
        // Seen in both looks, under the build folder's "renders/model-services".
        const QString renders = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/model-services");
        QVERIFY(QDir().mkpath(renders));
        for (const bool dark : {false, true}) {
            world.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(add->grab().save(renders + (dark ? u"/add-probing-dark.png"_qs : u"/add-probing-light.png"_qs)));
        }
        world.theme.setDark(false);
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(add, "modelToggle-deepseek-chat"), kEndToEndWait);
        QVERIFY(!working->isVisible());
    }

    // An add, a change or a removal the host finishes after its sheet was
    // cancelled still shows in the services list.
    void changesEndingAfterTheirSheetClosedReachTheList()
    {
        TemporaryHome home;
        ServicesAppWorld world;
        world.becomeThisComputer(home);
        QVERIFY(world.start());
        ModelServicesSheet *sheet = world.openServices();
        QVERIFY(sheet);
        endToEndChild<QAbstractButton>(sheet, "addModelServiceEmpty")->click();
        QPointer<AddServiceSheet> add = qobject_cast<AddServiceSheet *>(sheet->presented());
        QVERIFY(add);
        QTest::keyClicks(endToEndChild<QLineEdit>(add, "modelServiceKey"), "sk-end-to-end-1234");
        endToEndChild<QAbstractButton>(add, "probeModelService")->click();
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(add, "modelToggle-deepseek-chat"), kEndToEndWait);
        // The host holds each of these requests a while before it answers.
        const auto held = [&](const char *method, const QString &path) {
            world.host.injectFaults({QJsonObject{{"method", method}, {"path", path}, {"delayMs", 1500}}});
        };

        endToEndChild<QCheckBox>(add, "modelServiceConsent")->click();
        held("POST", "model-services");
        endToEndChild<QAbstractButton>(add, "addModelServiceConfirm")->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.requestCount("POST model-services"), 1, kEndToEndWait);
        endToEndChild<QAbstractButton>(add, "addModelServiceCancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!add, kEndToEndWait);
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(sheet, "modelService-deepseek"), kEndToEndWait);

        // A rename saved, the editor cancelled while the host holds it.
        endToEndChild<QAbstractButton>(sheet, "editModelService-deepseek")->click();
        QPointer<ServiceEditor> editor = qobject_cast<ServiceEditor *>(sheet->presented());
        QVERIFY(editor);
        auto *name = endToEndChild<QLineEdit>(editor, "modelServiceName");
        name->setText(QStringLiteral("工作"));
        emit name->textEdited(name->text());
        held("PATCH", "model-services/deepseek");
        endToEndChild<QAbstractButton>(editor, "modelServiceSave")->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.requestCount("PATCH model-services/deepseek"), 1, kEndToEndWait);
        endToEndChild<QAbstractButton>(editor, "modelServiceEditorCancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!editor, kEndToEndWait);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->services().listing() &&
                                     !sheet->services().listing()->services.isEmpty() &&
                                     sheet->services().listing()->services.first().name == u"工作",
                                 kEndToEndWait);

        // The removal, the same way.
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(sheet, "editModelService-deepseek"), kEndToEndWait);
        endToEndChild<QAbstractButton>(sheet, "editModelService-deepseek")->click();
        editor = qobject_cast<ServiceEditor *>(sheet->presented());
        QVERIFY(editor);
        endToEndChild<QAbstractButton>(editor, "removeModelService")->click();
        auto *question = endToEndChild<QMessageBox>(editor, "removeModelServiceQuestion");
        QVERIFY(question);
        held("DELETE", "model-services/deepseek");
        endToEndChild<QAbstractButton>(question, "removeModelServiceConfirm")->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.requestCount("DELETE model-services/deepseek"), 1, kEndToEndWait);
        endToEndChild<QAbstractButton>(editor, "modelServiceEditorCancel")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!editor, kEndToEndWait);
        QTRY_VERIFY_WITH_TIMEOUT(endToEndChild(sheet, "modelServicesEmpty"), kEndToEndWait);
    }
};

} // namespace testmodelservicesendtoend

QTEST_MAIN(testmodelservicesendtoend::TestModelServicesEndToEnd)
#include "TestModelServicesEndToEnd.moc"
