// The inbox's way to the scheduled tasks, in the window as main builds it: a
// card that a scheduled task made offers "打开定时任务" only when the host
// keeps scheduled tasks, and choosing it replaces the inbox with them.
#include "ApplicationWorld.h"
#include "FocusInboxWorld.h"
#include "window/core/SheetKinds.h"
#include "focus/FocusCard.h"
#include "focus/FocusInboxList.h"
#include "focus/FocusInboxSheet.h"

#include <QAction>
#include <QMenu>

namespace testfocusscheduledtasks {

namespace {
StandInHost::Options scheduledShowcase(bool schedules)
{
    StandInHost::Options options = focusinbox::showcase(false);
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_FOCUS_AUTOMATION"), QStringLiteral("1"));
    if (!schedules)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_NO_SCHEDULES"), QStringLiteral("1"));
    return options;
}

struct ScheduledWorld : ApplicationWorld
{
    explicit ScheduledWorld(bool schedules) : ApplicationWorld({scheduledShowcase(schedules)}) {}

    // The inbox sheet, opened from the sidebar's row, once its inbox is in.
    FocusInboxSheet *openInbox() { return focusinbox::openFocusInbox(*this); }

    // The card of the conversation the scheduled task made, in the list.
    FocusCard *taskCard(FocusInboxSheet *sheet)
    {
        desktop()->sheetDialog()->resize(760, 640);
        FocusCard *card = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                card = !sheet->showsBoard() ? sheet->list()->card(QStringLiteral("demo:showcase-read"))
                                            : nullptr;
                return card != nullptr;
            },
            30000);
        return card;
    }
};

QStringList menuTexts(FocusCard *card, QMenu &menu)
{
    card->fillMenu(&menu);
    QStringList texts;
    for (QAction *action : menu.actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}
} // namespace

class TestFocusScheduledTasks : public QObject
{
    Q_OBJECT

private slots:
    void aHostWithSchedulesOffersThemFromTheCard()
    {
        ScheduledWorld world(true);
        QVERIFY(world.start());
        QVERIFY(world.workspace().schedulesSupported());
        FocusInboxSheet *sheet = world.openInbox();
        QVERIFY(sheet);
        FocusCard *card = world.taskCard(sheet);
        QVERIFY(card);
        QVERIFY(card->item().automation.has_value());
        QMenu menu;
        QVERIFY(menuTexts(card, menu).contains(QStringLiteral("打开定时任务")));
        QAction *open = nullptr;
        for (QAction *action : menu.actions())
            if (action->text() == u"打开定时任务")
                open = action;
        QVERIFY(open && open->isEnabled());
        open->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::automations), 10000);
    }

    void aHostWithoutSchedulesDoesNotOfferThem()
    {
        ScheduledWorld world(false);
        QVERIFY(world.start());
        QVERIFY(world.workspace().info().has_value());
        QVERIFY(!world.workspace().schedulesSupported());
        FocusInboxSheet *sheet = world.openInbox();
        QVERIFY(sheet);
        FocusCard *card = world.taskCard(sheet);
        QVERIFY(card);
        // The card still says a scheduled task made it; the host keeps none
        // to open, so the menu has no way there.
        QVERIFY(card->item().automation.has_value());
        QMenu menu;
        const QStringList texts = menuTexts(card, menu);
        QVERIFY2(!texts.isEmpty(), "the card's menu has its other entries");
        QVERIFY2(!texts.contains(QStringLiteral("打开定时任务")), qPrintable(texts.join(u',')));
        QCOMPARE(world.desktop()->sheet(), std::optional(SheetKind::focusInbox));
    }
};

} // namespace testfocusscheduledtasks

QTEST_MAIN(testfocusscheduledtasks::TestFocusScheduledTasks)
#include "TestFocusScheduledTasks.moc"
