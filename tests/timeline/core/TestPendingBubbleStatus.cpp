/*
 * Checks how PendingBubbleStatus::decide turns an OutboxSender::Item into what a pending bubble
 * shows: the status line, text, identifier, symbol, colour and which of retry, withdraw and
 * records are offered. It also checks how shownText picks the message body, and the PendingDots
 * timing math behind the animated dots. Every case builds its item through the local item helper.
 * init gives each test a fresh TestEnvironment in simplified Chinese, so expected texts are
 * Chinese literals unless a test switches the language itself.
 */
#include "TestEnvironment.h"
#include "feedback/FriendlyError.h"
#include "timeline/core/PendingBubbleStatus.h"

#include <cmath>

#include <QTest>

namespace testpendingbubblestatus {

using Line = PendingBubbleStatus::Line;
using Phase = OutboxSender::Phase;

namespace {
// Fixes id, text and draftText, so only the phase and the two failure flags vary. reachedHost and
// localImages keep their defaults, so tests that depend on them set them on the returned copy.
OutboxSender::Item item(Phase phase, bool editorFailed = false, bool startFailed = false)
{
    OutboxSender::Item i;
    i.id = u"REQ"_qs;
    i.text = u"hello"_qs;
    i.draftText = u"hello"_qs;
    i.phase = std::move(phase);
    i.editorFailed = editorFailed;
    i.startFailed = startFailed;
    return i;
}
} // namespace

// init and cleanup pair up, so a language set by one test slot is dropped before the next one
// starts.
class TestPendingBubbleStatus : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void linePerPhase_data()
    {
        QTest::addColumn<OutboxSender::Item>("input");
        QTest::addColumn<Line>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("records");
        // Sending and waiting each show their own line and identifier without records. Delivered
        // yields Line::none with null text and identifier, which compare equal to the default
        // QString columns.
        QTest::newRow("sending") << item(Phase::sending()) << Line::sending << u"正在发送"_qs
                                 << u"pendingSending"_qs << false;
        QTest::newRow("waiting") << item(Phase::waiting()) << Line::waiting << u"等待连接，恢复后自动发送"_qs
                                 << u"pendingWaiting"_qs << false;
        QTest::newRow("delivered shows no line")
            << item(Phase::delivered()) << Line::none << QString() << QString() << false;
        // For an uncertain phase the bubble text is the phase's own message, unchanged, and the
        // records link is offered.
        QTest::newRow("uncertain shows the host's words")
            << item(Phase::uncertain(u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs)) << Line::uncertain
            << u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs << u"pendingRecords"_qs << true;
    }
    void linePerPhase()
    {
        QFETCH(OutboxSender::Item, input);
        QFETCH(Line, line);
        QFETCH(QString, text);
        QFETCH(QString, identifier);
        QFETCH(bool, records);
        const PendingBubbleStatus s = PendingBubbleStatus::decide(input);
        QCOMPARE(s.line, line);
        QCOMPARE(s.text, text);
        QCOMPARE(s.identifier, identifier);
        QCOMPARE(s.showsRecords, records);
        // None of these non-failed phases offers retry or withdraw, not even uncertain.
        QVERIFY(!s.showsRetry && !s.showsWithdraw);
    }

