#include "HandoffSheetsWorld.h"
#include "handoff/core/HandoffSheetEnvironment.h"

#include <QTest>

namespace testhandoffsheetenvironment {

class TestHandoffSheetEnvironment : public QObject
{
    Q_OBJECT

private slots:
    // Every handoff asks the host for the mode the window remembers for the
    // target account, and for "acceptEdits" when the window remembers none.
    void aHandoffAsksForTheRememberedPermissionMode()
    {
        handoffworld::Environment env{SavedHost(), nullptr};
        QCOMPARE(env.permissionModeFor(QStringLiteral("demo-b")), QStringLiteral("acceptEdits"));

        QStringList asked;
        env.rememberedMode = [&](const QString &account) {
            asked.append(account);
            return account == u"demo-b" ? QStringLiteral("plan") : QStringLiteral("default");
        };
        QCOMPARE(env.permissionModeFor(QStringLiteral("demo-b")), QStringLiteral("plan"));
        QCOMPARE(env.permissionModeFor(QStringLiteral("demo")), QStringLiteral("default"));
        QCOMPARE(asked, QStringList({QStringLiteral("demo-b"), QStringLiteral("demo")}));
    }
};

} // namespace testhandoffsheetenvironment

QTEST_GUILESS_MAIN(testhandoffsheetenvironment::TestHandoffSheetEnvironment)
#include "TestHandoffSheetEnvironment.moc"
