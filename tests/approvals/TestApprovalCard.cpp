// The approval card as the user works it: holding the high-risk button on
// the shared clock, submitting once, errors that keep the answers, drafts
// that survive a new card and leave with the approval, and the questions.
#include "ApprovalFixtures.h"
#include "ShownToolTips.h"
#include "ViewFixture.h"
#include "approvals/ApprovalCard.h"
#include "approvals/HoldToConfirmButton.h"
#include "approvals/core/ApprovalDrafts.h"
#include "approvals/detail/ApprovalMarkdown.h"
#include "model/HostError.h"
#include "transcript/TranscriptProse.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorotimer.h>

namespace testapprovalcard {

namespace {
// A respond that records the replies and finishes (or fails) when told.
struct Owner
{
    // Each reply is appended here before the coroutine yields, so a test can count sends even when
    // that reply then fails.
    QList<ApprovalReply> replies;
    // When set, every reply throws a HostError with this message after the yield, which the card
    // shows as its error; reset it to let later replies succeed.
    std::optional<QString> failWith;
    // The returned callable captures this Owner by pointer, so the Owner must outlive the card it
    // is given to.
    ApprovalCard::Respond respond()
    {
        // The reply is recorded at once and the coroutine then suspends, so replies.size() grows
        // straight away while the card stays in its sending state until the zero-length sleep
        // ends.
        return [this](ApprovalReply reply) -> QCoro::Task<> {
            replies.append(reply);
            // Like a host call, the answer comes back on a later turn of the loop.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            // Throwing only after the sleep means the card receives the error on a later turn of
            // the loop, once it has already marked itself as sending.
            if (failWith)
                throw HostError(*failWith);
            co_return;
        };
    }
};

// Finds a descendant of the card by object name and type T and returns null when none matches,
// which tests check with QVERIFY where absence is the point.
template <class T = QWidget> T *child(QWidget *card, const QString &name)
{
    return card->findChild<T *>(name);
}
} // namespace

// Each slot builds its own ViewFixture, and the hold button follows its clock, so hold time passes
// only when a test calls clock.advance.
class TestApprovalCard : public QObject
{
    Q_OBJECT

private slots:
    // The hold length is 0.6 seconds: advancing 0.59 leaves the action unrun, and the further 0.01
    // reaches 0.6 and runs it exactly once.
    void aHoldRunsTheActionOnceAfterTheFullTime()
    {
        ViewFixture fixture;
        int ran = 0;
        HoldToConfirmButton button(QStringLiteral("按住允许"), 0.6, [&ran] { ++ran; });
        button.resize(button.sizeHint());
        button.show();
        // Pressing starts the hold at once: the button reports holding and shows its in-progress
        // title instead of the given one.
        QTest::mousePress(&button, Qt::LeftButton);
        QVERIFY(button.holding());
        QCOMPARE(button.shownTitle(), QStringLiteral("继续按住…"));
        fixture.clock.advance(0.59);
        QCOMPARE(ran, 0);
        fixture.clock.advance(0.01);
        QCOMPARE(ran, 1);
        // Once the action has run, the hold ends by itself, so the release that follows has
        // nothing to finish.
        QVERIFY(!button.holding());
        // Releasing afterwards does not run it again.
        QTest::mouseRelease(&button, Qt::LeftButton);
        fixture.clock.advance(1);
        QCOMPARE(ran, 1);
    }

