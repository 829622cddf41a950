// The chat composer: the main button's states, the actions behind clicks,
// keys and the menu, the Return keys of the text view, typing and sending
// through the widgets, pasted images, the attachment limit, the error line's
// own dismissal, and pictures of the composer in both appearances.
#include "ComposerFixture.h"
#include "compose/AttachmentPicker.h"
#include "compose/ChatComposer.h"
#include "compose/ComposerBlockNotice.h"
#include "compose/core/DraftKeys.h"
#include "compose/NativeDraft.h"
#include "compose/PasteDraft.h"
#include "compose/QueueTray.h"
#include "ui-kit/ErrorLine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace testcomposer {

using namespace composerfixture;
using chatcomposer::Action;
using chatcomposer::ButtonState;

namespace {
// Builds the run state that the chatcomposer functions take, in the order canSend, busy, running,
// stopping, steerable, waits, picking; picking defaults to false because only two rows set it.
chatcomposer::Inputs inputs(bool canSend, bool busy, bool running, bool stopping, bool steerable, bool waits,
                            bool picking = false)
{
    chatcomposer::Inputs in;
    in.canSend = canSend;
    in.busy = busy;
    in.running = running;
    in.stopping = stopping;
    in.steerable = steerable;
    in.waits = waits;
    in.picking = picking;
    return in;
}

// Records each closure the composer fires as a word in log, so tests can assert on the order and
// count of calls. The lambdas hold a raw this, so a Calls must outlive every composer built from
// its closures; each test here declares it before the composer, so it is destroyed after it.
struct Calls
{
    QStringList log;
    ChatComposer::Closures closures()
    {
        ChatComposer::Closures c;
        c.submit = [this] { log << QStringLiteral("submit"); };
        c.stop = [this] { log << QStringLiteral("stop"); };
        c.queue = [this] { log << QStringLiteral("queue"); };
        c.interject = [this] { log << QStringLiteral("interject"); };
        c.onFocus = [this] { log << QStringLiteral("focus"); };
        // Only an expansion is logged by name; a collapse adds an empty string, which still counts
        // as an entry and shifts later positions in log.
        c.expansionChanged = [this](bool expanded) {
            log << (expanded ? QStringLiteral("expanded") : QString());
        };
        return c;
    }
};

// Makes count queued messages with ids q1, q2 and so on; only the second carries attachments (two
// files), so a tray of three mixes items with and without files.
QList<QueuedMessage> queued(int count)
{
    QList<QueuedMessage> items;
    for (int i = 1; i <= count; ++i) {
        QueuedMessage item;
        item.id = QStringLiteral("q%1").arg(i);
        item.prompt = QStringLiteral("排队的第 %1 条：把测试也跑一遍").arg(i);
        item.state = QStringLiteral("queued");
        if (i == 2)
            item.attachments = {QStringLiteral("a.png"), QStringLiteral("b.txt")};
        items << item;
    }
    return items;
}

// A PNG photo attachment whose height is three quarters of side, e.g. 40 gives 40×30; at such
// sizes the plan keeps a PNG as it is.
DraftAttachment photoAttachment(int side)
{
    return draftattachment::photo(encoded(picture(side, side * 3 / 4), "PNG"));
}

// Sends one key press straight to target with empty text; repeat marks it as auto-repeat, which
// the Return rules ignore except for Shift-Return.
void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
}
} // namespace

