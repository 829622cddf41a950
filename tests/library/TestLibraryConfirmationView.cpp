// The library confirmation against the stand-in host: an archive is applied
// at once and its toast's undo restores it; rename opens with the title and
// sends what is typed; delete asks with a destructive button; a host that is
// not the selected one ends in "操作未完成"; pictures of the dialogs.
#include "LibraryViewFixture.h"
#include "library/LibraryConfirmationView.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Toasts.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace testlibraryconfirmationview {

using namespace hostfixture;
using namespace libraryview;
using Action = LibraryChoice::Action;

namespace {
// Builds the choice a view is given; the default key and title match the single conversation most
// tests here give the host, so the view finds it in the library.
LibraryChoice choice(Action action, const QString &key = QStringLiteral("c1"),
                     const QString &title = QStringLiteral("修复登录"))
{
    return LibraryChoice{action, key, title};
}

// Finds a button by object name and aborts the whole run with qFatal when the dialog is null or
// lacks it, so a test that expected a dialog stops with the button's name instead of crashing on a
// null pointer later.
QAbstractButton *button(QWidget *dialog, const char *name)
{
    auto *found = dialog ? dialog->findChild<QAbstractButton *>(name) : nullptr;
    if (!found)
        qFatal("no button %s", name);
    return found;
}
} // namespace

