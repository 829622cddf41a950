/*
 * Tests the bubble that stands for an outgoing message until it is delivered. The tests cover
 * which status line and buttons each outbox phase gets, how the line reads to a screen reader,
 * photo sizes, bubble width, the retry, records and withdraw callbacks, the waiting dots and light
 * and dark renders. Each test builds a PendingBubbleView from an item made by item() and finds its
 * children by object name. The kit fixture is recreated for each test, so language, clock, reduced
 * motion and haptics start fresh. The withdraw tests hold their coroutine at a Gate until they
 * emit opened, so they can check the bubble while a withdraw is in flight.
 */
#include "../ui-kit/KitFixture.h"
#include "timeline/PendingBubbleView.h"
#include "timeline/core/PendingBubbleStatus.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace testpendingbubble {

using Phase = OutboxSender::Phase;

namespace {
// Encodes a filled image with a darker centred ellipse as PNG bytes, because the item carries
// encoded bytes that the bubble has to decode. For 400 × 200 the ellipse spans 200 × 100 from
// (100, 50).
QByteArray png(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(color.darker(140));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(width / 4, height / 4, width / 2, height / 2));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The ID is always "req-1", so the retry and withdraw callbacks can be checked against it. Text
// and draft text both start as the given text; photosAndText overrides the draft text on its own.
OutboxSender::Item item(Phase phase, const QString &text = u"Please run the tests again."_qs)
{
    OutboxSender::Item i;
    i.id = u"req-1"_qs;
    i.text = text;
    i.draftText = text;
    i.phase = std::move(phase);
    return i;
}

// Every element of the accessible tree under `node`: its role and name.
void readAloud(QAccessibleInterface *node, QList<std::pair<QAccessible::Role, QString>> &heard)
{
    // Walks depth first, parent before children, and stops at a null or invalid interface.
    if (!node || !node->isValid())
        return;
    heard.append({node->role(), node->text(QAccessible::Name)});
    for (int i = 0; i < node->childCount(); ++i)
        readAloud(node->child(i), heard);
}

// True only when the child exists and would be visible whenever the root is, so a missing child
// counts as not shown.
bool shown(QWidget *root, const QString &name)
{
    QWidget *w = root->findChild<QWidget *>(name);
    return w && w->isVisibleTo(root);
}
} // namespace

// Lets a test hold a withdraw open until it decides how it ends.
class Gate final : public QObject
{
    Q_OBJECT
signals:
    // The withdraw lambdas co_await this signal, so the coroutine stays suspended until the test
    // emits it.
    void opened();
};

class TestPendingBubble final : public QObject
{
    Q_OBJECT
    std::unique_ptr<KitFixture> m_kit;

private slots:
    void init() { m_kit = std::make_unique<KitFixture>(Language::chinese); }
    void cleanup() { m_kit.reset(); }

