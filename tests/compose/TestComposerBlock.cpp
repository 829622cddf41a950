// The block notice: its texts by reason (the engine's display name, not its
// identifier) and when it offers the way to the account settings; the stop
// ring turns only without reduced motion.
#include "ComposerFixture.h"
#include "compose/ComposerBlockNotice.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace testcomposerblock {

class TestComposerBlock : public QObject
{
    Q_OBJECT

private slots:
    // The engine column is an identifier while the title shows its display name, e.g. codex gives
    // Codex CLI; the no-account row hides the button even with a callback.
    void noticeTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("withAccounts");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("button");
        using K = ComposerBlock::Kind;
        QTest::newRow("signed out") << int(K::signedOut) << "claude" << true << "此账号还没登录"
                                    << "请在电脑上打开「管理本机 CLI 账号」登录，或切换账号。" << true;
        QTest::newRow("signed out, nowhere to go")
            << int(K::signedOut) << "claude" << false << "此账号还没登录"
            << "请在电脑上打开「管理本机 CLI 账号」登录，或切换账号。" << false;
        QTest::newRow("engine missing") << int(K::engineMissing) << "codex" << true << "没有找到 Codex CLI"
                                        << "请先在电脑上安装，再回来重试。" << true;
        QTest::newRow("no account") << int(K::noAccount) << "" << true << "还没有读到主机账号"
                                    << "请确认电脑已开机并运行 Razedu CLI，连上后即可发送。" << false;
    }
    void noticeTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, engine);
        QFETCH(bool, withAccounts);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(bool, button);
        ComposerFixture f;
        int opened = 0;
        // The kind travels as int in the data and is cast back; the callback counts clicks so
        // exactly one open can be checked.
        const ComposerBlock block{ComposerBlock::Kind(kind), engine};
        // An empty std::function means no account settings to open, which hides the button.
        ComposerBlockNotice notice(block, withAccounts ? std::function<void()>([&] { ++opened; })
                                                       : std::function<void()>());
        notice.show();
        QCOMPARE(notice.findChild<QLabel *>(QStringLiteral("composerBlockedTitle"))->text(), title);
        QCOMPARE(notice.findChild<QLabel *>(QStringLiteral("composerBlockedDetail"))->text(), detail);
        auto *accounts = notice.findChild<QPushButton *>(QStringLiteral("composerBlockedAccounts"));
        QCOMPARE(accounts->isVisible(), button);
        if (button) {
            QTest::mouseClick(accounts, Qt::LeftButton);
            QCOMPARE(opened, 1);
        }
    }

    // The ring spins when shown normally; with reduced motion it neither turns nor leaves its
    // angle off 0.
    void stopRingTurnsOnlyWithMotion()
    {
        ComposerFixture f;
        SpinningRing ring(26, stopRingStyle());
        ring.show();
        QVERIFY(ring.turning());
        // The ring is hidden before the setting changes and shown again, so the second check
        // covers a ring started under reduced motion.
        ring.hide();
        f.kit.look.setReduceMotion(true);
        ring.show();
        QVERIFY(!ring.turning());
        QCOMPARE(ring.angle(), 0.0);
    }
};

} // namespace testcomposerblock

QTEST_MAIN(testcomposerblock::TestComposerBlock)
#include "TestComposerBlock.moc"
