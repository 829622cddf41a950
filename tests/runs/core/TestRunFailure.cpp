/*
 * Checks how a failed run is explained to the user. RunFailure maps an error code, error text and
 * agent name to a title, guidance and a primary remedy of retry or handoff, and its readable
 * function shortens raw error text. runoutcome gives the outcome title and symbol, a headline with
 * an optional duration and the tail of a log. Expected texts are Chinese because the environment
 * is built with Language::chinese.
 */
#include "TestEnvironment.h"
#include "model/Job.h"
#include "runs/core/RunFailure.h"
#include "runs/core/RunOutcome.h"

#include <QTest>

namespace testrunfailure {

class TestRunFailure final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // Codes must match exactly, so QUOTA falls back to the generic title and the default guidance.
    // Quota, context length and missing session offer handoff first, and every other row offers
    // retry. An empty agent name becomes CLI in the title. With no code, the guidance is the
    // readable error message, taken from a JSON message field when one exists; whitespace-only
    // text falls back to the default.
    void codes_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("guidance");
        QTest::addColumn<bool>("handoff");
        using O = std::optional<QString>;
        // Shared sign-in guidance for auth_required rows whose error text names no API key.
        const QString signIn =
            QStringLiteral("在账号列表里点「登录」，到电脑的浏览器完成授权，再重试这条消息。");
        QTest::newRow("quota") << O(QStringLiteral("quota")) << O() << QStringLiteral("Codex")
                               << QStringLiteral("Codex 的额度暂时用完了")
                               << QStringLiteral("可以稍后重试，或把对话接力给其他 CLI 继续。") << true;
        QTest::newRow("quota without agent")
            << O(QStringLiteral("quota")) << O() << QString() << QStringLiteral("CLI 的额度暂时用完了")
            << QStringLiteral("可以稍后重试，或把对话接力给其他 CLI 继续。") << true;
        // An error naming the provider's API key variable switches the guidance from signing in to
        // saving a key.
        QTest::newRow("auth with DeepSeek key")
            << O(QStringLiteral("auth_required")) << O(QStringLiteral("missing DEEPSEEK_API_KEY"))
            << QStringLiteral("DeepSeek") << QStringLiteral("DeepSeek 需要重新登录")
            << QStringLiteral(
                   "DeepSeek 还没有可用的 API Key。在电脑终端运行 dsh web，到 Models 页面保存后再重试。")
            << false;
        QTest::newRow("auth") << O(QStringLiteral("auth_required")) << O(QStringLiteral("expired"))
                              << QStringLiteral("Claude") << QStringLiteral("Claude 需要重新登录") << signIn
                              << false;
        QTest::newRow("network") << O(QStringLiteral("network")) << O() << QStringLiteral("A")
                                 << QStringLiteral("A 暂时连不上服务")
                                 << QStringLiteral("网络恢复后重试即可，对话内容不会丢失。") << false;
        QTest::newRow("context") << O(QStringLiteral("context_length")) << O() << QStringLiteral("A")
                                 << QStringLiteral("对话已超出 A 的上下文上限")
                                 << QStringLiteral("接力到新会话会带上精简摘要继续。") << true;
        QTest::newRow("session missing")
            << O(QStringLiteral("session_missing")) << O() << QStringLiteral("A")
            << QStringLiteral("A 无法续接这条会话")
            << QStringLiteral("可以接力到新会话继续，原有记录保持不变。") << true;
        QTest::newRow("cli missing") << O(QStringLiteral("cli_missing")) << O() << QStringLiteral("A")
                                     << QStringLiteral("这台电脑上没有找到 A")
                                     << QStringLiteral("请在这台电脑上安装或重新连接该 CLI 后重试。")
                                     << false;
        QTest::newRow("code in other case")
            << O(QStringLiteral("QUOTA")) << O() << QStringLiteral("A")
            << QStringLiteral("A 没有完成这次回复") << QStringLiteral("任务未正常结束") << false;
        // JSON string escapes are decoded, so the escaped quotes and backslash appear as plain
        // characters in the guidance.
        QTest::newRow("json message")
            << O() << O(QStringLiteral("{\"error\":{\"message\":\"say \\\"hi\\\" \\\\ now\"}}"))
            << QStringLiteral("A") << QStringLiteral("A 没有完成这次回复")
            << QStringLiteral("say \"hi\" \\ now") << false;
        // A JSON message that is present but empty yields empty guidance, not the default text.
        QTest::newRow("empty message is empty")
            << O() << O(QStringLiteral("{\"message\": \"\"}")) << QStringLiteral("A")
            << QStringLiteral("A 没有完成这次回复") << QString() << false;
        QTest::newRow("blank error") << O() << O(QStringLiteral("  \n ")) << QStringLiteral("A")
                                     << QStringLiteral("A 没有完成这次回复")
                                     << QStringLiteral("任务未正常结束") << false;
    }

    void codes()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, agent);
        QFETCH(bool, handoff);
        const RunFailure failure(code, error, agent);
        QTEST(failure.title, "title");
        QTEST(failure.guidance, "guidance");
        QCOMPARE(failure.primary, handoff ? RunFailure::Remedy::handoff : RunFailure::Remedy::retry);
    }

    // readable returns nothing for absent or whitespace-only text. Text up to 240 characters is
    // kept whole; longer text is cut to 237 characters plus an ellipsis, so 300 x characters give
    // 238. Length counts characters as the user sees them, so 241 waves with a skin-tone modifier
    // become 237 waves plus the ellipsis.
    void readableCutsLongText()
    {
        QVERIFY(!RunFailure::readable(std::nullopt));
        QVERIFY(!RunFailure::readable(QStringLiteral(" \t")));
        const QString plain(300, u'x');
        const QString cut = *RunFailure::readable(plain);
        QCOMPARE(cut, QString(237, u'x') + QStringLiteral("…"));
        QCOMPARE(*RunFailure::readable(QString(240, u'y')), QString(240, u'y'));
        // Characters as the user sees them: an emoji with its modifier counts once.
        const QString wave = QStringLiteral("👋🏽");
        QString longWaves;
        for (int i = 0; i < 241; ++i)
            longWaves += wave;
        QString expected;
        for (int i = 0; i < 237; ++i)
            expected += wave;
        QCOMPARE(*RunFailure::readable(longWaves), expected + QStringLiteral("…"));
    }

    // A RunFailure built from a Job reads the job's errorCode, so network gives the
    // unreachable-service title with the agent name passed in.
    void jobFailure()
    {
        Job job;
        job.status = QStringLiteral("error");
        job.errorCode = QStringLiteral("network");
        QCOMPARE(RunFailure(job, QStringLiteral("Grok")).title, QStringLiteral("Grok 暂时连不上服务"));
    }

    // Uncertain wins over a stop request. An error text of INTERRUPTED, here with surrounding
    // whitespace and in capitals, reads as stopped, and exited reads as completed.
    void outcomePrecedence_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stopRequested");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("uncertain wins over stopped")
            << QStringLiteral("uncertain") << true << std::optional<QString>() << QStringLiteral("状态待确认")
            << QStringLiteral("questionmark.circle");
        QTest::newRow("interrupted error")
            << QStringLiteral("error") << false << std::optional<QString>(QStringLiteral(" INTERRUPTED\n"))
            << QStringLiteral("已停止") << QStringLiteral("stop.circle");
        QTest::newRow("stopped") << QStringLiteral("stopped") << false << std::optional<QString>()
                                 << QStringLiteral("已停止") << QStringLiteral("stop.circle");
        QTest::newRow("exited") << QStringLiteral("exited") << false << std::optional<QString>()
                                << QStringLiteral("已完成") << QStringLiteral("checkmark.circle");
    }

    void outcomePrecedence()
    {
        QFETCH(QString, status);
        QFETCH(bool, stopRequested);
        QFETCH(std::optional<QString>, error);
        Job job;
        job.status = status;
        if (stopRequested)
            job.stopRequested = true;
        job.error = error;
        const auto outcome = runoutcome::outcome(job);
        QTEST(outcome.title, "title");
        QTEST(outcome.symbol, "symbol");
        // headline is the title alone without a duration; otherwise it is the title, a middle dot
        // and the duration.
        QCOMPARE(runoutcome::headline(job, std::nullopt), outcome.title);
        QCOMPARE(runoutcome::headline(job, QStringLiteral("3 秒")),
                 outcome.title + QStringLiteral(" · 3 秒"));
    }

    // logTail keeps the last 5000 characters: a 12000-character a to z cycle yields
    // log.right(5000), and short text comes back unchanged.
    void logTail()
    {
        QString log;
        for (int i = 0; i < 12000; ++i)
            log += QChar(u'a' + i % 26);
        const QString tail = runoutcome::logTail(log);
        QCOMPARE(tail.size(), 5000);
        QCOMPARE(tail, log.right(5000));
        QCOMPARE(runoutcome::logTail(QStringLiteral("short")), QStringLiteral("short"));
        // A cut through a character drops its second half instead of showing a broken glyph.
        const QString emojiLog = QStringLiteral("x") + QString(4999, u'y').prepend(QStringLiteral("😀"));
        QVERIFY(!runoutcome::logTail(emojiLog).front().isLowSurrogate());
    }
};

} // namespace testrunfailure

QTEST_GUILESS_MAIN(testrunfailure::TestRunFailure)
#include "TestRunFailure.moc"
