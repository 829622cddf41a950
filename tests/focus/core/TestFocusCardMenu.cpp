// The entries of a card's menu by the exits the host allows, the kind, the
// held mark, an end, following and the older model's manual group; and the
// card's own rules: primary and secondary commands, the end-live alert, the
// note's length and the date sheet's range.
#include "FocusItems.h"
#include "TestEnvironment.h"
#include "focus/core/FocusCardMenu.h"
#include "focus/core/FocusCardRules.h"

#include <QtTest>

namespace testfocuscardmenu {

using namespace focusitems;

namespace {
// Checks the pure card rules: which entries focusMenu builds for a card from its allowed exits,
// kind, held mark, end, follow flag and the older model's manual group, plus the primary and
// secondary commands, the end-live alert, note trimming and the custom snooze range. Items come
// from the newer and older helpers. Tests that compare wording run under a Chinese TestEnvironment
// so texts can be matched literally. Dated results use the fixed clock and Berlin zone declared
// here, so they come out the same on every machine.
const QTimeZone berlin("Europe/Berlin");
// A Tuesday at noon in winter, so Berlin is one hour ahead of UTC, and a "next Monday" date falls
// six days later.
const QDateTime tuesdayNoon(QDate(2026, 12, 15), QTime(12, 0), berlin);

// Flattens entries to their texts in menu order, so a whole menu, order included, is checked by
// one QCOMPARE.
QStringList texts(const QList<FocusMenuEntry> &entries)
{
    QStringList out;
    for (const FocusMenuEntry &e : entries)
        out.append(e.text);
    return out;
}

// Returns a pointer into the given list for the first entry with that text, or nullptr; the list
// must outlive the pointer, which is why callers keep the entries in a named variable.
const FocusMenuEntry *find(const QList<FocusMenuEntry> &entries, const QString &text)
{
    for (const FocusMenuEntry &e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}
} // namespace

class TestFocusCardMenu : public QObject
{
    Q_OBJECT

private slots:
    // Each expected list is the full menu in display order, which is not the order the exits are
    // passed in; the bool column is the scheduled flag handed to focusMenu.
    void newerMenus_data()
    {
        QTest::addColumn<FocusInboxItem>("item");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QStringList>("expected");

        // With no exits, a live newer card still gets a note entry and the follow entry; every row
        // below that is not ended keeps those two.
        QTest::newRow("no exits") << newer("a") << false << QStringList{"加备注…", "关注"};
        // The automation entry needs both a reference on the item and the scheduled flag; the next
        // row drops only the flag and loses the entry.
        QTest::newRow("no exits, automation") << [] {
            FocusInboxItem i = newer("a");
            i.automation = FocusInboxItem::AutomationRef{"t1", "Nightly"};
            return i;
        }() << true << QStringList{"加备注…", "关注", "打开定时任务"};
        QTest::newRow("automation without the screen") << [] {
            FocusInboxItem i = newer("a");
            i.automation = FocusInboxItem::AutomationRef{"t1", "Nightly"};
            return i;
        }() << false << QStringList{"加备注…", "关注"};
        // Ten exits yield twelve entries: the note and follow entries come after the first four
        // exit entries rather than at the end.
        QTest::newRow("everything allowed")
            << newer("a", "you",
                     {"done", "todo", "waiting", "later", "ack", "recover", "clear", "dismiss", "closed",
                      "end_live"})
            << false
            << QStringList{"处理完了",         "待办", "等别人",     "稍后",     "加备注…",  "关注",
                           "已核对，继续对话", "找回", "放回收件箱", "不再显示", "不再提醒", "拒绝，停掉它…"};
        // A held mark changes the done entry's own text instead of adding an entry.
        QTest::newRow("held later") << [] {
            FocusInboxItem i = newer("a", "you", {"done"});
            i.held = QStringLiteral("later");
            return i;
        }() << false << QStringList{"处理完了（去掉「稍后」）", "加备注…", "关注"};
        QTest::newRow("todo without clear")
            << newer("a", "you", {"todo"}, QStringLiteral("todo")) << false << QStringList{"加备注…", "关注"};
        QTest::newRow("todo with clear") << newer("a", "you", {"clear"}, QStringLiteral("todo")) << false
                                         << QStringList{"取消待办", "加备注…", "关注"};
        QTest::newRow("later with clear") << newer("a", "parked", {"clear"}, QStringLiteral("later")) << false
                                          << QStringList{"加备注…", "关注"};
        // An ended card loses the note and follow entries: unfollowed, it offers only the entry
        // for its restore exit; followed, it offers one entry in place of follow, even with no
        // exits.
        QTest::newRow("ended, not followed") << [] {
            FocusInboxItem i = newer("a", "settled", {"restore"});
            i.ended = FocusInboxItem::Ended{"archived", "x", {}};
            return i;
        }() << false << QStringList{"恢复"};
        QTest::newRow("ended, followed") << [] {
            FocusInboxItem i = newer("a", "settled");
            i.ended = FocusInboxItem::Ended{"archived", "x", {}};
            i.followed = true;
            return i;
        }() << false << QStringList{"取消关注"};
        // On a running kind, the end_live exit gets different wording from the one it has on the
        // default kind in the everything row.
        QTest::newRow("running end live") << newer("a", "running", {"end_live"}, QStringLiteral("running"))
                                          << false << QStringList{"加备注…", "关注", "停掉它，不再提醒…"};
        // The note becomes present but empty, and that alone switches the note entry to its other
        // wording, so presence, not content, decides.
        QTest::newRow("empty note") << [] {
            FocusInboxItem i = newer("a");
            i.note = QString();
            return i;
        }() << false << QStringList{"改备注…", "关注"};
    }
    // The environment must exist before focusMenu runs so that the texts come out in Chinese; the
    // row's scheduled flag is the only argument that varies.
    void newerMenus()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(FocusInboxItem, item);
        QFETCH(bool, scheduled);
        QFETCH(QStringList, expected);
        QCOMPARE(texts(focusMenu(item, true, scheduled, tuesdayNoon, berlin)), expected);
    }

