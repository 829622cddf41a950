// The focus views against the stand-in host's inbox of every card shape:
// cards kept by item id keep an open editor across a sync, the done chip
// sends one request however fast it is pressed, a note keeps its first 120
// characters, the copy mark moves and clears on the clock, the date sheet's
// bounds, the hint dismissed once for both forms, and the sheet's switch
// between list and board at 860 points keeping the search.
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusCard.h"
#include "focus/FocusInboxList.h"
#include "focus/FocusInboxSheet.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "ui-kit/EngineBadge.h"
#include "ui-kit/Look.h"
#include "ui-kit/SourceTag.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QtTest>

namespace testfocusviews {

// Each slot builds its own FocusViewsWorld and widgets, and reaches buttons, fields and dialogs by
// object name, so renaming an objectName in the views breaks these lookups.
class TestFocusViews : public QObject
{
    Q_OBJECT

private slots:
    void theInboxLoads()
    {
        FocusViewsWorld world;
        QVERIFY(world.inbox.state().focus());
        // The loaded reply must report is138 and inbox version 2 before the other tests can lean
        // on its cards.
        QVERIFY(world.inbox.state().focus()->is138());
        QCOMPARE(world.inbox.inboxVersion(), 2);
        // 22 settled cards and more: the drawer shows 20 of them.
        QVERIFY(world.inbox.state().focus()->desk->settled.size() > 20);
    }

    // A sync brings a newer copy of the card; the card and its open editor stay.
    void aCardKeepsItsEditorAcrossASync()
    {
        FocusViewsWorld world;
        FocusErrorText error;
        FocusBoard board(world.env(&error));
        board.resize(1180, 720);
        board.show();
        // The card id joins the account and session that the POST below names, demo and
        // showcase-read.
        FocusCard *card = board.card(QStringLiteral("demo:showcase-read"));
        QVERIFY(card);
        card->editNote();
        QVERIFY(card->openDialog());
        // A QPointer goes null if its dialog is destroyed, so the check at the end tells a kept
        // editor from one torn down with a rebuilt card.
        QPointer<QDialog> editor = card->openDialog();
        // The note is changed on the host directly, not through the card, so only the sync can
        // bring it into the view.
        world.host.call("POST", "union-focus",
                        QJsonObject{{"action", "note"},
                                    {"accountId", "demo"},
                                    {"sessionId", "showcase-read"},
                                    {"note", "changed on the host"}});
        await(world.inbox.syncFresh());
        QTRY_COMPARE_WITH_TIMEOUT(board.card(QStringLiteral("demo:showcase-read"))->item().note,
                                  QStringLiteral("changed on the host"), 30000);
        // The same pointer means the board updated the card for this id in place instead of making
        // a new one.
        QCOMPARE(board.card(QStringLiteral("demo:showcase-read")), card);
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
    }