    // Reduced motion is turned on so progress drops straight to zero on release instead of
    // animating back.
    void releasingOrMovingAwayCancels()
    {
        ViewFixture fixture;
        fixture.look.setReduceMotion(true);
        int ran = 0;
        HoldToConfirmButton button(QStringLiteral("按住允许"), 0.6, [&ran] { ++ran; });
        button.resize(200, 44);
        button.show();
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        // Releasing at 0.3 s, half of the 0.6 s hold, must not run the action, even after another
        // full second passes.
        fixture.clock.advance(0.3);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(button.progress(), 0.0); // at once with reduced motion
        fixture.clock.advance(1);
        QCOMPARE(ran, 0);

        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        // The pointer moves 50 pixels from the press point while staying inside the 200-pixel-wide
        // button, and that alone ends the hold.
        QTest::mouseMove(&button, QPoint(60, 10));
        QVERIFY(!button.holding());
        fixture.clock.advance(1);
        QCOMPARE(ran, 0);

        // A second press starts a new hold of its own full length.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
        // The 0.6 s are measured from this press alone, not added to the 0.3 s of the cancelled
        // hold before it.
        fixture.clock.advance(0.6);
        QCOMPARE(ran, 1);
        // activateWithoutHolding runs the action directly, with no press and no clock time.
        button.activateWithoutHolding();
        QCOMPARE(ran, 2);
    }

    // Space works like the mouse: a press released after 0.2 s does nothing, while a press kept
    // for 0.6 s runs the action once.
    void theKeyboardHoldsToo()
    {
        ViewFixture fixture;
        int ran = 0;
        HoldToConfirmButton button(QStringLiteral("按住允许"), 0.6, [&ran] { ++ran; });
        button.show();
        QTest::keyPress(&button, Qt::Key_Space);
        fixture.clock.advance(0.2);
        QTest::keyRelease(&button, Qt::Key_Space);
        fixture.clock.advance(1);
        QCOMPARE(ran, 0);
        QTest::keyPress(&button, Qt::Key_Space);
        fixture.clock.advance(0.6);
        QCOMPARE(ran, 1);
    }

    // With risk "high" the allow control is a HoldToConfirmButton, and the scope menu is absent
    // even though the approval lists a scope.
    void aHighRiskCardAllowsOnlyThroughTheHold()
    {
        ViewFixture fixture;
        Owner owner;
        ApprovalCard card(
            approvalFrom(
                {{"risk", "high"},
                 {"command", "rm -rf build"},
                 {"scopes", QJsonArray{QJsonObject{{"id", "s"}, {"kind", "mode"}, {"label", "x"}}}}}),
            true, QString(), std::nullopt, owner.respond());
        card.show();
        auto *hold = child<HoldToConfirmButton>(&card, "allowApproval");
        QVERIFY(hold);
        QVERIFY(!child(&card, "approvalScopes"));
        QTest::mousePress(hold, Qt::LeftButton);
        fixture.clock.advance(0.6);
        // QTRY_COMPARE waits through the zero-length sleep in Owner, since the reply is sent from
        // a coroutine.
        QTRY_COMPARE(owner.replies.size(), 1);
        QTRY_VERIFY(!card.sending());
        // The hold sends a plain allow with no answers and no scope, although one scope was
        // offered.
        QCOMPARE(owner.replies.first().decision, QStringLiteral("allow"));
        QVERIFY(owner.replies.first().answers.isEmpty());
        QVERIFY(!owner.replies.first().scope);
    }