    // Entry object names combine a prefix with the card id; the closing entry and the
    // reject-and-stop entry are marked destructive.
    void identifiersAndRoles()
    {
        TestEnvironment environment(Language::chinese);
        const auto entries = focusMenu(newer("a", "you", {"done", "closed", "end_live", "dismiss"}), true,
                                       false, tuesdayNoon, berlin);
        QCOMPARE(find(entries, "处理完了")->objectName, QStringLiteral("focusMenuDone-s-a"));
        QCOMPARE(find(entries, "不再提醒")->objectName, QStringLiteral("focusClose-s-a"));
        QVERIFY(find(entries, "不再提醒")->destructive);
        QVERIFY(find(entries, "拒绝，停掉它…")->destructive);
        QCOMPARE(find(entries, "不再显示")->objectName, QStringLiteral("focusDismiss-s-a"));
    }

    // The waiting submenu's third option is dated next Monday at 09:00 in Berlin. Comparing in UTC
    // makes the check independent of how each QDateTime holds its zone. The later submenu ends
    // with an entry that carries no date.
    void submenus()
    {
        TestEnvironment environment(Language::chinese);
        const auto entries =
            focusMenu(newer("a", "parked", {"waiting", "later", "clear"}, QStringLiteral("later")), true,
                      false, tuesdayNoon, berlin);
        const FocusMenuEntry *waiting = find(entries, "等别人");
        QVERIFY(waiting);
        QCOMPARE(texts(waiting->submenu), (QStringList{"一直等", "3 天后问我", "下周一问我"}));
        QCOMPARE(waiting->submenu[2].date->toUTC(),
                 QDateTime(QDate(2026, 12, 21), QTime(9, 0), berlin).toUTC());
        const FocusMenuEntry *later = find(entries, "稍后");
        QCOMPARE(texts(later->submenu),
                 (QStringList{"1 小时后", "今晚 8 点", "明早 9 点", "下周一 9 点", "选时间…", "现在看"}));
        QVERIFY(!later->submenu.last().date);
    }