    void theDoneChipSendsOneRequest()
    {
        FocusViewsWorld world;
        FocusErrorText error;
        FocusInboxList list(world.env(&error));
        list.show();
        auto *done = list.findChild<QAbstractButton *>(QStringLiteral("focusDone-showcase-read"));
        QVERIFY(done);
        // The host holds the answer a moment, so the second press comes
        // while the first request runs.
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "union-focus"}, {"delayMs", 400}}});
        // The post count is read after the delay is set, so the comparison below counts only the
        // two presses.
        const int before = world.posts();
        done->click();
        // The second click comes while the first POST is held for 400 ms; the chip is already
        // disabled, so the count must rise by exactly one.
        done->click();
        QVERIFY(!done->isEnabled());
        // The card showing up in desk->settled proves the first request finished before the post
        // count is compared.
        QTRY_VERIFY_WITH_TIMEOUT(
            world.inbox.state().focus()->desk &&
                std::any_of(world.inbox.state().focus()->desk->settled.begin(),
                            world.inbox.state().focus()->desk->settled.end(),
                            [](const FocusInboxItem &i) { return i.id == u"demo:showcase-read"; }),
            30000);
        QCOMPARE(world.posts(), before + 1);
    }

    void aNoteKeepsItsFirst120Characters()
    {
        FocusViewsWorld world;
        FocusErrorText error;
        FocusInboxList list(world.env(&error));
        list.show();
        FocusCard *card = list.card(QStringLiteral("demo:showcase-read"));
        QVERIFY(card);
        card->editNote();
        auto *field = card->openDialog()->findChild<QLineEdit *>(QStringLiteral("focusNoteField"));
        QVERIFY(field);
        // The editor opened for this card offers no delete button.
        QVERIFY(!card->openDialog()->findChild<QAbstractButton *>(QStringLiteral("focusNoteDelete")));
        QString note;
        // This builds 130 distinct characters from U+4E00 upward, ten past the limit; the host
        // should get only the first 120.
        for (int i = 0; i < 130; ++i)
            note += QChar(u'一' + i);
        field->setText(note);
        card->openDialog()->findChild<QAbstractButton *>(QStringLiteral("focusNoteSave"))->click();
        // Waiting until the last POST is a note action keeps the next check from reading an
        // earlier request's body.
        QTRY_COMPARE_WITH_TIMEOUT(world.host.lastBody("POST union-focus").value("action").toString(),
                                  QStringLiteral("note"), 30000);
        QCOMPARE(world.host.lastBody("POST union-focus").value("note").toString(), note.left(120));
    }

    void theCopyMarkMovesAndClears()
    {
        FocusViewsWorld world;
        FocusErrorText error;
        FocusInboxList list(world.env(&error));
        list.show();
        // Requests begun under this clock read it when they end, maybe
        // after the test: it lives on with the process.
        static ManualClock &clock = *new ManualClock;
        // setShared returns the clock it replaces; it is put back at the end so later code reads
        // the previous clock again.
        Clock *previous = Clock::setShared(&clock);
        auto chip = [&list](const QString &name) { return list.findChild<QAbstractButton *>(name); };
        // marked finds the option chip whose text shows the copied state and reports whether its
        // accessible name ends with the given option; with no chip marked it returns false.
        auto marked = [&](const QString &option) {
            const auto chips =
                list.findChildren<QAbstractButton *>(QStringLiteral("copyOption-showcase-question"));
            for (QAbstractButton *button : chips)
                if (button->text() == QString::fromUtf8("已复制"))
                    return button->accessibleName().endsWith(option);
            return false;
        };
        QVERIFY(chip(QStringLiteral("copyQuestion-showcase-question")));
        const auto options =
            list.findChildren<QAbstractButton *>(QStringLiteral("copyOption-showcase-question"));
        QCOMPARE(options.size(), 2);
        options[0]->click();
        QTRY_VERIFY_WITH_TIMEOUT(marked(QStringLiteral("SQLite")), 10000);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("SQLite"));
        // Times on the manual clock: the first copy is at 0 and the second at 1.0. After 0.6 more
        // the first is 1.6 old and gone while the second, 0.6 old, stays. Another 1.0 makes it 1.6
        // old and clears it too.
        clock.advance(1.0);
        list.findChildren<QAbstractButton *>(QStringLiteral("copyOption-showcase-question"))[1]->click();
        QTRY_VERIFY_WITH_TIMEOUT(marked(QStringLiteral("Postgres")), 10000);
        clock.advance(0.6); // the first copy's time is up; the second mark stays
        // This runs pending events once so any work set off by the clock advance is done before
        // the check below, which does not retry.
        QApplication::processEvents();
        QVERIFY(marked(QStringLiteral("Postgres")));
        clock.advance(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!marked(QStringLiteral("Postgres")) && !marked(QStringLiteral("SQLite")),
                                 10000);
        Clock::setShared(previous);
    }

    void theDateSheetIsBounded()
    {
        FocusViewsWorld world;
        FocusErrorText error;
        FocusInboxList list(world.env(&error));
        FocusCard *card = list.card(QStringLiteral("demo:showcase-read"));
        QVERIFY(card);
        card->customSnooze();
        auto *calendar = card->openDialog()->findChild<QCalendarWidget *>(QStringLiteral("focusSnoozeDate"));
        QVERIFY(calendar);
        // Both bounds come from the shared clock's now, as local dates: the earliest day holds now
        // plus 120 seconds and the latest now plus 7775880 seconds, which is 90 days less 120
        // seconds.
        const QDateTime now = Clock::shared().now();
        QCOMPARE(calendar->minimumDate(), now.addSecs(120).toLocalTime().date());
        QCOMPARE(calendar->maximumDate(), now.addSecs(7775880).toLocalTime().date());
        // Saving without picking a date still posts a snooze whose disp kind is later.
        card->openDialog()->findChild<QAbstractButton *>(QStringLiteral("focusSnoozeCustomSave"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            world.host.lastBody("POST union-focus").value("disp").toObject().value("kind") ==
                QJsonValue(QStringLiteral("later")),
            30000);
    }

    void theHintGoesFromBothForms()
    {
        FocusViewsWorld world;
        FocusErrorText error;
        FocusInboxList list(world.env(&error));
        // The list and the board share one world, so a dismissal made in the list has to reach the
        // board as well.
        FocusBoard board(world.env(&error));
        list.show();
        board.show();
        auto *dismiss = list.findChild<QAbstractButton *>(QStringLiteral("focusHintDismiss"));
        QVERIFY(dismiss);
        QVERIFY(board.findChild<QWidget *>(QStringLiteral("focusHint")));
        QCOMPARE(board.findChild<QLabel *>(QStringLiteral("focusHintText"))->text(),
                 QString::fromUtf8("拖到「放着」明早再看，拖到底部「最近」就收起"));
        dismiss->click();
        QTRY_VERIFY_WITH_TIMEOUT(!list.findChild<QWidget *>(QStringLiteral("focusHint")) &&
                                     !board.findChild<QWidget *>(QStringLiteral("focusHint")),
                                 10000);
        // The dismissal is also kept in Defaults, under focus.workbenchHintSeen.
        QCOMPARE(Defaults::shared().boolean(QStringLiteral("focus.workbenchHintSeen")), true);
    }

    void theSheetSwitchesAt860KeepingTheSearch()
    {
        FocusViewsWorld world;
        bool closed = false;
        FocusEnvironment environment = world.env(nullptr);
        FocusInboxSheet sheet(environment, [&closed] { closed = true; });
        // At 859 wide the sheet shows the list; one point more, at 860, it shows the board.
        sheet.resize(859, 700);
        sheet.show();
        QVERIFY(!sheet.showsBoard());
        QVERIFY(world.inbox.state().inboxSheetOpen());
        auto *search = sheet.findChild<QLineEdit *>(QStringLiteral("focusSearch"));
        QVERIFY(search);
        search->setText(QString::fromUtf8("迁移"));
        // The search narrows the list: showcase-read drops out while showcase-running stays.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.list()->card(QStringLiteral("demo:showcase-read")), 10000);
        QVERIFY(sheet.list()->card(QStringLiteral("demo:showcase-running")));
        sheet.resize(860, 700);
        QVERIFY(sheet.showsBoard());
        // The search text survives the switch, and the board filters its cards by it.
        QCOMPARE(sheet.search(), QString::fromUtf8("迁移"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet.board()->card(QStringLiteral("demo:showcase-running")) &&
                                     !sheet.board()->card(QStringLiteral("demo:showcase-read")),
                                 10000);
        // While searching there is no header.
        QVERIFY(!sheet.board()->findChild<QWidget *>(QStringLiteral("focusHint")) ||
                !sheet.board()->findChild<QWidget *>(QStringLiteral("focusHint"))->isVisible());
        // The done button calls the close callback given to the sheet; the inbox state reports the
        // sheet closed once it is hidden.
        sheet.findChild<QAbstractButton *>(QStringLiteral("focusInboxDone"))->click();
        QVERIFY(closed);
        sheet.hide();
        QVERIFY(!world.inbox.state().inboxSheetOpen());
    }

    // The footer names API services and CLI accounts with a tag, and an
    // agent's name in the badge; a card without a source has neither tag.
    void theFooterTagsTheSource()
    {
        TestEnvironment environment(Language::chinese);
        FocusInboxItem item;
        item.id = QStringLiteral("a");
        item.engine = QStringLiteral("codex");
        item.session.id = QStringLiteral("s-a");
        item.session.title = QStringLiteral("Title");
        item.session.projectKey = QStringLiteral("proj");
        FocusRowView row;
        // show takes the item and four flags, all false here.
        row.show(item, false, false, false, false);
        QVERIFY(!row.findChild<SourceTag *>(QStringLiteral("focusSource")));
        QCOMPARE(row.findChild<EngineBadge *>()->label(), QStringLiteral("Codex"));
        // An api source with a name replaces the engine's label in the badge with that name, drawn
        // in gray.
        item.source = FocusInboxItem::Source{QStringLiteral("api"), QStringLiteral("Helper")};
        row.show(item, false, false, false, false);
        QCOMPARE(row.findChild<SourceTag *>(QStringLiteral("focusSource"))->text(), QStringLiteral("API"));
        QCOMPARE(row.findChild<EngineBadge *>()->label(), QStringLiteral("Helper"));
        QCOMPARE(int(row.findChild<EngineBadge *>()->hue()), int(EngineHue::gray));
        // A cli source without a name still gets its tag.
        item.source = FocusInboxItem::Source{QStringLiteral("cli"), std::nullopt};
        row.show(item, false, false, false, false);
        QCOMPARE(row.findChild<SourceTag *>(QStringLiteral("focusSource"))->text(), QStringLiteral("CLI"));
    }

    // F5 while the list shows: busy until both syncs end.
    void theRefreshKeyRefreshesTheList()
    {
        FocusViewsWorld world;
        FocusInboxSheet sheet(world.env(nullptr), [] {});
        sheet.resize(700, 700);
        sheet.show();
        const int fetches = world.host.requestCount(QStringLiteral("GET union-focus"));
        // refreshingChanged fires once when refreshing begins and once when it ends, so one
        // refresh counts two signals, not one for each sync.
        QSignalSpy busy(&sheet, &FocusInboxSheet::refreshingChanged);
        sheet.refreshList();
        QVERIFY(sheet.refreshing());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.refreshing(), 30000);
        QVERIFY(world.host.requestCount(QStringLiteral("GET union-focus")) > fetches);
        QCOMPARE(busy.count(), 2);
    }
};

} // namespace testfocusviews

QTEST_MAIN(testfocusviews::TestFocusViews)
#include "TestFocusViews.moc"