class TestComposer : public QObject
{
    Q_OBJECT

private slots:
    // Columns: the run state, then the expected ButtonState, glyph name, idle look, label,
    // tooltip, object identifier, enabled, the shortcut flag and whether the stop ring shows.
    void mainButtonFollowsTheRun_data()
    {
        QTest::addColumn<chatcomposer::Inputs>("in");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("shortcut");
        QTest::addColumn<bool>("ring");
        const QString sendTip = QStringLiteral("回车发送，Shift+回车换行");
        // An empty draft keeps the send look but is disabled and idle.
        QTest::newRow("empty draft") << inputs(false, false, false, false, false, false)
                                     << int(ButtonState::send) << "arrow.up" << true << "发送消息" << sendTip
                                     << "sendMessage" << false << true << false;
        QTest::newRow("sendable") << inputs(true, false, false, false, false, false) << int(ButtonState::send)
                                  << "arrow.up" << false << "发送消息" << sendTip << "sendMessage" << true
                                  << true << false;
        // Busy with no round running gives the sending state: no glyph, idle and disabled, while
        // the send label and tooltip stay.
        QTest::newRow("busy, no round")
            << inputs(true, true, false, false, false, false) << int(ButtonState::sending) << "" << true
            << "发送消息" << sendTip << "sendMessage" << false << true << false;
        // Once running is set, the main button is stop whenever nothing can be sent; the next two
        // rows show that busy or picking also give stop, even with a sendable draft.
        QTest::newRow("running, nothing to send")
            << inputs(false, false, true, false, true, false) << int(ButtonState::stop) << "stop.fill"
            << false << "停止执行"
            << "停止执行"
            << "stopMessage" << true << false << false;
        QTest::newRow("busy while running") << inputs(true, true, true, false, true, false)
                                            << int(ButtonState::stop) << "stop.fill" << false << "停止执行"
                                            << "停止执行"
                                            << "stopMessage" << true << false << false;
        QTest::newRow("picking while running") << inputs(true, false, true, false, true, false, true)
                                               << int(ButtonState::stop) << "stop.fill" << false << "停止执行"
                                               << "停止执行"
                                               << "stopMessage" << true << false << false;
        // Stopping keeps the stop state enabled but changes the label to 正在停止… and turns on the
        // ring; the tooltip stays 停止执行.
        QTest::newRow("stopping") << inputs(false, false, true, true, false, false) << int(ButtonState::stop)
                                  << "stop.fill" << false << "正在停止…"
                                  << "停止执行"
                                  << "stopMessage" << true << false << true;
        // With a sendable draft during a steerable round, waits picks the Return action: false
        // makes the button interject (arrow.up), true makes it queue (clock), and each tooltip
        // names Alt-Return as the other.
        QTest::newRow("steerable, return interjects")
            << inputs(true, false, true, false, true, false) << int(ButtonState::interject) << "arrow.up"
            << false << "插话"
            << "回车插话，Alt+回车排队到这一轮之后"
            << "sendMessage" << true << true << false;
        QTest::newRow("steerable, return queues") << inputs(true, false, true, false, true, true)
                                                  << int(ButtonState::queue) << "clock" << false << "排队发送"
                                                  << "回车排队到这一轮之后，Alt+回车插话"
                                                  << "sendMessage" << true << true << false;
        // A round that is not steerable can only queue, so the tooltip offers no Alt-Return.
        QTest::newRow("not steerable") << inputs(true, false, true, false, false, false)
                                       << int(ButtonState::queue) << "clock" << false << "排队发送"
                                       << "回车排队，这一轮结束后发送"
                                       << "sendMessage" << true << true << false;
    }
    // Passes the row's inputs through chatcomposer::mainButton and compares every field of the
    // result.
    void mainButtonFollowsTheRun()
    {
        QFETCH(chatcomposer::Inputs, in);
        QFETCH(int, state);
        QFETCH(QString, glyph);
        QFETCH(bool, idle);
        QFETCH(QString, label);
        QFETCH(QString, tooltip);
        QFETCH(QString, identifier);
        QFETCH(bool, enabled);
        QFETCH(bool, shortcut);
        QFETCH(bool, ring);
        ComposerFixture f;
        const auto button = chatcomposer::mainButton(in);
        QCOMPARE(int(button.state), state);
        QCOMPARE(button.glyph, glyph);
        QCOMPARE(button.idle, idle);
        QCOMPARE(button.label, label);
        QCOMPARE(button.tooltip, tooltip);
        QCOMPARE(button.identifier, identifier);
        QCOMPARE(button.enabled, enabled);
        QCOMPARE(button.shortcut, shortcut);
        QCOMPARE(button.ring, ring);
    }

