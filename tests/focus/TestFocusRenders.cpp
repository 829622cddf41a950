// Pictures of the focus inbox sheet, light and dark: the board and the list
// of each inbox model, a question card, a card's menu, the end-live alert
// and an empty inbox. Saved under the build folder's "renders/focus-inbox".
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusCard.h"
#include "focus/FocusInboxList.h"
#include "focus/FocusInboxSheet.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QtTest>

namespace testfocusrenders {

// Each slot builds a world and a sheet, waits until a known card or the empty view is shown, then
// saves pictures of it through save().
class TestFocusRenders : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        // The folder sits one level above the test's build directory. mkpath creates any missing
        // parts and also succeeds when the folder already exists.
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/focus-inbox");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

    // Saves the widget in both looks, the light one first.
    static bool save(FocusViewsWorld &world, QWidget *widget, const QString &name)
    {
        bool saved = true;
        for (const bool dark : {false, true}) {
            world.theme.setDark(dark);
            // Two passes: events posted while the first pass handles the theme change get handled
            // in the second, before the grab.
            QApplication::processEvents();
            QApplication::processEvents();
            const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
            // The grab comes first, so both looks are always saved. The `&& saved` keeps a failure
            // from the light picture even when the dark one succeeds.
            saved = widget->grab().save(folder() + u'/' + name + suffix + QStringLiteral(".png")) && saved;
        }
        // Switching back to light means the next save and later steps start from the light look.
        world.theme.setDark(false);
        QApplication::processEvents();
        return saved;
    }

private slots:
    void newerInbox()
    {
        FocusViewsWorld world;
        FocusInboxSheet sheet(world.env(nullptr), [] {});
        sheet.resize(1180, 760);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.board()->card(QStringLiteral("demo:showcase-question")), 30000);
        QVERIFY(save(world, &sheet, QStringLiteral("board-newer")));
        FocusCard *question = sheet.board()->card(QStringLiteral("demo:showcase-question"));
        QVERIFY(save(world, question, QStringLiteral("question-card")));

        FocusCard *running = sheet.board()->card(QStringLiteral("demo:showcase-running"));
        QVERIFY(running);
        QMenu menu;
        running->fillMenu(&menu);
        menu.adjustSize();
        QVERIFY(save(world, &menu, QStringLiteral("menu")));
        // The alert is grabbed once visible, then rejected, so the live run is not ended.
        running->confirmEndLive();
        QTRY_VERIFY_WITH_TIMEOUT(running->openDialog() && running->openDialog()->isVisible(), 30000);
        QVERIFY(save(world, running->openDialog(), QStringLiteral("end-live-alert")));
        running->openDialog()->reject();

        // At 760 wide the sheet shows the list instead of the board, and the check confirms that
        // before the list is pictured.
        sheet.resize(760, 760);
        QVERIFY(!sheet.showsBoard());
        QTRY_VERIFY_WITH_TIMEOUT(sheet.list()->card(QStringLiteral("demo:showcase-question")), 30000);
        QVERIFY(save(world, &sheet, QStringLiteral("list-newer")));
    }

    void olderInbox()
    {
        FocusViewsWorld world(true, true);
        // This checks the inbox really is in the older model before any pictures are saved.
        QVERIFY(!world.inbox.state().focus()->is138());
        FocusInboxSheet sheet(world.env(nullptr), [] {});
        sheet.resize(1180, 760);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.board()->card(QStringLiteral("demo:showcase-read")), 30000);
        QVERIFY(save(world, &sheet, QStringLiteral("board-older")));
        sheet.resize(760, 760);
        QTRY_VERIFY_WITH_TIMEOUT(sheet.list()->card(QStringLiteral("demo:showcase-read")), 30000);
        QVERIFY(save(world, &sheet, QStringLiteral("list-older")));
    }

    void emptyInbox()
    {
        FocusViewsWorld world(false);
        FocusInboxSheet sheet(world.env(nullptr), [] {});
        sheet.resize(760, 560);
        sheet.show();
        // The world has no showcase cards, so the list shows its "focusEmpty" widget.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.list()->findChild<QWidget *>(QStringLiteral("focusEmpty")), 30000);
        QVERIFY(save(world, &sheet, QStringLiteral("empty")));
    }
};

} // namespace testfocusrenders

QTEST_MAIN(testfocusrenders::TestFocusRenders)
#include "TestFocusRenders.moc"
