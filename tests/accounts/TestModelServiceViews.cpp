// The API model services sheet, the add sheet and the service editor over
// this computer's host (a stand-in host found through its pairing token),
// driven by their controls, with renders in both looks.
#include "Await.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "accounts/AddServiceSheet.h"
#include "accounts/ModelServiceParts.h"
#include "accounts/ModelServicesSheet.h"
#include "accounts/ServiceEditor.h"
#include "accounts/core/ModelServices.h"
#include "host-service/RemoteConnection.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace testmodelserviceviews {

namespace {
// One timeout in milliseconds for every wait in these tests.
constexpr int kViewsWait = 30000;

// Same folder as the local accounts renders: renders/accounts beside the build directory, created
// before use.
QString servicesViewsRenders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/accounts");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// A seeded host gets an extra environment entry. With it, the listing tests expect stored services
// ds, kimi (off) and or; without it, the list starts empty.
StandInHost::Options servicesViewsHost(bool seeded)
{
    StandInHost::Options options;
    if (seeded)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_API_SERVICES"), QStringLiteral("1"));
    return options;
}

struct ServicesViewsWorld
{
    TemporaryHome home;
    TestEnvironment env{Language::chinese};
    SharedLook look;
    StandInHost host;
    Workspace workspace;
    RemoteConnection remote;

    // The host is built from its options in the initializer list, so the body writes the token and
    // port of the seeded or plain host. The workspace is only restored, not paired, so the sheet
    // reaches the host through the token file.
    explicit ServicesViewsWorld(bool seeded = false) : host(servicesViewsHost(seeded))
    {
        // This computer's host server is the stand-in: its port and token.
        QDir().mkpath(QFileInfo(home.tokenFile()).absolutePath());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(host.token());
        token.close();
        home.setPort(host.port());
        await(workspace.restore());
    }
    Q_DISABLE_COPY_MOVE(ServicesViewsWorld)

    // The sheet, shown, once its first load has ended.
    std::unique_ptr<ModelServicesSheet> openSheet()
    {
        // Waits until the first load leaves either a listing or an error. On timeout it only warns
        // and still returns the sheet, so the caller's own checks report what is missing.
        auto sheet = std::make_unique<ModelServicesSheet>(workspace, remote);
        sheet->resize(700, 600);
        sheet->show();
        const bool ended = QTest::qWaitFor(
            [&] { return sheet->services().listing() || sheet->services().error(); }, kViewsWait);
        if (!ended)
            qWarning("the services sheet did not load");
        return sheet;
    }