    // Retry is offered unless the editor channel failed, or the host was
    // reached for anything but a conversation start; withdraw always.
    void retryVisibility_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("editorFailed");
        QTest::addColumn<bool>("startFailed");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("symbol");
        const QString reached = u"主机未确认消息"_qs;
        QTest::newRow("not reached") << u"network down"_qs << false << false << true
                                     << u"exclamationmark.circle"_qs;
        QTest::newRow("reached") << reached << false << false << false << u"arrow.triangle.2.circlepath"_qs;
        QTest::newRow("reached, failed start")
            << reached << false << true << true << u"arrow.triangle.2.circlepath"_qs;
        // startFailed is also true here, yet the failed editor channel still suppresses retry.
        QTest::newRow("editor failed")
            << u"network down"_qs << true << true << false << u"exclamationmark.circle"_qs;
    }
    void retryVisibility()
    {
        QFETCH(QString, message);
        QFETCH(bool, editorFailed);
        QFETCH(bool, startFailed);
        QFETCH(bool, retry);
        QFETCH(QString, symbol);
        const PendingBubbleStatus s =
            PendingBubbleStatus::decide(item(Phase::failed(message), editorFailed, startFailed));
        QCOMPARE(s.line, Line::failed);
        QCOMPARE(s.showsRetry, retry);
        QVERIFY(s.showsWithdraw);
        QCOMPARE(s.symbol, symbol);
        // The warning colour is tied to the exclamation symbol, so the circular-arrow symbol is
        // never drawn as a warning.
        QCOMPARE(s.warningColour, symbol == u"exclamationmark.circle");
    }

    // Whether a failure reached the host comes with the item, from the
    // failure itself: the bubble does not read it out of the translated words
    // it carries, so the same failure offers the same actions in every
    // language, and one offered no retry never asks to be sent again.
    void reachedIsReadFromTheItemInEveryLanguage_data()
    {
        QTest::addColumn<Language>("language");
        QTest::newRow("simplified Chinese") << Language::chinese;
        QTest::newRow("English") << Language::english;
        QTest::newRow("traditional Chinese") << Language::traditionalChinese;
    }
    void reachedIsReadFromTheItemInEveryLanguage()
    {
        QFETCH(Language, language);
        // The language changes after the environment was created, so each L() below returns the
        // text for the row's language, and the expected strings follow it.
        m_env->localization().setLanguage(language);
        // A failure that reached the host shows this text in place of its own message.
        const QString sent = L("消息已发出，正在同步对话状态");

        OutboxSender::Item unconfirmed = item(Phase::failed(L("主机未确认消息")));
        // Setting the flag on the item is what marks this failure as reached. The message passed
        // in is only translated words.
        unconfirmed.reachedHost = true;
        PendingBubbleStatus s = PendingBubbleStatus::decide(unconfirmed);
        QVERIFY(!s.showsRetry);
        QVERIFY(s.showsWithdraw);
        QCOMPARE(s.text, sent);
        QCOMPARE(s.symbol, u"arrow.triangle.2.circlepath"_qs);

        // A start whose job ended without a conversation goes again under a
        // new request: retry is offered.
        OutboxSender::Item start = item(Phase::failed(L("主机没有返回会话 ID")), false, true);
        // A failed start that reached the host keeps the same sent text but offers retry.
        start.reachedHost = true;
        s = PendingBubbleStatus::decide(start);
        QVERIFY(s.showsRetry);
        QCOMPARE(s.text, sent);

        const QString refusal = L("请求编号已用于不同内容");
        // reachedHost keeps its default here, so the failure's own words show, with retry and the
        // exclamation symbol.
        s = PendingBubbleStatus::decide(item(Phase::failed(refusal)));
        QVERIFY(s.showsRetry);
        QCOMPARE(s.text, refusal);
        QCOMPARE(s.symbol, u"exclamationmark.circle"_qs);
    }

    void failureTextIsTheReadableMessage()
    {
        const PendingBubbleStatus s = PendingBubbleStatus::decide(
            item(Phase::failed(u"{\"error\":{\"message\":\"quota used up\"}}"_qs)));
        // decide pulls error.message out of the JSON body and passes it through
        // FriendlyError::sanitize. The expected value runs through the same call, so the test does
        // not depend on what sanitize changes.
        QCOMPARE(s.text, FriendlyError::sanitize(u"quota used up"_qs));
    }

    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("photos");
        QTest::addColumn<QString>("shown"); // empty: nothing
        // With photos, a whitespace-only draft gives no shown text, and the placeholder in text
        // does not show.
        QTest::newRow("photos only") << u"[photo]"_qs << u"  \n"_qs << true << QString();
        QTest::newRow("text and photos") << u"look"_qs << u"look"_qs << true << u"look"_qs;
        // Without photos the item text shows even when the draft is empty. An empty text shows
        // nothing even when the draft is not.
        QTest::newRow("blank draft without photos") << u"sent"_qs << QString() << false << u"sent"_qs;
        QTest::newRow("empty text") << QString() << u"x"_qs << false << QString();
    }
    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(QString, draft);
        QFETCH(bool, photos);
        QFETCH(QString, shown);
        OutboxSender::Item i = item(Phase::sending());
        i.text = text;
        i.draftText = draft;
        if (photos)
            i.localImages = {QByteArray("png")};
        // shownText returns an optional. value_or turns nullopt into an empty string, so the empty
        // expected column stands for nothing shown.
        QCOMPARE(PendingBubbleStatus::shownText(i).value_or(QString()), shown);
    }

    void dots()
    {
        // At the reference moment dot 0 sits at the middle of its cycle.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // referenceSeconds counts seconds from the reference moment, so 1500 ms after it gives
        // 1.5.
        QCOMPARE(PendingDots::referenceSeconds(reference.addMSecs(1500)), 1.5);
        QCOMPARE(PendingDots::phase(0, 0, false), 0.5);
        QVERIFY(qAbs(PendingDots::phase(0.3, 0, false) - 1.0) < 1e-9); // a quarter cycle: the top
        QVERIFY(qAbs(PendingDots::phase(1.2 + 0.3, 0, false) - 1.0) < 1e-9);
        // Each dot trails the one before by 0.9 radians.
        QVERIFY(qAbs(PendingDots::phase(0, 1, false) - (std::sin(-0.9) + 1) / 2) < 1e-9);
        // Opacity maps phase 0 to 0.35 and phase 1 to full opacity. Lift at the top of the cycle
        // is 1.5.
        QCOMPARE(PendingDots::opacity(1.0), 1.0);
        QCOMPARE(PendingDots::opacity(0.0), 0.35);
        QCOMPARE(PendingDots::lift(1.0, false), 1.5);
        // Reduced motion: still, at 74 percent, unshifted.
        for (int dot = 0; dot < PendingDots::count; ++dot) {
            // With reduced motion the time passed in does not matter. Every dot gets a phase that
            // maps to opacity 0.74 and no lift.
            const double p = PendingDots::phase(12.34, dot, true);
            QVERIFY(qAbs(PendingDots::opacity(p) - 0.74) < 1e-9);
            QCOMPARE(PendingDots::lift(p, true), 0.0);
        }
    }
};

} // namespace testpendingbubblestatus

QTEST_GUILESS_MAIN(testpendingbubblestatus::TestPendingBubbleStatus)
#include "TestPendingBubbleStatus.moc"