class TestLibraryConfirmationView : public QObject
{
    Q_OBJECT

private slots:
    // Two writes in order: the archive taken without asking, then the restore sent by the toast's
    // undo, each ending in a settled signal.
    void archiveAtOnceAndUndoRestores()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, QJsonArray{conversation("c1", "修复登录")});
        // The screen is shown and sized because Qt reports a widget as visible only when its
        // ancestors are shown; the toast host is checked with isVisible below.
        QWidget screen;
        screen.resize(480, 360);
        screen.show();
        LibraryConfirmationView view(library, f.saved, &screen);
        QSignalSpy settled(&view, &LibraryConfirmationView::settled);
        // Archive opens no dialog and leaves no pending item, so both checks hold at once, before
        // the host has answered.
        view.choose(choice(Action::archive));
        // No dialog; the choice is taken at once.
        QVERIFY(!view.dialog());
        QVERIFY(!view.state().item);
        QVERIFY(settled.wait(20000));
        QCOMPARE(f.host.lastBody("PUT library").value("action").toString(), QStringLiteral("archive"));
        // Only a rename carries a title in the request body.
        QVERIFY(!f.host.lastBody("PUT library").contains("title"));
        QVERIFY(view.toast());
        QCOMPARE(view.toast()->message, L("已归档「{0}」", QStringLiteral("修复登录")));
        QVERIFY(view.toastHost()->isVisible());
        auto *undo = view.toastHost()->findChild<QPushButton *>("toastAction");
        QVERIFY(undo && undo->isVisible());
        QCOMPARE(undo->text(), L("撤销"));
        QTest::mouseClick(undo, Qt::LeftButton);
        // This second settled is for the restore; after it the host has seen two writes, the last
        // one for key c1.
        QVERIFY(settled.wait(20000));
        QCOMPARE(f.host.requestCount("PUT library"), 2);
        QCOMPARE(f.host.lastBody("PUT library").value("action").toString(), QStringLiteral("restore"));
        QCOMPARE(f.host.lastBody("PUT library").value("key").toString(), QStringLiteral("c1"));
        QVERIFY(!view.dialog());
    }

    // The host answers the archive with ok false, so there is no toast; an error dialog takes its
    // place and dismissing it also clears the error state.
    void failedArchiveShowsNoToast()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, QJsonArray{conversation("c1", "修复登录")});
        f.host.injectFaults({fault("PUT", "library", "{\"ok\":false}")});
        QWidget screen;
        LibraryConfirmationView view(library, f.saved, &screen);
        QSignalSpy settled(&view, &LibraryConfirmationView::settled);
        view.choose(choice(Action::archive));
        QVERIFY(settled.wait(20000));
        QVERIFY(!view.toast());
        QCOMPARE(view.dialog()->objectName(), QStringLiteral("libraryErrorDialog"));
        QCOMPARE(view.dialog()->windowTitle(), L("操作未完成"));
        QCOMPARE(view.dialog()->findChild<QLabel *>("libraryDialogMessage")->text(),
                 L("主机未确认操作，请刷新后重试"));
        QTest::mouseClick(button(view.dialog(), "libraryErrorOK"), Qt::LeftButton);
        QTRY_VERIFY(!view.dialog());
        QVERIFY(!view.state().error);
    }

    // Rows: a title with spaces around it, the same title as before, and an empty string.
    void renameSendsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("new name") << QStringLiteral("  新的名字 ");
        QTest::newRow("unchanged") << QStringLiteral("修复登录");
        QTest::newRow("empty brings the old name back") << QString();
    }
    void renameSendsWhatIsTyped()
    {
        QFETCH(QString, typed);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, QJsonArray{conversation("c1", "修复登录")});
        QWidget screen;
        LibraryConfirmationView view(library, f.saved, &screen);
        view.choose(choice(Action::rename));
        QCOMPARE(view.dialog()->objectName(), QStringLiteral("renameSessionDialog"));
        auto *field = view.dialog()->findChild<QLineEdit *>("renameSessionField");
        QCOMPARE(field->text(), QStringLiteral("修复登录"));
        field->setText(typed);
        QSignalSpy settled(&view, &LibraryConfirmationView::settled);
        QTest::mouseClick(button(view.dialog(), "renameSessionSave"), Qt::LeftButton);
        // The pending item is cleared at the click, before the host answers.
        QVERIFY(!view.state().item);
        QVERIFY(settled.wait(20000));
        const QJsonObject body = f.host.lastBody("PUT library");
        QCOMPARE(body.value("action").toString(), QStringLiteral("rename"));
        QVERIFY(body.contains("title"));
        // The title is sent exactly as typed: spaces are kept, and for the empty row the key is
        // present with an empty value, so the view puts no old title in its place.
        QCOMPARE(body.value("title").toString(), typed);
    }

    // Delete opens a confirmation whose action button is destructive; cancelling closes it with no
    // write. The same view then takes a restore, which also asks, with a primary button.
    void deleteAsksAndCancelSendsNothing()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, QJsonArray{conversation("c1", "修复登录")});
        QWidget screen;
        LibraryConfirmationView view(library, f.saved, &screen);
        view.choose(choice(Action::deleteSession));
        QCOMPARE(view.dialog()->objectName(), QStringLiteral("libraryConfirmDialog"));
        auto *action = qobject_cast<KitButton *>(button(view.dialog(), "libraryConfirmAction"));
        QCOMPARE(action->text(), L("删除会话"));
        QCOMPARE(action->role(), ButtonRole::destructive);
        QTest::mouseClick(button(view.dialog(), "libraryConfirmCancel"), Qt::LeftButton);
        QTRY_VERIFY(!view.dialog());
        QCOMPARE(f.host.requestCount("PUT library"), 0);
        // Restore asks too, without the destructive style.
        view.choose(choice(Action::restore));
        action = qobject_cast<KitButton *>(button(view.dialog(), "libraryConfirmAction"));
        QCOMPARE(action->role(), ButtonRole::primary);
    }

    // The view is given a copy of the saved host with another address, so it does not match the
    // host the workspace has selected; it refuses with the "connect first" message and sends no
    // write.
    void anotherHostIsRefused()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        answerLists(f, QJsonArray{conversation("c1", "修复登录")});
        SavedHost other = f.saved;
        other.pairing.address = QUrl("http://127.0.0.1:9");
        QWidget screen;
        LibraryConfirmationView view(library, other, &screen);
        QSignalSpy settled(&view, &LibraryConfirmationView::settled);
        view.choose(choice(Action::removeProject, "/work/app", "app"));
        QTest::mouseClick(button(view.dialog(), "libraryConfirmAction"), Qt::LeftButton);
        // The refusal comes before any request, so it may already be in.
        QVERIFY(settled.count() == 1 || settled.wait(20000));
        QCOMPARE(view.dialog()->objectName(), QStringLiteral("libraryErrorDialog"));
        QCOMPARE(view.dialog()->findChild<QLabel *>("libraryDialogMessage")->text(), L("请先连接此主机"));
        QCOMPARE(f.host.requestCount("PUT library"), 0);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Light and dark pictures of the rename and delete dialogs, with checks that the top edge is
    // paper, the title field and buttons are inside the dialog, and the field and delete button
    // have the expected ink.
    void pictures()
    {
        QFETCH(bool, dark);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        QWidget screen;
        screen.resize(520, 400);
        screen.show();
        LibraryConfirmationView view(library, f.saved, &screen);
        using namespace picturechecks;
        const Look &ink = look.look;
        view.choose(choice(Action::rename, "c1", "重构会话列表的分组逻辑"));
        QWidget &rename = *view.dialog();
        // Laying the dialog out before saving makes the picture the dialog's real size, which the
        // size check then compares against.
        rename.adjustSize();
        const QImage renaming = savePicture(rename, QStringLiteral("rename-confirmation"), dark);
        PICTURE_CHECK(size(renaming, rename.size()));
        // Two pixels down, across the middle, the dialog's background should be the theme's paper
        // colour.
        PICTURE_CHECK(colourAt(renaming, QPoint(rename.width() / 2, 2), ink.color(&Ink::paper)));
        auto *field = shownChild<QLineEdit>(rename, "renameSessionField");
        PICTURE_CHECK(shownInside(rename, field, "the title field"));
        QCOMPARE(field->text(), QStringLiteral("重构会话列表的分组逻辑"));
        PICTURE_CHECK(inkOf(renaming, rename, field, ink.color(&Ink::text), "the title field"));
        PICTURE_CHECK(shownInside(rename, shownChild(rename, "renameSessionCancel"), "the cancel button"));
        PICTURE_CHECK(shownInside(rename, shownChild(rename, "renameSessionSave"), "the save button"));
        // Cancelling ends the rename, so the next choice's dialog is the one view.dialog returns.
        view.cancel();
        view.choose(choice(Action::deleteSession, "c1", "重构会话列表的分组逻辑"));
        QWidget &remove = *view.dialog();
        remove.adjustSize();
        const QImage deleting = savePicture(remove, QStringLiteral("delete-confirmation"), dark);
        PICTURE_CHECK(size(deleting, remove.size()));
        PICTURE_CHECK(colourAt(deleting, QPoint(remove.width() / 2, 2), ink.color(&Ink::paper)));
        auto *message = shownChild<QLabel>(remove, "libraryDialogMessage");
        PICTURE_CHECK(shownInside(remove, message, "the question"));
        QVERIFY(message->text().contains(QStringLiteral("重构会话列表的分组逻辑")));
        PICTURE_CHECK(shownInside(remove, shownChild(remove, "libraryConfirmCancel"), "the cancel button"));
        auto *action = shownChild(remove, "libraryConfirmAction");
        PICTURE_CHECK(shownInside(remove, action, "the delete button"));
        // The delete button is drawn in the danger ink, where the restore button seen earlier
        // would be primary.
        PICTURE_CHECK(inkOf(deleting, remove, action, ink.color(&Ink::danger), "the delete button"));
        view.cancel();
    }
};

} // namespace testlibraryconfirmationview

// QTEST_MAIN gives the program a main that runs every private slot; a slot with a _data partner
// runs once for each row.
QTEST_MAIN(testlibraryconfirmationview::TestLibraryConfirmationView)
#include "TestLibraryConfirmationView.moc"