    // The status line by phase, with retry only when sending again cannot
    // run the prompt twice (or the failed item is a conversation start) and
    // never for a prompt that failed in the editor channel.
    void statusByPhase_data()
    {
        // For each row, rest() lists the names from `all` that the row does not expect. The test
        // then requires those to be absent entirely, not just hidden. pendingDots is not in `all`,
        // so it is only ever checked as present.
        QTest::addColumn<OutboxSender::Item>("shownItem");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList all = {u"pendingSending"_qs, u"pendingWaiting"_qs, u"pendingRetry"_qs,
                                 u"pendingWithdraw"_qs, u"pendingRecords"_qs};
        const auto rest = [&all](const QStringList &present) {
            QStringList out = all;
            for (const QString &p : present)
                out.removeAll(p);
            return out;
        };
        QStringList p = {u"pendingSending"_qs, u"pendingDots"_qs};
        QTest::newRow("sending") << item(Phase::sending()) << p << rest(p);
        p = {u"pendingWaiting"_qs};
        QTest::newRow("waiting") << item(Phase::waiting()) << p << rest(p);
        p = {u"pendingRetry"_qs, u"pendingWithdraw"_qs};
        QTest::newRow("failed before the host") << item(Phase::failed(u"网络连接已断开"_qs)) << p << rest(p);
        p = {u"pendingWithdraw"_qs};
        // Like the row above, this item is failed; only its message differs, and here no retry is
        // offered.
        QTest::newRow("failed after reaching the host")
            << item(Phase::failed(u"主机未确认消息，请稍后查看"_qs)) << p << rest(p);
        OutboxSender::Item start = item(Phase::failed(u"主机未确认消息，请稍后查看"_qs));
        // With startFailed set, the same message as the previous row gets retry back.
        start.startFailed = true;
        p = {u"pendingRetry"_qs, u"pendingWithdraw"_qs};
        QTest::newRow("failed start that reached the host") << start << p << rest(p);
        OutboxSender::Item editor = item(Phase::failed(u"网络连接已断开"_qs));
        // editorFailed removes retry from a failure that would otherwise offer it.
        editor.editorFailed = true;
        p = {u"pendingWithdraw"_qs};
        QTest::newRow("failed in the editor channel") << editor << p << rest(p);
        p = {u"pendingRecords"_qs};
        QTest::newRow("uncertain") << item(Phase::uncertain(
                                          u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs))
                                   << p << rest(p);
        // Delivered: only the bubble remains, and all five status children are absent.
        QTest::newRow("delivered: bubble without a line")
            << item(Phase::delivered()) << QStringList{u"pendingBubble"_qs} << all;
    }
    void statusByPhase()
    {
        QFETCH(OutboxSender::Item, shownItem);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        PendingBubbleView view(shownItem, {});
        view.show();
        QVERIFY(shown(&view, u"pendingBubble"_qs));
        for (const QString &name : present)
            QVERIFY2(shown(&view, name), qPrintable(name));
        for (const QString &name : absent)
            QVERIFY2(!view.findChild<QWidget *>(name), qPrintable(name));
        QCOMPARE(view.objectName(), u"pendingMessage"_qs);
    }

    // A screen reader meets the status line as text: one static text that
    // reads the whole line, and no group around it named with the same
    // words. The first message's bubble on the welcome screen says
    // "消息已发出，正在同步对话状态" this way once the host may hold it.
    void statusLineIsTextToAScreenReader_data()
    {
        QTest::addColumn<OutboxSender::Item>("shownItem");
        QTest::addColumn<QString>("line");
        QTest::newRow("sending") << item(Phase::sending()) << u"正在发送"_qs;
        QTest::newRow("waiting") << item(Phase::waiting()) << u"等待连接，恢复后自动发送"_qs;
        QTest::newRow("failed before the host")
            << item(Phase::failed(u"网络连接已断开"_qs)) << u"网络连接已断开"_qs;
        OutboxSender::Item start = item(Phase::failed(u"主机未确认消息，请稍后查看"_qs));
        start.startFailed = true;
        QTest::newRow("a start that reached the host") << start << u"消息已发出，正在同步对话状态"_qs;
        QTest::newRow("uncertain") << item(Phase::uncertain(
                                          u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs))
                                   << u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs;
    }
    void statusLineIsTextToAScreenReader()
    {
        QFETCH(OutboxSender::Item, shownItem);
        QFETCH(QString, line);
        QCOMPARE(PendingBubbleStatus::decide(shownItem).text, line);
        PendingBubbleView view(shownItem, {});
        // The view is sized for 320 wide before show, so the accessible tree is built from a
        // laid-out view.
        view.resize(320, view.heightForWidth(320));
        view.show();
        QList<std::pair<QAccessible::Role, QString>> heard;
        readAloud(QAccessible::queryAccessibleInterface(&view), heard);
        QList<QAccessible::Role> saying;
        // Collects the role of every node whose name is exactly the line. Expecting just
        // [StaticText] rules out a second node, such as a group or button, that reads the same
        // words.
        for (const auto &[role, name] : std::as_const(heard))
            if (name == line)
                saying.append(role);
        QCOMPARE(saying, QList<QAccessible::Role>{QAccessible::StaticText});
    }

    void retryAndRecordsCallBack()
    {
        QStringList retried;
        int records = 0;
        PendingBubbleView::Actions actions;
        actions.retry = [&retried](const QString &id) { retried << id; };
        actions.showRecords = [&records] { ++records; };
        PendingBubbleView view(item(Phase::failed(u"网络连接已断开"_qs)), actions);
        view.show();
        // Retry hands the item's ID to the callback. Records is triggered from the keyboard with
        // Space while focused.
        auto *retry = view.findChild<QAbstractButton *>(u"pendingRetry"_qs);
        QCOMPARE(retry->text(), u"重试"_qs);
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retried, QStringList{u"req-1"_qs});

