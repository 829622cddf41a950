// What the API model services sheet works with, against stand-in hosts:
// it always reads this computer's host, one change runs at a time, a
// refused change is an error while the list stays, and the window's host
// information is read again after a reload only when the window shows this
// computer, and on every close.
#include "Await.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "accounts/core/ModelServices.h"
#include "host-client/HostClient.h"
#include "host-service/RemoteConnection.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace testmodelservicesmodel {

namespace {
constexpr int kModelWait = 30000;

StandInHost::Options modelSeeded()
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_API_SERVICES"), QStringLiteral("1"));
    return options;
}

struct ModelWorld
{
    TemporaryHome home;
    TestEnvironment env{Language::chinese};
    StandInHost local{modelSeeded()};
    StandInHost other;
    Workspace workspace;
    RemoteConnection remote;

    // `selectLocal`: the workspace shows this computer, else the other host.
    explicit ModelWorld(bool selectLocal)
    {
        QDir().mkpath(QFileInfo(home.tokenFile()).absolutePath());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(local.token());
        token.close();
        home.setPort(local.port());
        await(workspace.restore());
        await(workspace.pair((selectLocal ? local : other).pairing(), QStringLiteral("shown"), std::nullopt));
        await(workspace.sync(true));
    }
    Q_DISABLE_COPY_MOVE(ModelWorld)

    StandInHost &shown(bool selectLocal) { return selectLocal ? local : other; }

    bool loaded(ModelServices &services)
    {
        services.load();
        return QTest::qWaitFor([&] { return services.listing() || services.error(); }, kModelWait) &&
               services.listing();
    }
};
} // namespace

class TestModelServicesModel : public QObject
{
    Q_OBJECT

private slots:
    void whoseInformationIsReadAgain_data()
    {
        QTest::addColumn<bool>("selectLocal");
        QTest::newRow("the window shows this computer") << true;
        QTest::newRow("the window shows another host") << false;
    }
    void whoseInformationIsReadAgain()
    {
        QFETCH(bool, selectLocal);
        ModelWorld world(selectLocal);
        ModelServices services(world.workspace, &world.remote);
        QVERIFY(world.loaded(services));
        // This computer's services, whichever host the window shows.
        QCOMPARE(services.listing()->services.size(), 3);
        QCOMPARE(services.client()->address, world.local.pairing().address);
        QCOMPARE(world.other.requestCount("GET model-services"), 0);

        StandInHost &shown = world.shown(selectLocal);
        const int before = shown.requestCount("GET bootstrap");
        services.reload();
        QTRY_COMPARE_WITH_TIMEOUT(world.local.requestCount("GET model-services"), 2, kModelWait);
        // Closing always reads the window's host again.
        services.closed();
        // The reload's own reading, when there is one, and the close's.
        QTRY_VERIFY_WITH_TIMEOUT(shown.requestCount("GET bootstrap") >= before + (selectLocal ? 2 : 1),
                                 kModelWait);
        await(world.workspace.refreshInfo());
        QCOMPARE(shown.requestCount("GET bootstrap"), before + (selectLocal ? 3 : 2));
    }

    void oneChangeAtATimeAndRefusals()
    {
        ModelWorld world(true);
        ModelServices services(world.workspace, &world.remote);
        QVERIFY(world.loaded(services));
        services.setEnabled(QStringLiteral("kimi"), true);
        QVERIFY(services.busy());
        // A second change while one runs is not sent.
        services.setEnabled(QStringLiteral("or"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!services.busy(), kModelWait);
        QTRY_VERIFY_WITH_TIMEOUT(!services.listing()->services.at(1).disabled, kModelWait);
        QCOMPARE(world.local.requestCount("PATCH model-services/or"), 0);
        QCOMPARE(world.local.requestCount("PATCH model-services/kimi"), 1);

        world.local.injectFaults(QJsonArray{QJsonObject{{"method", "PATCH"},
                                                        {"path", "model-services/ds"},
                                                        {"status", 200},
                                                        {"body", R"({"ok": false})"}}});
        services.setEnabled(QStringLiteral("ds"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!services.busy(), kModelWait);
        QCOMPARE(services.error(), std::optional<QString>("主机没有完成这项更改"));
        QVERIFY(!services.listing()->services.first().disabled);
        // The next change clears the error.
        services.setEnabled(QStringLiteral("ds"), false);
        QVERIFY(!services.error());
        QTRY_VERIFY_WITH_TIMEOUT(services.listing()->services.first().disabled, kModelWait);
    }

    void aLoadStoppedByTheCloseShowsNothing()
    {
        ModelWorld world(true);
        ModelServices services(world.workspace, &world.remote);
        services.load();
        services.closed();
        // The connection to this computer ends, and the stopped load goes
        // no further: no list is asked for and no error shows.
        QTRY_VERIFY_WITH_TIMEOUT(world.remote.localPair().has_value(), kModelWait);
        QCoreApplication::processEvents();
        QCOMPARE(world.local.requestCount("GET model-services"), 0);
        QVERIFY(!services.error());
        QVERIFY(!services.listing());
        // Asked again, it loads.
        QVERIFY(world.loaded(services));
    }
};

} // namespace testmodelservicesmodel

QTEST_MAIN(testmodelservicesmodel::TestModelServicesModel)
#include "TestModelServicesModel.moc"
