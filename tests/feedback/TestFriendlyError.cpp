/*
 * Tests FriendlyError, which turns raw error texts and error objects into the short messages shown
 * to the user. It also decides whether a failure may be retried on its own and whether it reached
 * the host, and it picks a symbol for a message line. init builds a TestEnvironment set to
 * Chinese, so the expected strings defined once at the top compare untranslated; a few tests
 * switch the language through the environment's localization. Text rules are exercised through
 * sanitize and isRecoverableMessage. Typed errors go through message, isRecoverable and
 * reachedHost, including their exception_ptr overloads.
 */
#include "TestEnvironment.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "host-client/NetworkError.h"
#include "model/HostError.h"
#include "model/UnconfirmedHostError.h"
#include "platform/CancellationError.h"
#include "platform/JsonReader.h"
#include "relay/RelayError.h"

#include <QTest>

namespace testfriendlyerror {

namespace {
const QString dataSyncing = QStringLiteral("数据正在同步，请稍候再试");
const QString serviceBusy = QStringLiteral("服务正在响应，请稍候再试");
const QString waitingForHost = QStringLiteral("正在等待主机响应，请稍候");
const QString sentSyncing = QStringLiteral("消息已发出，正在同步对话状态");
const QString stopSent = QStringLiteral("已发送停止请求，正在同步状态");
const QString accountSwitched = QStringLiteral("已切换账号，请刷新后继续");
const QString tryLater = QStringLiteral("请稍候再试");
} // namespace

class TestFriendlyError : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // The source texts are the expectations: show them untranslated.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    // Dropping the environment after each test keeps a language change in one test from reaching
    // the next.
    void cleanup() { m_env.reset(); }