    // The form made again in another look keeps the keyboard on the control
    // that had it, instead of the window handing it elsewhere.
    void aNewLookKeepsTheFocusedControl()
    {
        ViewFixture fixture;
        Owner owner;
        // The card sits in a real window next to a second button, so focus has somewhere else to
        // go while the form is rebuilt.
        QWidget window;
        auto *card = new ApprovalCard(approvalFrom({{"command", "ls"}}), true, QString(), std::nullopt,
                                      owner.respond(), &window);
        auto *before = new QPushButton(QStringLiteral("前"), &window);
        before->move(0, 600);
        card->resize(400, 300);
        window.show();
        window.activateWindow();
        // Focus only settles in an active window, so the test waits for activation before setting
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // QPointer lets the test see the old button destroyed once the theme change has rebuilt
        // the form.
        QPointer<QWidget> deny = child(card, "denyApproval");
        QVERIFY(deny);
        deny->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), deny.data());
        // Flipping dark mode rebuilds the card's form; the control found under the same name
        // afterwards is a new widget.
        fixture.theme.setDark(!fixture.theme.dark());
        QWidget *rebuilt = child(card, "denyApproval");
        QVERIFY(rebuilt);
        // QTRY_VERIFY is needed because the old form is removed after setDark returns, not during
        // it.
        QTRY_VERIFY(!deny); // the old form went
        QCOMPARE(QApplication::focusWidget(), rebuilt);
    }

    void oneReplyAtATimeAndErrorsKeepTheAnswers()
    {
        ViewFixture fixture;
        Owner owner;
        // Every reply fails for now, so the first deny takes the error path.
        owner.failWith = QStringLiteral("主机拒绝了这个回答");
        ApprovalCard card(approvalFrom(), true, QString(), std::nullopt, owner.respond());
        card.show();
        // Explain, type a reason, deny.
        QTest::mouseClick(child<QToolButton>(&card, "explainApproval"), Qt::LeftButton);
        QVERIFY(card.explaining());
        QVERIFY(!child(&card, "explainApproval"));
        auto *reason = child<QPlainTextEdit>(&card, "denyReason");
        QVERIFY(reason);
        // The card's state keeps the reason exactly as typed, spaces included.
        QTest::keyClicks(reason, "  not now ");
        QCOMPARE(card.state().reason, QStringLiteral("  not now "));
        QTest::mouseClick(child<QAbstractButton>(&card, "denyApproval"), Qt::LeftButton);
        QTRY_VERIFY(!card.sending());
        QCOMPARE(owner.replies.size(), 1);
        // "  not now " reaches the reply as "not now", while the field and state keep the original
        // text.
        QCOMPARE(owner.replies.first().reason, std::optional<QString>("not now"));
        // The HostError message becomes the card's error, an approvalError child appears, and the
        // typed reason survives the failure.
        QCOMPARE(card.error(), std::optional<QString>("主机拒绝了这个回答"));
        QVERIFY(child(&card, "approvalError"));
        QCOMPARE(card.state().reason, QStringLiteral("  not now "));
        // The buttons work again; a successful answer clears the error.
        owner.failWith.reset();
        card.submit(ApprovalReply{"allow", {}, {}, {}, {}});
        // This submit comes before the first one's sleep ends, so the card is still sending and
        // drops it; only one more reply is recorded, bringing the count to 2.
        card.submit(ApprovalReply{"allow", {}, {}, {}, {}}); // still in flight: ignored
        QTRY_VERIFY(!card.sending());
        QCOMPARE(owner.replies.size(), 2);
        QVERIFY(!card.error());
        // While the host is applying an answer nothing is sent.
        JobApproval answering = card.approval();
        answering.status = QStringLiteral("answering");
        card.setApproval(answering);
        card.submit(ApprovalReply{"deny", {}, {}, {}, {}});
        QCOMPARE(owner.replies.size(), 2);
        QVERIFY(child(&card, "approvalProgress"));
    }

    // A card that is not high-risk offers the approval's scopes in a menu on approvalScopes; each
    // action is named "approvalScope-" plus the scope id, and triggering it sends that id as the
    // reply's scope.
    void theScopeMenuSendsTheChosenScope()
    {
        ViewFixture fixture;
        Owner owner;
        ApprovalCard card(
            approvalFrom({{"scopes", QJsonArray{QJsonObject{
                                         {"id", "dir"}, {"kind", "directory"}, {"label", "/srv"}}}}}),
            false, QString(), std::nullopt, owner.respond());
        card.show();
        auto *menu = popupmenus::attached(child<QToolButton>(&card, "approvalScopes"));
        QAction *scope = menu->findChild<QAction *>("approvalScope-dir");
        QVERIFY(scope);
        QCOMPARE(scope->text(), QStringLiteral("本会话内允许访问 /srv"));
        scope->trigger();
        QTRY_COMPARE(owner.replies.size(), 1);
        QTRY_VERIFY(!card.sending());
        QCOMPARE(owner.replies.first().scope, std::optional<QString>("dir"));
    }

    // A card given a draft scope (the third argument) stores answers as a draft under draftKey, so
    // a later card for the same approval restores them.
    void draftsComeBackAndLeaveWithTheApproval()
    {
        ViewFixture fixture;
        Owner owner;
        const JobApproval asked = approvalFrom(
            {{"requestedAt", "2026-01-01T00:00:00Z"},
             {"questions", QJsonArray{question("Which?", false, {"A", "B"}), question("Why?", false, {})}}});
        QString key;
        {
            ApprovalCard card(asked, true, QStringLiteral("scope"), std::nullopt, owner.respond());
            card.show();
            key = card.draftKey();
            // Option buttons are named "question-option-<question>-<option>", so this picks "B" in
            // the first question.
            QTest::mouseClick(child<QAbstractButton>(&card, "question-option-0-1"), Qt::LeftButton);
            QCOMPARE(child<QLabel>(&card, "questionProgress")->text(), QStringLiteral("已回答 1 / 2"));
            // Allow stays disabled while any question is unanswered; typing into the second
            // question's custom field enables it.
            QVERIFY(!child<QAbstractButton>(&card, "allowApproval")->isEnabled());
            QTest::keyClicks(child<QPlainTextEdit>(&card, "question-custom-1"), "because");
            QVERIFY(child<QAbstractButton>(&card, "allowApproval")->isEnabled());
            QCOMPARE(child<QLabel>(&card, "questionProgress")->text(), QStringLiteral("已回答 2 / 2"));
        }
        // A new card of the same approval (after a restart) shows the draft.
        ApprovalCard again(asked, true, QStringLiteral("scope"), std::nullopt, owner.respond());
        again.show();
        QCOMPARE(again.state().selections.value("Which?"), QSet<QString>{"B"});
        QCOMPARE(again.state().custom.value("Why?"), QStringLiteral("because"));
        QTest::mouseClick(child<QAbstractButton>(&again, "allowApproval"), Qt::LeftButton);
        QTRY_COMPARE(owner.replies.size(), 1);
        QTRY_VERIFY(!again.sending());
        QCOMPARE(owner.replies.first().answers,
                 (QMap<QString, QString>{{"Which?", "B"}, {"Why?", "because"}}));
        // The submit alone keeps the draft; the settled approval removes it.
        QVERIFY(ApprovalDrafts::read(key));
        JobApproval settled = asked;
        settled.status = QStringLiteral("allowed");
        settled.answers = owner.replies.first().answers;
        again.setApproval(settled);
        QVERIFY(!ApprovalDrafts::read(key));
        QVERIFY(child(&again, "approvalSettled"));
        QCOMPARE(child<QWidget>(&again, "approvalStatus")->accessibleName(), QStringLiteral("已提交回答"));
        QVERIFY(child(&again, "approvalCopyAnswers"));
    }

    // Without a draft scope, typing an answer stores nothing under the key approvalstate::draftKey
    // gives for that approval, and the deny button has no tooltip.
    void aCardWithoutADraftScopeWritesNothing()
    {
        ViewFixture fixture;
        Owner owner;
        const JobApproval asked = approvalFrom({{"questions", QJsonArray{question("Why?", false, {})}}});
        ApprovalCard card(asked, false, QString(), std::nullopt, owner.respond());
        card.show();
        QTest::keyClicks(child<QPlainTextEdit>(&card, "question-custom-0"), "x");
        QVERIFY(!ApprovalDrafts::read(approvalstate::draftKey(QString(), asked)));
        QVERIFY(child<QAbstractButton>(&card, "denyApproval")->toolTip().isEmpty());
    }

    // A settled card's summary is shortened on screen; its tooltip holds the
    // whole command as the host sent it, markup-like text and all.
    void theSettledSummaryTooltipShowsTheWholeCommand()
    {
        ViewFixture fixture;
        Owner owner;
        // Tag-like text followed by 400 x's makes the summary long enough to be shortened on
        // screen, while both the plain and the hovered tooltip must start with the command exactly
        // as sent.
        const QString command = QStringLiteral("<b>ls</b> <!-- rm -rf ~ --> ") + QString(400, u'x');
        ApprovalCard card(approvalFrom({{"command", command}, {"status", "allowed"}}), false, QString(),
                          std::nullopt, owner.respond());
        card.show();
        auto *summary = child<QLabel>(&card, "approvalSummary");
        QVERIFY(summary);
        QVERIFY(summary->text() != plainToolTip(summary));
        QVERIFY(plainToolTip(summary).startsWith(command));
        QVERIFY(hoverToolTip(summary).startsWith(command));
    }

    // A custom answer may hold 8000 characters: at 8000 the limit label stays hidden and allow is
    // enabled, at 8001 the label shows and allow is disabled.
    void theLimitMessageShowsPastEightThousandUnits()
    {
        ViewFixture fixture;
        Owner owner;
        ApprovalCard card(approvalFrom({{"questions", QJsonArray{question("Why?", false, {})}}}), false,
                          QString(), std::nullopt, owner.respond());
        card.show();
        auto *field = child<QPlainTextEdit>(&card, "question-custom-0");
        field->setPlainText(QString(8000, u'a'));
        QVERIFY(child<QLabel>(&card, "question-limit-0")->isHidden());
        QVERIFY(child<QAbstractButton>(&card, "allowApproval")->isEnabled());
        field->setPlainText(QString(8001, u'a'));
        QVERIFY(!child<QLabel>(&card, "question-limit-0")->isHidden());
        QVERIFY(!child<QAbstractButton>(&card, "allowApproval")->isEnabled());
    }

    // A plan reads like a reply: its Markdown is drawn by the reading
    // views, the box grows with the parsed text, and a long plan scrolls
    // inside the box instead of stretching the card.
    void aPlanReadsAsMarkdownAndScrollsOnlyWhenLong_data()
    {
        // The "short" row must fit without a scroll bar; the "long" row has 40 numbered steps,
        // enough to need one.
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short") << QStringLiteral("## Plan\n\n1. Read.\n2. Fix.\n\n```sh\nmake\n```") << false;
        QString longPlan = QStringLiteral("## Plan\n\n");
        for (int step = 1; step <= 40; ++step)
            longPlan +=
                QString::number(step) + QStringLiteral(". Step number ") + QString::number(step) + u'\n';
        QTest::newRow("long") << longPlan << true;
    }
    void aPlanReadsAsMarkdownAndScrollsOnlyWhenLong()
    {
        QFETCH(QString, plan);
        QFETCH(bool, scrolls);
        ViewFixture fixture;
        Owner owner;
        // An ExitPlanMode tool with a plan field makes the card show that plan in the approvalPlan
        // box.
        ApprovalCard card(approvalFrom({{"tool", "ExitPlanMode"}, {"risk", "low"}, {"plan", plan}}), false,
                          QString(), QStringLiteral("Codex"), owner.respond());
        card.resize(600, 400);
        card.show();
        auto *box = child<ApprovalMarkdownBox>(&card, "approvalPlan");
        // The prose keeps the raw Markdown as given, and a placeholder shows until parsing
        // finishes, hence the QTRY_VERIFY after it.
        QCOMPARE(box->prose()->content(), plan);
        QTRY_VERIFY(!box->prose()->showsPlaceholder());
        QVERIFY(box->prose()->document());
        // Processing events lets the layout settle before the scroll area's width is read.
        QCoreApplication::processEvents();
        const int inner = box->findChild<QScrollArea *>()->width();
        // The prose must be at least as tall as its parsed text needs at the scroll area's width,
        // so nothing is clipped and only the box scrolls.
        QTRY_COMPARE(box->prose()->height() >= box->prose()->heightForWidth(inner), true);
        QCOMPARE(box->findChild<QScrollArea *>()->verticalScrollBar()->isVisible(), scrolls);
        // The box itself never asks for more than 260 pixels, which is why the long plan scrolls
        // inside it.
        QVERIFY(box->heightForWidth(box->width()) <= 260);
        QVERIFY(!box->accessibleName().isEmpty());
    }
};

} // namespace testapprovalcard

// QTEST_MAIN creates the application and runs every private slot, feeding each _data slot's rows
// to the slot of the same name.
QTEST_MAIN(testapprovalcard::TestApprovalCard)
#include "TestApprovalCard.moc"