        // The same view takes the new item. Moving to uncertain removes the retry button and adds
        // the records button.
        view.setItem(item(Phase::uncertain(u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs)));
        QVERIFY(!view.findChild<QWidget *>(u"pendingRetry"_qs));
        auto *button = view.findChild<QAbstractButton *>(u"pendingRecords"_qs);
        QCOMPARE(button->text(), u"查看发送记录"_qs);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(records, 1);
        // The status text inside the uncertain block has the whole line as its accessible name.
        QWidget *line = view.findChild<QWidget *>(u"pendingUncertainText"_qs);
        QCOMPARE(QAccessible::queryAccessibleInterface(line->findChild<QWidget *>(u"pendingStatusText"_qs))
                     ->text(QAccessible::Name),
                 u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs);
    }

    // Photos only: the photos and no text; photos with typed text: both; a
    // photo whose bytes do not decode is left out.
    void photosAndText()
    {
        OutboxSender::Item photos = item(Phase::sending(), u"[attachments]"_qs);
        // Typed text made only of whitespace counts as no text, so no text label is made even
        // though `text` is not empty.
        photos.draftText = u"  \n"_qs;
        // The middle entry does not decode. Labels keep their list index, so photos 0 and 2 exist
        // and 1 does not.
        photos.localImages = {png(400, 200, Qt::darkCyan), QByteArray("not an image"), png(90, 120, Qt::red)};
        PendingBubbleView onlyPhotos(photos, {});
        QVERIFY(!onlyPhotos.findChild<QLabel *>(u"pendingText"_qs));
        auto *first = onlyPhotos.findChild<QLabel *>(u"pendingPhoto-0"_qs);
        QVERIFY(first);
        // Photos are scaled to fit a 220 square keeping their shape: 400 × 200 becomes 220 × 110.
        // For 90 × 120 the taller side grows to 220, and 90 × 220 / 120 = 165 gives 165 × 220.
        QCOMPARE(first->size(), QSize(220, 110));
        QVERIFY(!onlyPhotos.findChild<QLabel *>(u"pendingPhoto-1"_qs));
        // A small photo grows to fit the square too.
        QCOMPARE(onlyPhotos.findChild<QLabel *>(u"pendingPhoto-2"_qs)->size(), QSize(165, 220));

        photos.draftText = u"What is in these?"_qs;
        photos.text = u"What is in these?"_qs;
        PendingBubbleView both(photos, {});
        QCOMPARE(both.findChild<QLabel *>(u"pendingText"_qs)->text(), u"What is in these?"_qs);
        QVERIFY(both.findChild<QLabel *>(u"pendingPhoto-0"_qs));
    }

    // The bubble is no wider than its content and at most 560 wide, on the
    // trailing side.
    void bubbleWidth()
    {
        PendingBubbleView shortOne(item(Phase::sending(), u"ok"_qs), {});
        shortOne.resize(700, shortOne.heightForWidth(700));
        shortOne.show();
        QCoreApplication::processEvents();
        QWidget *bubble = shortOne.findChild<QWidget *>(u"pendingBubble"_qs);
        // The bubble for "ok" is narrower than 120 and ends on the view's last pixel column, the
        // trailing side.
        QVERIFY(bubble->width() < 120);
        QCOMPARE(bubble->geometry().right(), shortOne.width() - 1);

        PendingBubbleView longOne(
            item(Phase::sending(), QString(u"A long message that wraps. "_qs).repeated(20)), {});
        longOne.resize(900, longOne.heightForWidth(900));
        longOne.show();
        QCoreApplication::processEvents();
        // Twenty repetitions exceed the cap, so the bubble is exactly 560 wide. At 400 the text
        // wraps more, so the view needs more height than at 900.
        QCOMPARE(longOne.findChild<QWidget *>(u"pendingBubble"_qs)->width(), 560);
        QVERIFY(longOne.heightForWidth(400) > longOne.heightForWidth(900));
    }

    // Withdraw: no confirmation, disabled while it runs (a second click does
    // nothing), the prompt back into the composer when it succeeds.
    void withdrawRestores()
    {
        Gate gate;
        int calls = 0;
        QList<OutboxSender::Withdrawn> restored;
        PendingBubbleView::Actions actions;
        // `calls` counts how often withdraw starts; the lambda waits at the gate before returning
        // the text "typed " plus the ID.
        actions.withdraw = [&gate,
                            &calls](QString id) -> QCoro::Task<std::optional<OutboxSender::Withdrawn>> {
            ++calls;
            co_await qCoro(&gate, &Gate::opened);
            co_return OutboxSender::Withdrawn{u"typed "_qs + id, std::nullopt, {}};
        };
        actions.restore = [&restored](const OutboxSender::Withdrawn &w) { restored << w; };
        PendingBubbleView view(item(Phase::failed(u"网络连接已断开"_qs)), actions);
        view.show();
        auto *withdraw = view.findChild<QAbstractButton *>(u"pendingWithdraw"_qs);
        QCOMPARE(withdraw->text(), u"撤回"_qs);
        QTest::mouseClick(withdraw, Qt::LeftButton);
        // While the coroutine is suspended the view reports withdrawing and disables the button,
        // so the second click does not start a second call.
        QVERIFY(view.withdrawing());
        QVERIFY(!withdraw->isEnabled());
        QTest::mouseClick(withdraw, Qt::LeftButton);
        QCOMPARE(calls, 1);
        // Opening the gate resumes the coroutine. QTRY_VERIFY runs the event loop until the view
        // has handed the result to restore.
        emit gate.opened();
        QTRY_VERIFY(!view.withdrawing());
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.at(0).text, u"typed req-1"_qs);
        QVERIFY(view.findChild<QAbstractButton *>(u"pendingWithdraw"_qs)->isEnabled());
        QCOMPARE(Haptics::shared().played().last().kind, HapticKind::action);
    }

    // A withdraw that throws leaves the prompt and shows why under it until
    // the next attempt; one the host refuses gives nothing back.
    void withdrawFailsOrIsRefused()
    {
        Gate gate;
        bool fail = true;
        int restored = 0;
        PendingBubbleView::Actions actions;
        // With `fail` set the coroutine throws after the gate. With it cleared it returns nullopt,
        // which stands for a refusal.
        actions.withdraw = [&gate, &fail](QString) -> QCoro::Task<std::optional<OutboxSender::Withdrawn>> {
            co_await qCoro(&gate, &Gate::opened);
            if (fail)
                throw std::runtime_error("receipt lookup failed");
            co_return std::nullopt;
        };
        actions.restore = [&restored](const OutboxSender::Withdrawn &) { ++restored; };
        PendingBubbleView view(item(Phase::failed(u"网络连接已断开"_qs)), actions);
        view.show();
        QTest::mouseClick(view.findChild<QAbstractButton *>(u"pendingWithdraw"_qs), Qt::LeftButton);
        emit gate.opened();
        QTRY_VERIFY(!view.withdrawing());
        // After the throw the view ends withdrawing with a fixed Chinese error line, shows it, and
        // keeps retry.
        QCOMPARE(view.withdrawError(), std::optional(u"连接恢复后才能撤回，也可以直接重试。"_qs));
        QVERIFY(shown(&view, u"pendingWithdrawError"_qs));
        QVERIFY(shown(&view, u"pendingRetry"_qs)); // the prompt stays as it was

        fail = false;
        QTest::mouseClick(view.findChild<QAbstractButton *>(u"pendingWithdraw"_qs), Qt::LeftButton);
        // A new attempt clears the error at the click, before the gate opens.
        QVERIFY(!view.findChild<QWidget *>(u"pendingWithdrawError"_qs));
        QCOMPARE(view.withdrawError(), std::nullopt);
        emit gate.opened();
        QTRY_VERIFY(!view.withdrawing());
        // A refusal calls restore zero times and plays an attention haptic.
        QCOMPARE(restored, 0);
        QCOMPARE(Haptics::shared().played().last().kind, HapticKind::attention);
        // The owner hands over the item the host holds: the uncertain block.
        view.setItem(item(Phase::uncertain(u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs)));
        QVERIFY(shown(&view, u"pendingRecords"_qs));
        QVERIFY(!view.findChild<QWidget *>(u"pendingWithdraw"_qs));
    }

    // The owner may drop the bubble while it restores the prompt.
    void bubbleDroppedWhileRestoring()
    {
        Gate gate;
        // The first view is built with empty actions only so that `view` exists before the restore
        // lambda captures it by reference. It is deleted and replaced by the view that gets the
        // real actions.
        auto *view = new PendingBubbleView(item(Phase::failed(u"网络连接已断开"_qs)), {});
        PendingBubbleView::Actions actions;
        bool restored = false;
        actions.withdraw = [&gate](QString) -> QCoro::Task<std::optional<OutboxSender::Withdrawn>> {
            co_await qCoro(&gate, &Gate::opened);
            co_return OutboxSender::Withdrawn{};
        };
        // The restore callback deletes the view from inside the withdraw the view started, then
        // nulls the pointer the test checks afterwards.
        actions.restore = [&view, &restored](const OutboxSender::Withdrawn &) {
            restored = true;
            delete view;
            view = nullptr;
        };
        delete view;
        view = new PendingBubbleView(item(Phase::failed(u"网络连接已断开"_qs)), actions);
        QTest::mouseClick(view->findChild<QAbstractButton *>(u"pendingWithdraw"_qs), Qt::LeftButton);
        emit gate.opened();
        QTRY_VERIFY(restored);
        QCOMPARE(view, nullptr);
    }

    // The dots: a 1.2 s wave; with reduced motion they stand at 74 percent,
    // unshifted.
    void dots()
    {
        PendingDotsView dotsView;
        // With reduced motion, all three dots stand at opacity 0.74 with no lift.
        m_kit->look.setReduceMotion(true);
        for (int dot = 0; dot < 3; ++dot) {
            QVERIFY(qFuzzyCompare(dotsView.dotOpacity(dot), 0.74));
            QCOMPARE(dotsView.dotLift(dot), 0.0);
        }
        m_kit->look.setReduceMotion(false);
        const double before = dotsView.dotOpacity(0);
        // Motion uses the kit's fake clock. 0.3 s moves the first dot's opacity, and another 0.9 s
        // completes 1.2 s, bringing it back within 1e-6. The lift stays between 0 and 1.5.
        m_kit->clock.advance(0.3);
        QVERIFY(std::abs(dotsView.dotOpacity(0) - before) > 0.01);
        m_kit->clock.advance(0.9);
        QVERIFY(std::abs(dotsView.dotOpacity(0) - before) < 1e-6);
        QVERIFY(dotsView.dotLift(0) >= 0 && dotsView.dotLift(0) <= 1.5);
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        // English text and reduced motion keep the picture independent of the test language and of
        // the dots' phase. The page background uses the theme's paper colour.
        m_kit->env.localization().setLanguage(Language::english);
        m_kit->theme.setDark(dark);
        m_kit->look.setReduceMotion(true);
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline");
        QDir().mkpath(folder);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_kit->look.color(&Ink::paper));
        page.setPalette(palette);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(22);
        OutboxSender::Item withPhoto = item(Phase::sending(), u"Does the chart look right now?"_qs);
        withPhoto.localImages = {png(480, 300, QColor(0x4a, 0x90, 0xc2))};
        OutboxSender::Item failedWithError =
            item(Phase::failed(u"网络连接已断开"_qs), u"Withdraw this one"_qs);
        const QList<OutboxSender::Item> items = {
            withPhoto,
            item(Phase::waiting(), u"Run the linter on the whole tree."_qs),
            failedWithError,
            item(Phase::failed(u"主机未确认消息，请稍后查看"_qs), u"Deploy to staging"_qs),
            item(Phase::uncertain(u"主机已接收此请求，执行结果待确认；请勿重复发送"_qs),
                 u"Merge the release branch"_qs),
            item(Phase::delivered(), u"Thanks!"_qs)};
        for (const OutboxSender::Item &shownItem : items)
            layout->addWidget(new PendingBubbleView(shownItem, {}, &page));
        // The first resize gives the layout its width, so heightForWidth(640) on the next line is
        // measured at that width.
        page.resize(640, 10);
        page.resize(640, page.heightForWidth(640));
        page.show();
        QCoreApplication::processEvents();
        // Saves "pending-bubbles-light.png" or "pending-bubbles-dark.png" in the renders folder.
        QVERIFY(page.grab().save(folder +
                                 QStringLiteral("/pending-bubbles-%1.png").arg(dark ? "dark" : "light")));
    }
};

} // namespace testpendingbubble

QTEST_MAIN(testpendingbubble::TestPendingBubble)
#include "TestPendingBubble.moc"