    // Across the rows, send needs a sendable draft and no picking, queue needs a running round and
    // a sendable draft, interject also needs steering, and stop runs in every row except stopping.
    void actionsRunOnlyWhenTheyMay_data()
    {
        QTest::addColumn<chatcomposer::Inputs>("in");
        QTest::addColumn<QString>("runs"); // send, queue, interject, stop as 1/0
        QTest::addColumn<int>("click");
        QTest::addColumn<int>("alternate"); // -1: none
        QTest::addColumn<bool>("smallStop");
        QTest::newRow("idle, sendable")
            << inputs(true, false, false, false, false, false) << "1001" << int(Action::send) << -1 << false;
        QTest::newRow("idle, empty") << inputs(false, false, false, false, false, false) << "0001"
                                     << int(Action::send) << -1 << false;
        // The alternate is the other of interject and queue from the one Return does.
        QTest::newRow("running, interjects") << inputs(true, false, true, false, true, false) << "1111"
                                             << int(Action::send) << int(Action::queue) << true;
        QTest::newRow("running, queues, steerable") << inputs(true, false, true, false, true, true) << "1111"
                                                    << int(Action::send) << int(Action::interject) << true;
        QTest::newRow("running, queues, not steerable")
            << inputs(true, false, true, false, false, true) << "1101" << int(Action::send) << -1 << true;
        // Without steering, waits false still leaves queue as the Alt-Return action, while waits
        // true (the row above) leaves none.
        QTest::newRow("running, not steerable, waits not")
            << inputs(true, false, true, false, false, false) << "1101" << int(Action::send)
            << int(Action::queue) << true;
        // With nothing to send a click stops the round, queue is still the alternate, and the
        // small stop hides because the main button is already stop.
        QTest::newRow("running, empty") << inputs(false, false, true, false, true, false) << "0001"
                                        << int(Action::stop) << int(Action::queue) << false;
        // After a stop is asked for, stop no longer runs, yet send, queue and interject still do.
        QTest::newRow("stopping, sendable") << inputs(true, false, true, true, true, false) << "1110"
                                            << int(Action::send) << int(Action::queue) << true;
        QTest::newRow("picking") << inputs(true, false, false, false, false, false, true) << "0001"
                                 << int(Action::send) << -1 << false;
    }
    // Each of the four actions is checked against its character in runs, then the click action,
    // the Alt-Return alternate and whether the small stop shows.
    void actionsRunOnlyWhenTheyMay()
    {
        QFETCH(chatcomposer::Inputs, in);
        QFETCH(QString, runs);
        QFETCH(int, click);
        QFETCH(int, alternate);
        QFETCH(bool, smallStop);
        const QList<Action> order{Action::send, Action::queue, Action::interject, Action::stop};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(chatcomposer::runs(order[i], in), runs[i] == u'1');
        QCOMPARE(int(chatcomposer::click(in)), click);
        const auto alt = chatcomposer::alternate(in);
        QCOMPARE(alt ? int(*alt) : -1, alternate);
        QCOMPARE(chatcomposer::showsSmallStop(in), smallStop);
    }

    // A composer with no round running gets an empty menu. The titles lambda turns each item
    // without an action into "—", so separators compare as text.
    void contextMenuWhileARoundRuns()
    {
        ComposerFixture f;
        QVERIFY(chatcomposer::contextMenu(inputs(true, false, false, false, true, false)).isEmpty());
        const auto titles = [](const QList<chatcomposer::MenuItem> &items) {
            QStringList out;
            for (const auto &item : items)
                out << (item.action ? item.title : QStringLiteral("—"));
            return out;
        };
        // A steerable round lists interject, queue, a separator, then stop; without steering the
        // interject item is left out, and with nothing to send only stop remains, with no
        // separator.
        QCOMPARE(titles(chatcomposer::contextMenu(inputs(true, false, true, false, true, false))),
                 QStringList({"立即插话：加入正在进行的这一轮", "排队：这一轮结束后发送", "—", "停止执行"}));
        QCOMPARE(titles(chatcomposer::contextMenu(inputs(true, false, true, false, false, true))),
                 QStringList({"排队：这一轮结束后发送", "—", "停止执行"}));
        QCOMPARE(titles(chatcomposer::contextMenu(inputs(false, false, true, false, true, false))),
                 QStringList({"停止执行"}));
    }