    void sanitize_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // Empty or whitespace-only input falls back to tryLater.
        QTest::newRow("empty") << QString() << tryLater;
        QTest::newRow("only spaces") << u"   \n\t "_qs << tryLater;
        // A typographic apostrophe in couldn't still matches the could-not-be-read rule.
        QTest::newRow("typographic apostrophe")
            << u"The data couldn\u2019t be read because it is missing."_qs << dataSyncing;
        QTest::newRow("plain could not be read") << u"file could not be read"_qs << dataSyncing;
        // Matching ignores case, as NOT JSON here and HTTP 502 below show.
        QTest::newRow("not json") << u"Body is NOT JSON"_qs << dataSyncing;
        // A text that matches two rules takes the earlier group. Invalid response wins over
        // timeout, so the order of the rule groups decides the result.
        QTest::newRow("group 1 before group 3") << u"invalid response after timeout"_qs << dataSyncing;
        QTest::newRow("upper-case HTTP 502") << u"HTTP 502 Bad Gateway"_qs << serviceBusy;
        QTest::newRow("host request failed") << u"主机请求失败：磁盘"_qs << serviceBusy;
        QTest::newRow("internal server error") << u"Internal Server Error"_qs << serviceBusy;
        QTest::newRow("timed out at the end") << u"The request timed out"_qs << waitingForHost;
        QTest::newRow("offline") << u"You appear to be OFFLINE"_qs << waitingForHost;
        QTest::newRow("host unreachable") << u"暂时连不上主机"_qs << waitingForHost;
        // The no-session-ID phrase matches in any case, as well as in its Chinese form.
        QTest::newRow("no session id, any case") << u"Host DID NOT RETURN SESSION ID"_qs << sentSyncing;
        QTest::newRow("no session id, Chinese") << u"主机没有返回会话 ID"_qs << sentSyncing;
        // A reply that did not confirm the prompt still reached the host: it
        // may run, so the words must not ask for it to be sent again.
        QTest::newRow("not confirmed reached the host") << u"主机未确认消息"_qs << sentSyncing;
        QTest::newRow("not confirmed inside a sentence") << u"发送失败：主机未确认消息。"_qs << sentSyncing;
        QTest::newRow("could not stop") << u"Couldn't stop the job"_qs << stopSent;
        QTest::newRow("没能停止") << u"没能停止任务"_qs << stopSent;
        QTest::newRow("account switched") << u"账号已切换，请重试"_qs << accountSwitched;
        QTest::newRow("account list") << u"账号列表已更新"_qs << accountSwitched;
        // Text that matches no rule is shown as written, only trimmed of surrounding whitespace.
        QTest::newRow("unmatched English stays, trimmed")
            << u"  Folder Already Exists \n"_qs << u"Folder Already Exists"_qs;
    }
    void sanitize()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(FriendlyError::sanitize(raw), shown);
    }

    void unmatchedTextIsNotTranslated()
    {
        m_env->localization().setLanguage(Language::english);
        // A host text that happens to be a table key stays as the host wrote it.
        QCOMPARE(FriendlyError::sanitize(u"保存"_qs), u"保存"_qs);
        QCOMPARE(FriendlyError::sanitize(u"timeout"_qs), u"Waiting for the host to respond…"_qs);
    }

    void recoverableMessage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recoverable");
        // Statuses 429 and 408 count as temporary, while 404 further down is final.
        QTest::newRow("http 429") << u"HTTP 429 Too Many Requests"_qs << true;
        QTest::newRow("http 408") << u"http 408"_qs << true;
        QTest::newRow("missing") << u"field missing"_qs << true;
        QTest::newRow("malformed") << u"Malformed reply"_qs << true;
        QTest::newRow("超时") << u"请求超时"_qs << true;
        QTest::newRow("connection") << u"Connection reset"_qs << true;
        QTest::newRow("network") << u"Network is down"_qs << true;
        QTest::newRow("busy") << u"Server busy"_qs << true;
        QTest::newRow("稍后重试") << u"请稍后重试"_qs << true;
        QTest::newRow("正在同步") << u"数据正在同步"_qs << true;
        QTest::newRow("正在响应") << u"服务正在响应"_qs << true;
        QTest::newRow("无法连接") << u"无法连接到主机"_qs << true;
        QTest::newRow("http 404 is final") << u"HTTP 404"_qs << false;
        QTest::newRow("permission") << u"Permission denied"_qs << false;
        // The unconfirmed-prompt text maps to sentSyncing but is final, unlike the syncing texts
        // above it.
        QTest::newRow("not accepted is final") << u"主机未确认消息"_qs << false;
        // Empty text is never retryable.
        QTest::newRow("empty") << QString() << false;
    }
    void recoverableMessage()
    {
        QFETCH(QString, text);
        QFETCH(bool, recoverable);
        QCOMPARE(FriendlyError::isRecoverableMessage(text), recoverable);
    }

    void reachedHostOnlyForUnknownOutcomes()
    {
        // The English no-session phrase counts in any case.
        QVERIFY(FriendlyError::reachedHost(u"Did Not Return Session ID"_qs));
        QVERIFY(FriendlyError::reachedHost(u"主机没有返回会话 ID"_qs));
        QVERIFY(FriendlyError::reachedHost(u"主机未确认消息"_qs));
        QVERIFY(!FriendlyError::reachedHost(u"文件夹不存在"_qs));
    }

    // Whether a failure reached the host is read from the error, never from
    // its translated words: the same failure gets the same answer, and the
    // same words for it, in every language.
    void reachedHostIsTheSameInEveryLanguage_data()
    {
        QTest::addColumn<Language>("language");
        QTest::newRow("simplified Chinese") << Language::chinese;
        QTest::newRow("English") << Language::english;
        QTest::newRow("traditional Chinese") << Language::traditionalChinese;
    }
    void reachedHostIsTheSameInEveryLanguage()
    {
        QFETCH(Language, language);
        m_env->localization().setLanguage(language);
        // sent is computed under the row's language. It must equal both message for each
        // unconfirmed error and sentAndSyncing.
        const QString sent = L("消息已发出，正在同步对话状态");
        // Both unconfirmed errors are checked directly and wrapped in an exception_ptr, so the two
        // overloads must agree.
        for (const UnconfirmedHostError &reached :
             {UnconfirmedHostError::notConfirmed(), UnconfirmedHostError::noSessionReturned()}) {
            QVERIFY(FriendlyError::reachedHost(reached));
            QVERIFY(FriendlyError::reachedHost(std::make_exception_ptr(reached)));
            // Never tried again by itself, whatever its words contain.
            QVERIFY(!FriendlyError::isRecoverable(reached));
            QCOMPARE(FriendlyError::message(reached), sent);
        }
        QCOMPARE(FriendlyError::sentAndSyncing(), sent);
        // A new conversation whose job ended without naming it reached the
        // host; one that ended with its own error is that error.
        QVERIFY(FriendlyError::reachedHost(HostClient::StartFailed(L("主机没有返回会话 ID"), true)));
        QVERIFY(!FriendlyError::reachedHost(HostClient::StartFailed(u"磁盘已满"_qs, false)));
        // The same words in a plain host error decide nothing: a host's
        // refusal that quotes them is an ordinary failure.
        QVERIFY(!FriendlyError::reachedHost(HostError(L("主机未确认消息"), false, 400)));
        QVERIFY(!FriendlyError::reachedHost(HostError(u"网络连接已断开"_qs)));
        // An empty exception_ptr never counts as having reached the host.
        QVERIFY(!FriendlyError::reachedHost(std::exception_ptr()));
    }

    void messageForErrors()
    {
        // A 503 status replaces the host's text with serviceBusy, while a 404 leaves the text as
        // written. A server-error status decides before the text does.
        QCOMPARE(FriendlyError::message(HostError(u"会话已被删除"_qs, false, 503)), serviceBusy);
        QCOMPARE(FriendlyError::message(HostError(u"会话已被删除"_qs, false, 404)), u"会话已被删除"_qs);
        QCOMPARE(FriendlyError::message(HostError(u"request timed out"_qs)), waitingForHost);
        // Surrounding spaces are trimmed before the text rules are tried.
        QCOMPARE(FriendlyError::message(HostError(u"  主机未确认消息 "_qs)), sentSyncing);
        // The temporarily-unreachable flag does not change the text.
        QCOMPARE(FriendlyError::message(HostError(u"文件夹不存在"_qs, true)), u"文件夹不存在"_qs);
        // A decoding error always reads as dataSyncing, whatever path and reason it carries.
        QCOMPARE(FriendlyError::message(DecodingError(u"items[0].id"_qs, u"missing"_qs)), dataSyncing);
        QCOMPARE(FriendlyError::message(NetworkError(NetworkError::Code::cannotConnectToHost, u"refused"_qs)),
                 waitingForHost);
        // Relay hostOffline and busy both read as waitingForHost, while quota keeps RelayError's
        // own text for that kind.
        QCOMPARE(FriendlyError::message(RelayError(RelayError::Kind::hostOffline)), waitingForHost);
        QCOMPARE(FriendlyError::message(RelayError(RelayError::Kind::busy)), waitingForHost);
        QCOMPARE(FriendlyError::message(RelayError(RelayError::Kind::quota)),
                 RelayError::text(RelayError::Kind::quota));
        // A plain std::runtime_error is judged by its text; here, the HTTP 500 in it.
        QCOMPARE(FriendlyError::message(std::runtime_error("HTTP 500 from host")), serviceBusy);
        QCOMPARE(FriendlyError::message(std::make_exception_ptr(HostError(u"x"_qs, false, 429))),
                 serviceBusy);
    }

    void hostErrorTextIsLocalisedBeforeMatching()
    {
        m_env->localization().setLanguage(Language::english);
        // The host's text is first looked up in the current language, so a known host phrase comes
        // out in English.
        QCOMPARE(FriendlyError::message(HostError(u"没有这条会话"_qs, false, 404)),
                 u"This conversation no longer exists"_qs);
    }

    void recoverableErrors()
    {
        // A cancelled network request is retryable, as is a timed-out one.
        QVERIFY(FriendlyError::isRecoverable(NetworkError(NetworkError::Code::cancelled, u"cancelled"_qs)));
        // The workspace's own cancellation reads "cancelled", which no
        // message rule knows: it is judged by its type.
        QVERIFY(FriendlyError::isRecoverable(CancellationError()));
        QVERIFY(FriendlyError::isRecoverable(std::make_exception_ptr(CancellationError())));
        QVERIFY(FriendlyError::isRecoverable(NetworkError(NetworkError::Code::timedOut, u"t"_qs)));
        QVERIFY(FriendlyError::isRecoverable(DecodingError(u"a"_qs, u"b"_qs)));
        QVERIFY(FriendlyError::isRecoverable(RelayError(RelayError::Kind::rejected)));
        QVERIFY(FriendlyError::isRecoverable(RelayError(RelayError::Kind::malformed)));
        // Relay quota and tooLarge are final, while rejected and malformed above are retried.
        QVERIFY(!FriendlyError::isRecoverable(RelayError(RelayError::Kind::quota)));
        QVERIFY(!FriendlyError::isRecoverable(RelayError(RelayError::Kind::tooLarge)));
        // The temporarily-unreachable flag alone makes a HostError retryable, and so does a 504. A
        // 400 is retryable only when its text matches a retryable word.
        QVERIFY(FriendlyError::isRecoverable(HostError(u"nope"_qs, true)));
        QVERIFY(FriendlyError::isRecoverable(HostError(u"nope"_qs, false, 504)));
        QVERIFY(FriendlyError::isRecoverable(HostError(u"field missing"_qs, false, 400)));
        QVERIFY(!FriendlyError::isRecoverable(HostError(u"bad input"_qs, false, 400)));
        // A plain std::runtime_error is judged by its words: permission is final, network is
        // retryable.
        QVERIFY(!FriendlyError::isRecoverable(std::runtime_error("permission denied")));
        QVERIFY(FriendlyError::isRecoverable(std::runtime_error("network unreachable")));
    }

    void lineSymbols_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("symbol");
        // Network, Mac in any case and the 主机 row get the wifi symbol, sync words get the sync
        // arrows, and anything else gets the info circle.
        QTest::newRow("network") << u"Network down"_qs << u"wifi.exclamationmark"_qs;
        QTest::newRow("Mac, any case") << u"Waiting for the MAC"_qs << u"wifi.exclamationmark"_qs;
        QTest::newRow("主机") << u"主机请求失败"_qs << u"wifi.exclamationmark"_qs;
        QTest::newRow("syncing") << u"数据正在同步"_qs << u"arrow.triangle.2.circlepath"_qs;
        QTest::newRow("sync in English") << u"Sync pending"_qs << u"arrow.triangle.2.circlepath"_qs;
        QTest::newRow("nothing listed") << u"文件夹不存在"_qs << u"info.circle.fill"_qs;
    }
    void lineSymbols()
    {
        QFETCH(QString, message);
        QFETCH(QString, symbol);
        QCOMPARE(FriendlyError::lineSymbol(message), symbol);
    }
};

} // namespace testfriendlyerror

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the moc include is needed because
// the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(testfriendlyerror::TestFriendlyError)
#include "TestFriendlyError.moc"