    // Light then dark grabs, as name-light.png and name-dark.png, with four event passes before
    // each; the theme is left light.
    void render(QWidget *widget, const QString &name)
    {
        for (const bool dark : {false, true}) {
            look.theme.setDark(dark);
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(widget->grab().save(servicesViewsRenders() + u'/' + name +
                                        (dark ? u"-dark.png"_qs : u"-light.png"_qs)));
        }
        look.theme.setDark(false);
    }
};

// Returns null for a null root. Otherwise findChild searches all descendants by object name, so
// nested rows are found from the sheet.
template <class T = QWidget> T *servicesChild(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

QString servicesLabel(QWidget *root, const QString &name)
{
    auto *label = servicesChild<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Refuses hidden or disabled buttons and returns false, so QVERIFY(servicesClick(...)) also checks
// that the button is usable, and QTRY over it keeps retrying until it is.
bool servicesClick(QWidget *root, const QString &name)
{
    auto *button = servicesChild<QAbstractButton>(root, name);
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

// Types text the way a person's edit arrives (key clicks cannot send CJK).
void servicesType(QLineEdit *field, const QString &text)
{
    // setText alone does not emit textEdited. Emitting it by hand lets anything connected to that
    // signal see the text as a user edit.
    field->setText(text);
    emit field->textEdited(text);
}

// Lists ids in listing order with "(off)" added to each disabled one, for example {"ds",
// "kimi(off)", "or"}. It is empty while there is no listing.
QStringList servicesIds(const ModelServices &services)
{
    QStringList ids;
    if (services.listing())
        for (const ModelService &service : services.listing()->services)
            ids.append(service.id + (service.disabled ? "(off)" : ""));
    return ids;
}
} // namespace

class TestModelServiceViews : public QObject
{
    Q_OBJECT

private slots:
    // From the empty sheet's add button, the add sheet opens on the deepseek preset with its
    // address shown and the key field masked.
    void addingAServiceAfterProbeAndConsent()
    {
        ServicesViewsWorld world;
        auto sheet = world.openSheet();
        QVERIFY(servicesChild(sheet.get(), "modelServicesEmpty"));
        world.render(sheet.get(), "model-services-empty");
        QVERIFY(servicesClick(sheet.get(), "addModelServiceEmpty"));
        auto *add = qobject_cast<AddServiceSheet *>(sheet->presented());
        QVERIFY(add);
        QCOMPARE(add->form().presetID, QStringLiteral("deepseek"));
        QCOMPARE(servicesLabel(add, "modelServiceAddress"),
                 QStringLiteral("https://api.deepseek.com/anthropic"));
        auto *key = servicesChild<QLineEdit>(add, "modelServiceKey");
        QVERIFY(key);
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        auto *probe = servicesChild<QAbstractButton>(add, "probeModelService");
        // " sk-1234" is 7 characters once trimmed and leaves probe off; one more "5" makes 8 and
        // turns it on.
        QTest::keyClicks(key, " sk-1234");
        QVERIFY(!probe->isEnabled()); // 7 characters once trimmed
        QTest::keyClicks(key, "5");
        QVERIFY(probe->isEnabled());
        world.render(add, "add-model-service");

        // A refused key shows the host's reason; the models stay hidden.
        key->clear();
        // A refused key still sets a probe result: the failure row is visible and the model list
        // stays hidden.
        QTest::keyClicks(key, "sk-invalid-key");
        probe->click();
        QTRY_VERIFY_WITH_TIMEOUT(add->form().probe.has_value(), kViewsWait);
        QVERIFY(servicesChild(add, "modelServiceProbeFailure")->isVisibleTo(add));
        QVERIFY(!servicesChild(add, "modelServiceModels")->isVisibleTo(add));

        key->clear();
        QTest::keyClicks(key, "sk-test-12345678");
        probe->click();
        // A valid key lists 2 models, with deepseek-chat checked and deepseek-reasoner unchecked.
        // Confirm stays off until consent is ticked.
        QTRY_COMPARE_WITH_TIMEOUT(servicesLabel(add, "modelServiceProbeStatus"),
                                  QStringLiteral("✓ Key 有效，读到 2 个模型"), kViewsWait);
        auto *first = servicesChild<QCheckBox>(add, "modelToggle-deepseek-chat");
        QVERIFY(first && first->isChecked());
        QVERIFY(!servicesChild<QCheckBox>(add, "modelToggle-deepseek-reasoner")->isChecked());
        auto *confirm = servicesChild<QAbstractButton>(add, "addModelServiceConfirm");
        QVERIFY(!confirm->isEnabled()); // no consent yet
        servicesChild<QCheckBox>(add, "modelServiceConsent")->click();
        QVERIFY(confirm->isEnabled());
        // Enlarged so the render shows the whole probed form, not only its first screen.
        add->resize(580, 1250); // the whole form, not only its first screen
        world.render(add, "add-model-service-probed");

        // Another vendor empties the key and asks for the consent again.
        add->choosePreset(QStringLiteral("kimi"));
        QVERIFY(key->text().isEmpty());
        QVERIFY(!servicesChild<QCheckBox>(add, "modelServiceConsent")->isChecked());
        QVERIFY(!confirm->isEnabled());
        add->choosePreset(QStringLiteral("deepseek"));
        QTest::keyClicks(key, "sk-test-12345678");
        probe->click();
        QTRY_VERIFY_WITH_TIMEOUT(servicesChild<QCheckBox>(add, "modelToggle-deepseek-reasoner"), kViewsWait);
        servicesChild<QCheckBox>(add, "modelToggle-deepseek-reasoner")->click();
        servicesChild<QCheckBox>(add, "modelServiceConsent")->click();
        // Typed with spaces around it; the POST body must carry the name trimmed.
        servicesType(servicesChild<QLineEdit>(add, "modelServiceName"), QStringLiteral(" 公司 "));
        // The key is gone before the opener hears of the add; the sheet closes after.
        int added = 0;
        bool keyEmptied = false;
        QPointer<AddServiceSheet> alive(add);
        // Recorded when added fires, so it proves the key was cleared from both the form and the
        // field before the opener hears of the add. QPointer alive turns null once the add sheet
        // is destroyed afterwards.
        connect(add, &AddServiceSheet::added, this, [&] {
            ++added;
            keyEmptied = add->form().key.isEmpty() && key->text().isEmpty();
        });
        confirm->click();
        QTRY_COMPARE_WITH_TIMEOUT(added, 1, kViewsWait);
        QVERIFY(keyEmptied);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, kViewsWait);
        QVERIFY(!sheet->presented());
        // The POST carries the key, the trimmed name and both checked models in order. After the
        // reload, the row titles itself as name · vendor.
        const QJsonObject body = world.host.lastBody("POST model-services");
        QCOMPARE(body.value("apiKey").toString(), QStringLiteral("sk-test-12345678"));
        QCOMPARE(body.value("name").toString(), QStringLiteral("公司"));
        QCOMPARE(body.value("models").toArray(), (QJsonArray{"deepseek-chat", "deepseek-reasoner"}));
        QTRY_COMPARE_WITH_TIMEOUT(servicesIds(sheet->services()), QStringList{"deepseek"}, kViewsWait);
        QTRY_VERIFY_WITH_TIMEOUT(servicesChild(sheet.get(), "modelService-deepseek"), kViewsWait);
        QCOMPARE(servicesLabel(servicesChild(sheet.get(), "modelService-deepseek"), "modelServiceTitle"),
                 QStringLiteral("公司 · DeepSeek"));
    }

    // A key typed for deepseek must not leak into ollama. The key field hides, and the probe body
    // carries an empty apiKey with preset ollama.
    void aKeylessVendorGetsNoKey()
    {
        ServicesViewsWorld world;
        auto sheet = world.openSheet();
        QVERIFY(servicesClick(sheet.get(), "addModelServiceEmpty"));
        auto *add = qobject_cast<AddServiceSheet *>(sheet->presented());
        QTest::keyClicks(servicesChild<QLineEdit>(add, "modelServiceKey"), "sk-typed-for-deepseek");
        add->choosePreset(QStringLiteral("ollama"));
        QVERIFY(!servicesChild(add, "modelServiceKey")->isVisibleTo(add));
        QVERIFY(servicesClick(add, "probeModelService"));
        QTRY_VERIFY_WITH_TIMEOUT(add->form().probe && add->form().probe->ok, kViewsWait);
        QCOMPARE(world.host.lastBody("POST model-services/probe").value("apiKey"), QJsonValue(QString()));
        QCOMPARE(world.host.lastBody("POST model-services/probe").value("preset").toString(),
                 QStringLiteral("ollama"));
    }

    // The seeded host lists ds, kimi (switched off) and or. Each row shows its billing label, its
    // off label and a summary of its enabled models.
    void listSwitchAndRefusal()
    {
        ServicesViewsWorld world(true);
        auto sheet = world.openSheet();
        QCOMPARE(servicesIds(sheet->services()), (QStringList{"ds", "kimi(off)", "or"}));
        QWidget *kimi = servicesChild(sheet.get(), "modelService-kimi");
        QVERIFY(kimi);
        QCOMPARE(servicesLabel(kimi, "modelServiceBilling"), QStringLiteral("套餐额度"));
        QCOMPARE(servicesLabel(kimi, "modelServiceOff"), QStringLiteral("已停用"));
        QCOMPARE(servicesLabel(servicesChild(sheet.get(), "modelService-ds"), "modelServiceModels"),
                 QStringLiteral("2 个模型已启用 · deepseek-chat, deepseek-reasoner"));
        QCOMPARE(servicesLabel(servicesChild(sheet.get(), "modelService-ds"), "modelServiceBilling"),
                 QStringLiteral("按量计费"));
        world.render(sheet.get(), "model-services");

        // Enabling kimi sends a PATCH whose body is exactly {"disabled": false}. After the reload
        // its switch shows checked.
        QVERIFY(servicesClick(sheet.get(), "enableModelService-kimi"));
        QTRY_COMPARE_WITH_TIMEOUT(servicesIds(sheet->services()), (QStringList{"ds", "kimi", "or"}),
                                  kViewsWait);
        QCOMPARE(world.host.lastBody("PATCH model-services/kimi"), (QJsonObject{{"disabled", false}}));
        QTRY_VERIFY_WITH_TIMEOUT(
            servicesChild<QCheckBox>(sheet.get(), "enableModelService-kimi") &&
                servicesChild<QCheckBox>(sheet.get(), "enableModelService-kimi")->isChecked(),
            kViewsWait);

        // A switch the host refuses with "ok": false stays as stored and says so.
        world.host.injectFaults(QJsonArray{QJsonObject{{"method", "PATCH"},
                                                       {"path", "model-services/ds"},
                                                       {"status", 200},
                                                       {"body", R"({"ok": false})"}}});
        // The injected response makes PATCH model-services/ds answer 200 with "ok": false. Once
        // the sheet is no longer busy, its error line reports that the host did not complete the
        // change, and ds stays checked and not off.
        QVERIFY(servicesClick(sheet.get(), "enableModelService-ds"));
        QTRY_VERIFY_WITH_TIMEOUT(
            servicesChild(sheet.get(), "modelServicesError") && !sheet->services().busy(), kViewsWait);
        QCOMPARE(servicesChild<ErrorLine>(sheet.get(), "modelServicesError")->message(),
                 QStringLiteral("主机没有完成这项更改"));
        QVERIFY(servicesChild<QCheckBox>(sheet.get(), "enableModelService-ds")->isChecked());
        QCOMPARE(servicesIds(sheet->services()).first(), QStringLiteral("ds"));
        world.render(sheet.get(), "model-services-refused");
    }

    // The editor summary counts enabled models and names the default. Unchecking both models asks
    // for at least one and disables save; re-checking reasoner enables it again.
    void editingSavingAndRemoving()
    {
        ServicesViewsWorld world(true);
        auto sheet = world.openSheet();
        QVERIFY(servicesClick(sheet.get(), "editModelService-ds"));
        auto *editor = qobject_cast<ServiceEditor *>(sheet->presented());
        QVERIFY(editor);
        auto *save = servicesChild<QAbstractButton>(editor, "modelServiceSave");
        QCOMPARE(servicesLabel(editor, "modelServiceSummary"),
                 QStringLiteral("已启用 2 个，默认是 deepseek-chat。停用的模型不会出现在模型菜单里。"));
        servicesChild<QCheckBox>(editor, "modelToggle-deepseek-chat")->click();
        servicesChild<QCheckBox>(editor, "modelToggle-deepseek-reasoner")->click();
        QCOMPARE(servicesLabel(editor, "modelServiceSummary"), QStringLiteral("至少启用一个模型。"));
        QVERIFY(!save->isEnabled());
        servicesChild<QCheckBox>(editor, "modelToggle-deepseek-reasoner")->click();
        QVERIFY(save->isEnabled());
        world.render(editor, "model-service-editor");

        // A refused change keeps the editor open with the reason.
        world.host.injectFaults(QJsonArray{QJsonObject{{"method", "PATCH"},
                                                       {"path", "model-services/ds"},
                                                       {"status", 200},
                                                       {"body", R"({"ok": false})"}}});
        // With the refusal injected, the save leaves the editor open, no longer busy, and showing
        // the host's reason.
        auto *name = servicesChild<QLineEdit>(editor, "modelServiceName");
        servicesType(name, QStringLiteral("工作"));
        save->click();
        QTRY_VERIFY_WITH_TIMEOUT(!editor->form().busy && editor->form().error, kViewsWait);
        QCOMPARE(*editor->form().error, QStringLiteral("主机没有完成这项更改"));
        QVERIFY(editor->isVisible());
        editor->resize(560, 1100);
        world.render(editor, "model-service-editor-refused");

        // The second save to the same path is expected to succeed, so the injected response covers
        // only the first request. The body carries the new name and only deepseek-reasoner.
        QSignalSpy saved(editor, &ServiceEditor::saved);
        save->click();
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, kViewsWait);
        const QJsonObject body = world.host.lastBody("PATCH model-services/ds");
        QCOMPARE(body.value("name").toString(), QStringLiteral("工作"));
        QCOMPARE(body.value("models").toArray(), QJsonArray{"deepseek-reasoner"});
        QVERIFY(!body.contains("apiKey")); // an empty key field keeps the stored key
        QTRY_VERIFY_WITH_TIMEOUT(sheet->services().listing() &&
                                     sheet->services().listing()->services.first().name == u"工作",
                                 kViewsWait);

        // Removal asks first.
        QTRY_VERIFY_WITH_TIMEOUT(servicesClick(sheet.get(), "editModelService-or"), kViewsWait);
        auto *other = qobject_cast<ServiceEditor *>(sheet->presented());
        QVERIFY(other);
        // Remove first opens a question box, and no DELETE has been sent. Confirming it removes or
        // from the listing.
        QVERIFY(servicesClick(other, "removeModelService"));
        auto *question = servicesChild<QMessageBox>(other, "removeModelServiceQuestion");
        QVERIFY(question);
        QCOMPARE(world.host.requestCount("DELETE model-services/or"), 0);
        servicesChild<QAbstractButton>(question, "removeModelServiceConfirm")->click();
        QTRY_COMPARE_WITH_TIMEOUT(servicesIds(sheet->services()), (QStringList{"ds", "kimi(off)"}),
                                  kViewsWait);
    }

    void aFailingLoadOffersRefresh()
    {
        ServicesViewsWorld world;
        // The first listing answers 403 with an error body, and the sheet shows that text as its
        // error. Retry reloads to the empty state with the error cleared, so the injected response
        // does not repeat.
        world.host.injectFaults(QJsonArray{QJsonObject{{"method", "GET"},
                                                       {"path", "model-services"},
                                                       {"status", 403},
                                                       {"body", R"({"error": "本机网关拒绝了这个请求"})"}}});
        auto sheet = world.openSheet();
        QCOMPARE(sheet->services().error(), std::optional<QString>("本机网关拒绝了这个请求"));
        QVERIFY(servicesChild(sheet.get(), "modelServicesFailed"));
        world.render(sheet.get(), "model-services-failed");
        QVERIFY(servicesClick(sheet.get(), "modelServicesRetry"));
        QTRY_VERIFY_WITH_TIMEOUT(servicesChild(sheet.get(), "modelServicesEmpty"), kViewsWait);
        QVERIFY(!sheet->services().error());
    }
};

} // namespace testmodelserviceviews

// QTEST_MAIN supplies main for this test class; the moc include below it supplies the meta-object
// code for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(testmodelserviceviews::TestModelServiceViews)
#include "TestModelServiceViews.moc"