    void olderMenus()
    {
        TestEnvironment environment(Language::chinese);
        FocusInboxItem item = older("a", "awaiting_reply");
        QCOMPARE(texts(focusMenu(item, false, false, tuesdayNoon, berlin)),
                 (QStringList{"关注", "处理完了"}));
        item.manual =
            FocusInboxItem::Manual{QStringLiteral("todo"), QStringLiteral("2026-12-16T08:00:00Z"), {}};
        const auto manual = focusMenu(item, true, false, tuesdayNoon, berlin);
        QCOMPARE(texts(manual),
                 (QStringList{"取消等我处理", "等别人", "稍后", "加备注…", "关注", "处理完了", "结束"}));
        // The older later submenu ends with wording of its own, unlike the newer one checked in
        // submenus.
        QCOMPARE(texts(find(manual, "稍后")->submenu).last(), QString::fromUtf8("现在就回来"));
        QVERIFY(!manual[0].state); // clears the to-do state
        // Entries carry the state they would set: here the first clears it and the second sets
        // waiting_others.
        QCOMPARE(manual[1].state, QStringLiteral("waiting_others"));

        // A resolved older item gets an entry that puts it back, an approval_pending one keeps
        // only follow, and a closed one offers a single reopen entry whose object name follows the
        // same id pattern as above.
        FocusInboxItem resolved = older("b", "marked_done", "resolved");
        QCOMPARE(texts(focusMenu(resolved, false, false, tuesdayNoon, berlin)),
                 (QStringList{"关注", "放回收件箱"}));
        FocusInboxItem pending = older("c", "approval_pending");
        QCOMPARE(texts(focusMenu(pending, false, false, tuesdayNoon, berlin)), QStringList{"关注"});
        FocusInboxItem closed = older("d", "closed", "closed");
        const auto reopen = focusMenu(closed, true, false, tuesdayNoon, berlin);
        QCOMPARE(texts(reopen), QStringList{"重新打开"});
        QCOMPARE(reopen[0].objectName, QStringLiteral("focusReopen-s-d"));
    }

    // Commands travel as int because QFETCH needs a registered type, so PrimaryCommand is cast on
    // both sides.
    void primaryCommands_data()
    {
        QTest::addColumn<FocusInboxItem>("item");
        QTest::addColumn<int>("command");
        using C = focuscard::PrimaryCommand;
        // An older item opens whatever its primary says.
        FocusInboxItem olderItem = older("a", "approval_pending");
        olderItem.primary = QStringLiteral("ack");
        QTest::newRow("older always opens") << olderItem << int(C::open);
        auto primary = [](const char *id) {
            FocusInboxItem i = newer("a");
            i.primary = QString::fromUtf8(id);
            return i;
        };
        // For newer items, the primary id picks the command, and approve maps to open like an
        // older item.
        QTest::newRow("ack") << primary("ack") << int(C::ack);
        QTest::newRow("end live confirms") << primary("end_live") << int(C::confirmEndLive);
        QTest::newRow("got it reparks") << primary("got_it") << int(C::repark);
        QTest::newRow("still waiting") << primary("still_waiting") << int(C::stillWaiting);
        QTest::newRow("recover") << primary("recover") << int(C::restore);
        QTest::newRow("approve opens") << primary("approve") << int(C::open);
        // These rows leave primary as newer sets it, so a done kind depends on the clear exit:
        // back to inbox when present, open otherwise.
        QTest::newRow("done kind with clear")
            << newer("a", "settled", {"clear"}, QStringLiteral("done")) << int(C::backToInbox);
        QTest::newRow("done kind without clear")
            << newer("a", "settled", {}, QStringLiteral("done")) << int(C::open);
    }
    void primaryCommands()
    {
        QFETCH(FocusInboxItem, item);
        QFETCH(int, command);
        QCOMPARE(int(focuscard::primaryCommand(item)), command);
    }

    // Only some secondary ids yield a chip: done and wave give none, repark and later_tomorrow
    // give titled chips, and an older item gets none even for repark; the same item is reused, so
    // each assignment replaces the last.
    void secondaryChips()
    {
        TestEnvironment environment(Language::chinese);
        FocusInboxItem item = newer("a");
        for (const char *id : {"done", "wave"}) {
            item.secondary = QString::fromUtf8(id);
            QVERIFY(!focuscard::secondaryChip(item));
        }
        item.secondary = QStringLiteral("repark");
        QCOMPARE(focuscard::secondaryChip(item)->title, QString::fromUtf8("知道了"));
        item.secondary = QStringLiteral("later_tomorrow");
        QCOMPARE(focuscard::secondaryChip(item)->title, QString::fromUtf8("明早再看"));
        FocusInboxItem olderItem = older("b");
        olderItem.secondary = QStringLiteral("repark");
        QVERIFY(!focuscard::secondaryChip(olderItem));
    }

