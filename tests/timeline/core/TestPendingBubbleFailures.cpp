#include "SettleWork.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-client/ReceiptSupport.h"
#include "outbox/OutboxSender.h"
#include "timeline/core/PendingBubbleStatus.h"

#include <QJsonArray>
#include <QTest>
#include <QUuid>

namespace testpendingbubblefailures {

// A prompt sent through the outbox fails at the stand-in host; its bubble
// must offer the same actions whatever the language, and say what fits
// them: a prompt the host may already hold gets no retry, which could run
// it twice, and is not asked to be sent again.
class TestPendingBubbleFailures final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    std::unique_ptr<StandInHost> m_host;

private slots:
    void initTestCase() { m_host = std::make_unique<StandInHost>(); }
    void cleanupTestCase() { m_host.reset(); }
    void init() { m_host->resetTestState(); }

    void sameFailureSameActionsInEveryLanguage_data()
    {
        QTest::addColumn<Language>("language");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("reached");
        const QList<std::pair<const char *, Language>> languages{
            {"simplified Chinese", Language::chinese},
            {"English", Language::english},
            {"traditional Chinese", Language::traditionalChinese}};
        for (const auto &[name, language] : languages) {
            // The host answered but confirmed nothing: it may still run it.
            QTest::addRow("%s: unconfirmed", name) << language << 200 << u"{}"_qs << true;
            // A refusal: nothing ran, sending again is safe.
            QTest::addRow("%s: refused", name)
                << language << 403 << u"{\"error\":\"这个文件夹不能用\"}"_qs << false;
        }
    }
    void sameFailureSameActionsInEveryLanguage()
    {
        QFETCH(Language, language);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, reached);
        TestEnvironment env(language);
        const HostClient client(m_host->pairing());
        ReceiptSupport::record(client.localScope(), 2);
        m_host->injectFaults(QJsonArray{
            QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"status", status}, {"body", reply}}});
        OutboxSender sender;
        PromptJob job;
        job.accountId = m_host->demoAccount();
        job.prompt = QStringLiteral("deploy");
        job.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString id = sender.send(OutboxSender::Prompt{
            .client = client, .job = job, .files = {}, .text = QStringLiteral("deploy")});
        QTRY_VERIFY_WITH_TIMEOUT(
            sender.item(id) && sender.item(id)->phase.kind == OutboxSender::Phase::Kind::failed, 30000);

        const OutboxSender::Item item = *sender.item(id);
        QCOMPARE(item.reachedHost, reached);
        const PendingBubbleStatus shown = PendingBubbleStatus::decide(item);
        QCOMPARE(shown.line, PendingBubbleStatus::Line::failed);
        QCOMPARE(shown.showsRetry, !reached);
        QVERIFY(shown.showsWithdraw);
        QCOMPARE(shown.text, reached ? L("消息已发出，正在同步对话状态") : u"这个文件夹不能用"_qs);
        QCOMPARE(shown.symbol, reached ? u"arrow.triangle.2.circlepath"_qs : u"exclamationmark.circle"_qs);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        QVERIFY(settlework::settle(nullptr));
    }
};

} // namespace testpendingbubblefailures

QTEST_GUILESS_MAIN(testpendingbubblefailures::TestPendingBubbleFailures)
#include "TestPendingBubbleFailures.moc"
