/*
 * Tests the pure rules in `conversationcards` that decide what a conversation screen shows. These
 * cover whether tail cards exist, when the checklist is hidden, which approval owns the keyboard
 * shortcuts, the draft scope key, the starting-progress card built from delivered outbox items,
 * how a withdrawn message merges into the composer and which feature name an answer counts under.
 * Small local builders make bare jobs, approvals and outbox items carrying only the fields these
 * rules read. The Chinese-language environment fixes the localized label that the progress card is
 * compared with.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationCardRules.h"

#include <QTest>

namespace testconversationcards {

namespace {
// Builds a job with the fixed id j on account acc; `draftScope` below joins these two onto the
// scope.
Job job(const QString &status)
{
    Job j;
    j.id = QStringLiteral("j");
    j.accountId = QStringLiteral("acc");
    j.kind = QStringLiteral("prompt");
    j.status = status;
    return j;
}

JobApproval approval(const QString &id, const QString &status)
{
    JobApproval a;
    a.id = id;
    a.status = status;
    return a;
}

// `deliveredAt` defaults to none, and `startingProgress` then starts its clock at the creation
// time.
OutboxSender::Item item(OutboxSender::Phase phase, const QDateTime &created,
                        std::optional<QDateTime> delivered = std::nullopt)
{
    OutboxSender::Item i;
    i.id = QStringLiteral("r");
    i.phase = phase;
    i.created = created;
    i.deliveredAt = delivered;
    return i;
}

// The creation time of every outbox item; the `startingProgress` rows place job end times before,
// at or after it.
const QDateTime t0 = QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00Z"), Qt::ISODate);
} // namespace

class TestConversationCards final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // Any one source of tail content yields cards. An uncertain round shows a card until
    // `reconciledAt` is set. Approvals show even when all are answered, but an empty list does
    // not. An editor session counts only while waiting, not while busy.
    void tailCards_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("checklist");
        QTest::addColumn<std::optional<Job>>("latest");
        QTest::addColumn<std::optional<QString>>("editorStatus");
        QTest::addColumn<bool>("cards");
        using J = std::optional<Job>;
        using O = std::optional<QString>;
        QTest::newRow("nothing") << false << false << J() << O() << false;
        QTest::newRow("pending message") << true << false << J() << O() << true;
        QTest::newRow("checklist") << false << true << J() << O() << true;
        Job uncertain = job("uncertain");
        QTest::newRow("unconfirmed round") << false << false << J(uncertain) << O() << true;
        uncertain.reconciledAt = QStringLiteral("2026-01-01T10:00:00Z");
        QTest::newRow("acknowledged round") << false << false << J(uncertain) << O() << false;
        Job answered = job("exited");
        answered.approvals = QList<JobApproval>{approval("a1", "allowed")};
        QTest::newRow("answered approvals still show") << false << false << J(answered) << O() << true;
        Job none = job("exited");
        none.approvals = QList<JobApproval>{};
        QTest::newRow("an empty approval list") << false << false << J(none) << O() << false;
        QTest::newRow("editor waiting") << false << false << J() << O("waiting") << true;
        QTest::newRow("editor busy") << false << false << J() << O("busy") << false;
    }
    void tailCards()
    {
        QFETCH(bool, pending);
        QFETCH(bool, checklist);
        QFETCH(std::optional<Job>, latest);
        QFETCH(std::optional<QString>, editorStatus);
        QFETCH(bool, cards);
        // The editor session exists only for rows that give it a status.
        std::optional<EditorSession> editor;
        if (editorStatus) {
            editor.emplace();
            editor->status = *editorStatus;
        }
        QCOMPARE(conversationcards::hasTailCards(pending, checklist, latest, editor), cards);
    }

    // The first argument says whether there is a checklist, and the last two are the suppressed
    // round and the current round. The checklist hides only when both rounds are set and equal. It
    // shows when either is missing, and never shows without a checklist.
    void theChecklistHidesOnlyForItsSuppressedRound()
    {
        QVERIFY(conversationcards::showsChecklist(true, std::nullopt, QStringLiteral("r1")));
        QVERIFY(!conversationcards::showsChecklist(true, QStringLiteral("r1"), QStringLiteral("r1")));
        QVERIFY(conversationcards::showsChecklist(true, QStringLiteral("r1"), QStringLiteral("r2")));
        QVERIFY(conversationcards::showsChecklist(true, QStringLiteral("r1"), std::nullopt));
        QVERIFY(!conversationcards::showsChecklist(false, std::nullopt, std::nullopt));
    }

    void onlyTheFirstPendingApprovalOwnsTheShortcuts()
    {
        // The owner is the index of the first pending approval, so b at 1 rather than c. With none
        // pending, and one still answering does not count, there is no owner.
        QCOMPARE(conversationcards::shortcutOwner(
                     {approval("a", "allowed"), approval("b", "pending"), approval("c", "pending")}),
                 qsizetype(1));
        QVERIFY(!conversationcards::shortcutOwner({approval("a", "allowed"), approval("b", "answering")}));
        // `draftScope` appends the job's account id and id to the scope with no separator: scope +
        // acc + j gives scopeaccj.
        QCOMPARE(conversationcards::draftScope(QStringLiteral("scope"), job("running")),
                 QStringLiteral("scopeaccj"));
    }

    // A starting card shows once an item is delivered and no ended job covers it. A job that ended
    // a minute before creation belongs to an earlier round, so the card shows. A job that ended
    // exactly at creation counts as this item's round and hides the card. A running job never
    // hides the card, even with a later `endedAt`.
    void startingProgress_data()
    {
        QTest::addColumn<QList<OutboxSender::Item>>("pending");
        QTest::addColumn<std::optional<Job>>("latest");
        QTest::addColumn<bool>("shows");
        using J = std::optional<Job>;
        const auto delivered = OutboxSender::Phase::delivered();
        QTest::newRow("nothing pending") << QList<OutboxSender::Item>{} << J() << false;
        QTest::newRow("still sending") << QList{item(OutboxSender::Phase::sending(), t0)} << J() << false;
        QTest::newRow("delivered, no job") << QList{item(delivered, t0)} << J() << true;
        Job ended = job("exited");
        ended.endedAt = QStringLiteral("2026-01-01T09:59:00Z");
        QTest::newRow("the job ended before it") << QList{item(delivered, t0)} << J(ended) << true;
        ended.endedAt = QStringLiteral("2026-01-01T10:00:00Z");
        QTest::newRow("its own round ended") << QList{item(delivered, t0)} << J(ended) << false;
        Job running = job("running");
        running.endedAt = QStringLiteral("2026-01-01T10:05:00Z");
        QTest::newRow("a running job does not hide it") << QList{item(delivered, t0)} << J(running) << true;
    }
    void startingProgress()
    {
        QFETCH(QList<OutboxSender::Item>, pending);
        QFETCH(std::optional<Job>, latest);
        QFETCH(bool, shows);
        const auto progress = conversationcards::startingProgress(pending, latest);
        QCOMPARE(progress.has_value(), shows);
        // The expected start is t0, because these items carry no delivery time.
        if (progress)
            QCOMPARE(*progress, RunProgress::starting(QStringLiteral("思考中…"), t0));
    }

    void theDeliveryTimeStartsTheClock()
    {
        // A delivery five seconds after creation moves the card's start from creation to delivery.
        const QDateTime delivered = t0.addSecs(5);
        const auto progress = conversationcards::startingProgress(
            {item(OutboxSender::Phase::delivered(), t0, delivered)}, std::nullopt);
        QCOMPARE(*progress, RunProgress::starting(QStringLiteral("思考中…"), delivered));
    }

    // With an empty composer, the withdrawn text becomes the draft and the given quote is used.
    // With an existing draft, the withdrawn text goes first, joined by a newline, and the
    // composer's own quote is kept over the given one.
    void aWithdrawnMessageGoesBeforeTheDraft()
    {
        const auto empty = conversationcards::withdrawnIntoComposer({QString(), std::nullopt},
                                                              QStringLiteral("back"), QStringLiteral("q"));
        QCOMPARE(empty.draft, QStringLiteral("back"));
        QCOMPARE(empty.quote, QStringLiteral("q"));
        const auto busy = conversationcards::withdrawnIntoComposer(
            {QStringLiteral("draft"), QStringLiteral("mine")}, QStringLiteral("back"), QStringLiteral("q"));
        QCOMPARE(busy.draft, QStringLiteral("back\ndraft"));
        QCOMPARE(busy.quote, QStringLiteral("mine"));
    }

    // An approval carrying questions counts as `question_answered` whatever the answer. A plain
    // approval counts as `approval_allowed` or `approval_denied` according to the answer.
    void answersCountUnderTheirKind()
    {
        JobApproval question = approval("q", "pending");
        question.questions = QList<JobApproval::Question>{JobApproval::Question{}};
        QCOMPARE(conversationcards::answerFeature(question, QStringLiteral("deny")),
                 QStringLiteral("question_answered"));
        QCOMPARE(conversationcards::answerFeature(approval("a", "pending"), QStringLiteral("allow")),
                 QStringLiteral("approval_allowed"));
        QCOMPARE(conversationcards::answerFeature(approval("a", "pending"), QStringLiteral("deny")),
                 QStringLiteral("approval_denied"));
    }
};

} // namespace testconversationcards

// Runs the test class with a `QCoreApplication`, without a GUI application object.
QTEST_GUILESS_MAIN(testconversationcards::TestConversationCards)
#include "TestConversationCards.moc"