    // A queued value of -1 leaves queuePaused unset, and an empty kind keeps the newer default;
    // buttons are encoded as text:queue so each text and its queue action are checked together.
    void endLiveAlerts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("queued"); // -1: absent
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("buttons");
        const QString asked = QString::fromUtf8(
            "它在等你批准「Title a」。会拒绝这次请求、停掉这次运行；以后不再提醒你，你再开口就恢复。");
        const QString running =
            QString::fromUtf8("它还在跑。会先停掉这次运行；以后不再提醒你，你再开口就恢复。");
        QTest::newRow("asking, no queue")
            << "approve" << -1 << "拒绝，停掉它？" << asked << QStringList{"拒绝，停掉它:clear"};
        // The default kind yields the same asking wording as approve, and a queue of zero behaves
        // like no queue: one button.
        QTest::newRow("asking, zero")
            << "" << 0 << "拒绝，停掉它？" << asked << QStringList{"拒绝，停掉它:clear"};
        QTest::newRow("running, no queue")
            << "running" << -1 << "停掉它？" << running << QStringList{"停掉它:clear"};
        // One queued message appends a line with the count and splits the action into two buttons,
        // one clearing the queue and one keeping it.
        QTest::newRow("running, one queued")
            << "running" << 1 << "停掉它？" << running + QString::fromUtf8("\n还有 1 条排队消息没发。")
            << QStringList{"停掉，排队也清掉:clear", "停掉，排队留着:keep"};
    }
    void endLiveAlerts()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(QString, kind);
        QFETCH(int, queued);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QStringList, buttons);
        FocusInboxItem item = newer("a");
        if (!kind.isEmpty())
            item.kind = kind;
        if (queued >= 0)
            item.queuePaused = queued;
        const auto alert = focuscard::endLiveAlert(item);
        QCOMPARE(alert.title, title);
        QCOMPARE(alert.message, message);
        QStringList shown;
        for (const auto &button : alert.buttons)
            shown.append(button.text + u':' + button.queue);
        QCOMPARE(shown, buttons);
        // In every row, the first button is destructive.
        QVERIFY(alert.buttons.first().destructive);
    }

    // noteToSend caps notes at 120 user-perceived characters: 130 family emoji keep 120, which is
    // 120 × 11 = 1320 UTF-16 units, and 130 plain x keep 120; empty and short notes pass
    // unchanged.
    void noteKeepsUserPerceivedCharacters()
    {
        QString draft;
        // A family emoji is one character on screen and eleven UTF-16 units.
        const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
        for (int i = 0; i < 130; ++i)
            draft += family;
        const QString sent = focuscard::noteToSend(draft);
        QCOMPARE(sent.size(), 120 * family.size());
        QCOMPARE(focuscard::noteToSend(QString(130, u'x')), QString(120, u'x'));
        QCOMPARE(focuscard::noteToSend(QString()), QString());
        QCOMPARE(focuscard::noteToSend(QStringLiteral("short")), QStringLiteral("short"));
    }

    // From noon, the range opens 120 s (two minutes) later and closes at 7,775,880 s, which is 90
    // days of 86,400 s minus those 120 s; the preset start is 10,800 s, three hours on.
    void customSnoozeBounds()
    {
        const auto range = focuscard::customSnoozeRange(tuesdayNoon);
        QCOMPARE(tuesdayNoon.secsTo(range.first), 120);
        QCOMPARE(tuesdayNoon.secsTo(range.second), 7775880);
        QCOMPARE(tuesdayNoon.secsTo(focuscard::customSnoozeStart(tuesdayNoon)), 10800);
    }
};

} // namespace testfocuscardmenu

QTEST_GUILESS_MAIN(testfocuscardmenu::TestFocusCardMenu)
#include "TestFocusCardMenu.moc"