    // The columns mirror draftkeys::action's arguments in order, followed by the expected action.
    void returnKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("composing");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<int>("action");
        using A = draftkeys::Action;
        const int none = Qt::NoModifier;
        // Plain Return and keypad Enter submit; an auto-repeat of Return is ignored.
        QTest::newRow("return") << int(Qt::Key_Return) << none << false << false << true << true
                                << int(A::submit);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << false
                                      << true << true << int(A::submit);
        QTest::newRow("held return") << int(Qt::Key_Return) << none << true << false << true << true
                                     << int(A::ignore);
        // Ctrl-Return submits even where no alternate exists, and its repeat is ignored too.
        QTest::newRow("ctrl-return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false
                                     << true << false << int(A::submit);
        QTest::newRow("held ctrl-return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << false
                                          << true << false << int(A::ignore);
        // Shift-Return inserts a newline whether held or not.
        QTest::newRow("shift-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false << false
                                      << true << true << int(A::newline);
        QTest::newRow("held shift-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false
                                           << true << true << int(A::newline);
        // Alt-Return runs the alternate only when there is one; otherwise it falls to standard, as
        // do Meta-Return and Shift-Alt-Return.
        QTest::newRow("alt-return") << int(Qt::Key_Return) << int(Qt::AltModifier) << false << false << true
                                    << true << int(A::alternate);
        QTest::newRow("held alt-return")
            << int(Qt::Key_Return) << int(Qt::AltModifier) << true << false << true << true << int(A::ignore);
        QTest::newRow("alt-return without alternate") << int(Qt::Key_Return) << int(Qt::AltModifier) << false
                                                      << false << true << false << int(A::standard);
        QTest::newRow("control (meta) return") << int(Qt::Key_Return) << int(Qt::MetaModifier) << false
                                               << false << true << true << int(A::standard);
        QTest::newRow("shift-alt-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier | Qt::AltModifier)
                                          << false << false << true << true << int(A::standard);
        // Return while an input method composes, Return in a read-only view, and any other key all
        // map to standard.
        QTest::newRow("while composing")
            << int(Qt::Key_Return) << none << false << true << true << true << int(A::standard);
        QTest::newRow("read-only") << int(Qt::Key_Return) << none << false << false << false << true
                                   << int(A::standard);
        QTest::newRow("another key") << int(Qt::Key_A) << none << false << false << true << true
                                     << int(A::standard);
    }
    // Rows store the modifiers as int, so they are cast back to Qt::KeyboardModifiers here.
    void returnKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, composing);
        QFETCH(bool, editable);
        QFETCH(bool, alternate);
        QFETCH(int, action);
        QCOMPARE(int(draftkeys::action(key, Qt::KeyboardModifiers(modifiers), repeat, composing, editable,
                                       alternate)),
                 action);
    }

    // Drives a real composer widget, so focus, key and input-method events go through the text
    // view and reach the closures in Calls.
    void typingShiftReturnAndReturnSend()
    {
        ComposerFixture f;
        DraftState draft;
        Calls calls;
        ChatComposer::Inputs in;
        in.placeholder = QStringLiteral("给 Claude 发消息");
        ChatComposer composer(draft, in, calls.closures());
        composer.resize(640, 200);
        composer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&composer));
        // Showing expands the composer, so its first log entry is "expanded".
        QCOMPARE(calls.log.first(), QStringLiteral("expanded"));
        auto *editor = composer.findChild<ImagePasteTextView *>(QStringLiteral("messageDraft"));
        QVERIFY(editor);
        QCOMPARE(editor->accessibleName(), QStringLiteral("给 Claude 发消息"));
        editor->setFocus();
        // Focus arrives through the event loop, so typing is polled until set; gaining focus then
        // logs "focus" as the newest entry.
        QTRY_VERIFY(composer.typing());
        QCOMPARE(calls.log.last(), QStringLiteral("focus"));

        // Nothing to send yet: Return does nothing.
        press(editor, Qt::Key_Return);
        QCOMPARE(calls.log.count(QStringLiteral("submit")), 0);

        // Chinese through an input method: nothing is sent while it composes.
        QInputMethodEvent composing(QStringLiteral("di yi hang"), {});
        QApplication::sendEvent(editor, &composing);
        QVERIFY(editor->composing());
        QVERIFY(!composer.draftBox()->placeholderShown());
        // Even with sending allowed, the rule maps Return while composing to standard, so the key
        // is left to the input method and cannot submit.
        in.state.canSend = true;
        composer.setInputs(in);
        QCOMPARE(
            int(draftkeys::action(Qt::Key_Return, Qt::NoModifier, false, editor->composing(), true, false)),
            int(draftkeys::Action::standard));
        // An event carrying only a commit string ends composing and puts 第一行 into the draft
        // without a submit.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("第一行"));
        QApplication::sendEvent(editor, &commit);
        QVERIFY(!editor->composing());
        QCOMPARE(calls.log.count(QStringLiteral("submit")), 0);
        // With sending off, Shift-Return and the typed letters only edit, giving the two lines
        // compared below.
        in.state.canSend = false;
        composer.setInputs(in);
        press(editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(editor, QStringLiteral("second"));
        QCOMPARE(draft.text(), QStringLiteral("第一行\nsecond"));
        // The owner allows a send once the draft has text.
        in.state.canSend = true;
        composer.setInputs(in);
        // The main button is found by the object name sendMessage, the identifier mainButton gives
        // for the send state.
        auto *send = composer.findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send && send->isEnabled());
        press(editor, Qt::Key_Return, Qt::NoModifier, true); // a repeat sends nothing
        QCOMPARE(calls.log.count(QStringLiteral("submit")), 0);
        // One plain Return submits once and ends typing.
        press(editor, Qt::Key_Return);
        QCOMPARE(calls.log.count(QStringLiteral("submit")), 1);
        QVERIFY(!composer.typing());
        QCOMPARE(draft.text(), QStringLiteral("第一行\nsecond")); // clearing is the owner's
        // A click on the send button submits a second time; the draft text is still there from the
        // previous submit.
        QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(calls.log.count(QStringLiteral("submit")), 2);

        // While a round runs with nothing to send, Return does not stop it.
        in.state.canSend = false;
        in.state.running = true;
        composer.setInputs(in);
        press(editor, Qt::Key_Return);
        QCOMPARE(calls.log.count(QStringLiteral("stop")), 0);
        // More than one object may carry the stopMessage name; the loop keeps a visible one and
        // resets to null when it meets a second, so the check needs a single one showing.
        QAbstractButton *stop = nullptr;
        for (auto *button : composer.findChildren<QAbstractButton *>(QStringLiteral("stopMessage")))
            if (button->isVisible())
                stop = stop ? nullptr : button; // exactly one stop control shows
        QVERIFY(stop);
        QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(calls.log.count(QStringLiteral("stop")), 1);
        // A stop already asked for is not asked again.
        in.state.stopping = true;
        composer.setInputs(in);
        QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(16, 16));
        QCOMPARE(calls.log.count(QStringLiteral("stop")), 1);
        QCOMPARE(stop->accessibleName(), QStringLiteral("正在停止…"));
    }

    // With a steerable round and waits false, Alt-Return queues and Return submits; then waits
    // true makes Alt-Return interject; then without steering Alt-Return has no alternate and calls
    // nothing.
    void altReturnFollowsTheRunningSendChoice()
    {
        ComposerFixture f;
        DraftState draft;
        draft.setText(QStringLiteral("也看看日志"));
        Calls calls;
        ChatComposer::Inputs in;
        in.state = inputs(true, false, true, false, true, false);
        ChatComposer composer(draft, in, calls.closures());
        composer.resize(640, 200);
        composer.show();
        auto *editor = composer.findChild<ImagePasteTextView *>(QStringLiteral("messageDraft"));
        press(editor, Qt::Key_Return, Qt::AltModifier);
        press(editor, Qt::Key_Return);
        in.state.waits = true;
        composer.setInputs(in);
        press(editor, Qt::Key_Return, Qt::AltModifier);
        in.state.steerable = false;
        composer.setInputs(in);
        press(editor, Qt::Key_Return, Qt::AltModifier); // nothing for the composer
        // mid(1) skips the "expanded" entry from showing; exactly three words show the last
        // Alt-Return called no closure.
        QCOMPARE(calls.log.mid(1), QStringList({"queue", "submit", "interject"}));
        // Both stop controls are there while something can be sent.
        QCOMPARE(composer.findChildren<QAbstractButton *>(QStringLiteral("stopMessage")).size(), 1);
        auto *send = composer.findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send);
        // Sendable, running and not steerable is the queue state, whose label is 排队发送.
        QCOMPARE(send->accessibleName(), QStringLiteral("排队发送"));
    }

    // Pastes an image through the clipboard and checks the chip, the picker's move and the
    // four-attachment cap.
    void pastedImageBecomesAChipAndAFifthIsRefused()
    {
        ComposerFixture f;
        DraftState draft;
        Calls calls;
        ChatComposer composer(draft, {}, calls.closures());
        composer.resize(640, 240);
        composer.show();
        auto *editor = composer.findChild<ImagePasteTextView *>(QStringLiteral("messageDraft"));
        auto *picker = composer.findChild<AttachmentPicker *>(QStringLiteral("attachmentPicker"));
        QVERIFY(editor && picker);
        // Without attachments the row sits beside the controls at the bottom.
        const int bottomRowY = picker->y();

        // The clipboard takes ownership of mime, so it is not deleted here; the image is taken and
        // the text carried with it is left out.
        auto *mime = new QMimeData;
        mime->setImageData(picture(300, 200));
        mime->setText(QStringLiteral("ignored text"));
        QApplication::clipboard()->setMimeData(mime);
        QVERIFY(editor->canPaste());
        editor->paste();
        // The paste becomes an attachment asynchronously, so both the count and the end of loading
        // are polled.
        QTRY_COMPARE(draft.attachments().size(), 1);
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.text(), QString()); // the text of the pasteboard stays out
        QVERIFY(draft.attachments().first().isPhoto);
        // A chip's object name is attachmentChip- plus the attachment id without braces, which
        // finds the chip for this image.
        const QString chipName =
            QStringLiteral("attachmentChip-") + draft.attachments().first().id.toString(QUuid::WithoutBraces);
        QTRY_VERIFY(composer.findChild<QAbstractButton *>(chipName));
        QCOMPARE(composer.findChild<QAbstractButton *>(chipName)->accessibleName(),
                 QStringLiteral("移除附件 ") + draft.attachments().first().name);
        QTRY_VERIFY(picker->y() < bottomRowY); // now in its own row under the text

        // Three more fill the message; a fifth is refused with the limit's text.
        QList<DraftAttachment> full = draft.attachments();
        full << photoAttachment(40) << photoAttachment(40) << photoAttachment(40);
        draft.setAttachments(full);
        QVERIFY(!picker->addButton()->isEnabled());
        // A fifth paste leaves the count at four and sets the draft's error, which the composer
        // shows in its ErrorLine.
        editor->paste();
        QCOMPARE(draft.attachments().size(), 4);
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("每条消息最多 4 个附件")));
        auto *error = composer.findChild<ErrorLine *>(QStringLiteral("composerError"));
        QVERIFY(error && error->isVisible());
        // Clearing the clipboard keeps the image from reaching later tests in this process.
        QApplication::clipboard()->clear();
    }

    // The fixture's clock only moves when advanced, so the error timers run at exact times.
    void errorLineClearsItselfOnlyWhenUnchanged()
    {
        ComposerFixture f;
        DraftState draft;
        Calls calls;
        ChatComposer composer(draft, {}, calls.closures());
        composer.show();
        draft.setError(QStringLiteral("第一条"));
        // The first text is set at time 0 and the second at 3; advancing 2 more reaches 5, where
        // only the first text's wait can have ended, and the second stays.
        f.kit.clock.advance(3);
        draft.setError(QStringLiteral("第二条"));
        f.kit.clock.advance(2); // the first text's wait ends: it must not clear the second
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("第二条")));
        // The second text was set at 3: at 7.4 (4.4 s) it still shows and at 7.5 (4.5 s) it is
        // gone, so its delay is over 4.4 s and at most 4.5 s, counted from its own setting.
        f.kit.clock.advance(2.4);
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("第二条")));
        f.kit.clock.advance(0.1);
        QCOMPARE(draft.error(), std::nullopt);
        // Clicking clears at once.
        draft.setError(QStringLiteral("第三条"));
        auto *error = composer.findChild<ErrorLine *>(QStringLiteral("composerError"));
        QVERIFY(error->isVisible());
        // A click on the line clears the error at once and hides it.
        QTest::mouseClick(error, Qt::LeftButton);
        QCOMPARE(draft.error(), std::nullopt);
        QVERIFY(!error->isVisible());
        // The third text's wait runs out after the click already cleared the error; nothing is
        // checked after it, so only a failure inside that timer would show.
        f.kit.clock.advance(5);
    }

    // Busy takes the composer out of typing and disables the draft box, its editor, the picker and
    // the send button.
    void busyDisablesTheInputsAndEndsTyping()
    {
        ComposerFixture f;
        DraftState draft;
        draft.setText(QStringLiteral("稍等"));
        Calls calls;
        ChatComposer::Inputs in;
        in.state.canSend = true;
        ChatComposer composer(draft, in, calls.closures());
        composer.show();
        auto *box = composer.findChild<PasteDraft *>(QStringLiteral("messageDraftBox"));
        box->editor()->setFocus();
        QTRY_VERIFY(composer.typing());
        in.state.busy = true;
        composer.setInputs(in);
        QVERIFY(!composer.typing());
        QVERIFY(!box->isEnabled());
        QVERIFY(box->editor()->isReadOnly());
        QVERIFY(!composer.findChild<AttachmentPicker *>()->isEnabled());
        auto *send = composer.findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(!send->isEnabled());
        // Busy while a round runs: the stop stays available.
        in.state.running = true;
        composer.setInputs(in);
        QVERIFY(composer.findChild<QAbstractButton *>(QStringLiteral("stopMessage"))->isEnabled());
    }

    // Each block builds its own draft and composer and renders one named picture at width 680;
    // calls is shared, so its log grows across blocks.
    void renders()
    {
        ComposerFixture f;
        Calls calls;
        {
            DraftState draft;
            ChatComposer::Inputs in;
            in.placeholder = QStringLiteral("给 Claude 发消息");
            ChatComposer composer(draft, in, calls.closures());
            f.render(&composer, QStringLiteral("composer-empty"), 680);
        }
        {
            DraftState draft;
            draft.setText(
                QStringLiteral("把登录页的错误提示改成中文，并补上单元测试。\n顺便看看截图里的布局问题。"));
            // The document is written under the fixture's home so draftattachment::document has a
            // real file to copy.
            const QString doc = f.home.path() + QStringLiteral("/设计说明-登录页-第二版-最终稿.pdf");
            writeFile(doc, "pdf");
            draft.setAttachments(
                {photoAttachment(400), draftattachment::document(doc), photoAttachment(120)});
            ChatComposer::Inputs in;
            in.state.canSend = true;
            ChatComposer composer(draft, in, calls.closures());
            composer.show();
            // Thumbnails decode off the main thread.
            QVERIFY(QTest::qWaitForWindowExposed(&composer));
            f.render(&composer, QStringLiteral("composer-attachments"), 680);
        }
        {
            DraftState draft;
            draft.setText(QStringLiteral("也检查一下边界情况"));
            ChatComposer::Inputs in;
            // First stopping with a sendable draft, where the small stop shows, then with nothing
            // to send, where the main button itself is stop with its ring.
            in.state = inputs(true, false, true, true, true, false);
            ChatComposer composer(draft, in, calls.closures());
            f.render(&composer, QStringLiteral("composer-running-stopping"), 680);
            in.state = inputs(false, false, true, true, true, false);
            composer.setInputs(in);
            f.render(&composer, QStringLiteral("composer-stop-ring"), 680);
        }
        {
            DraftState draft;
            ChatComposer::Inputs in;
            // A block puts the notice in the composer; setting onAccounts lets the notice offer
            // the account settings, as TestComposerBlock checks for engineMissing.
            in.blocked = ComposerBlock{ComposerBlock::Kind::engineMissing, QStringLiteral("codex")};
            auto closures = calls.closures();
            closures.onAccounts = [] {};
            ChatComposer composer(draft, in, closures);
            draft.setError(QStringLiteral("正在等待 Mac 响应，请稍候"));
            f.render(&composer, QStringLiteral("composer-blocked"), 680);
        }
        {
            DraftState draft;
            ChatComposer::Inputs in;
            // A steerable round that waits, with nothing to send; the tray gets three queued items
            // and shows one queuedMessage widget for each.
            in.state = inputs(false, false, true, false, true, true);
            ChatComposer composer(draft, in, calls.closures());
            bool collapsed = false;
            bool showsAll = false;
            QueueTray::State state;
            state.items = queued(3);
            state.running = true;
            state.steerable = true;
            state.canSendNow = true;
            // QueueTray reads and writes its collapsed and showsAll values through getter and
            // setter pairs over the local bools.
            composer.setTray(new QueueTray(state, {[&] { return collapsed; }, [&](bool v) { collapsed = v; }},
                                           {[&] { return showsAll; }, [&](bool v) { showsAll = v; }}, {}));
            QCOMPARE(composer.findChildren<QWidget *>(QStringLiteral("queuedMessage")).size(), 3);
            f.render(&composer, QStringLiteral("composer-queue-tray"), 680);
        }
    }
};

} // namespace testcomposer

// QTEST_MAIN builds the QApplication the widgets need and runs each private slot.
QTEST_MAIN(testcomposer::TestComposer)
#include "TestComposer.moc"
