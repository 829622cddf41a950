// The library choice reducer: which dialog a pending choice opens, what it
// sends to the host, the archive's undo toast and the error dialog.
#include "TestEnvironment.h"
#include "library/core/LibraryConfirmation.h"
#include "workspace/ProjectGroup.h"

#include <QtTest>

namespace testlibraryconfirmation {

using Action = LibraryChoice::Action;
using Dialog = LibraryConfirmation::Dialog;

namespace {
// Builds a conversation with only its id and title set and every other field left at its default,
// which is all the reducer reads here.
Conversation conversation(const QString &id, const QString &title)
{
    Conversation c;
    c.id = id;
    c.title = title;
    return c;
}
} // namespace

class TestLibraryConfirmation : public QObject
{
    Q_OBJECT

private slots:
    // One row per action: the dialog it opens, whether a request is sent at once, and the dialog's
    // title, confirm label and destructive styling. Archive is the only row with no dialog, and it
    // sends at once. Delete and remove project are the only rows that style confirm as
    // destructive.
    void aChoiceOpensItsDialog_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("dialog");
        QTest::addColumn<bool>("sendsAtOnce");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("destructive");
        QTest::newRow("archive") << int(Action::archive) << int(Dialog::none) << true << ""
                                 << "" << false;
        QTest::newRow("rename") << int(Action::rename) << int(Dialog::rename) << false << "重命名会话"
                                << "保存" << false;
        QTest::newRow("restore") << int(Action::restore) << int(Dialog::confirm) << false << "恢复会话"
                                 << "恢复会话" << false;
        QTest::newRow("recover") << int(Action::recover) << int(Dialog::confirm) << false << "恢复会话"
                                 << "恢复会话" << false;
        QTest::newRow("delete") << int(Action::deleteSession) << int(Dialog::confirm) << false << "删除会话"
                                << "删除会话" << true;
        QTest::newRow("remove project")
            << int(Action::removeProject) << int(Dialog::confirm) << false << "删除工作区"
            << "删除工作区" << true;
    }

    void aChoiceOpensItsDialog()
    {
        // The environment is set to Chinese so that the localized titles and labels match the
        // literals in the table.
        TestEnvironment environment(Language::chinese);
        QFETCH(int, action);
        QFETCH(bool, sendsAtOnce);
        // The choice is built from the conversation, so its key and title are "abc" and "Fix
        // login", and its note is what any dialog shows as its message.
        const LibraryChoice choice = sessionChoice(conversation("abc", "Fix login"), Action(action));
        const auto step = LibraryConfirmation().chosen(choice);
        QTEST(int(step.state.dialog()), "dialog");
        QCOMPARE(step.request.has_value(), sendsAtOnce);
        QTEST(step.state.dialogTitle(), "title");
        QTEST(step.state.confirmLabel(), "button");
        QTEST(step.state.confirmDestructive(), "destructive");
        if (step.state.dialog() != Dialog::none)
            QCOMPARE(step.state.dialogMessage(), choice.note());
        // The same choice written again is no change and starts nothing.
        QVERIFY(!step.state.chosen(step.state.item).request);
        // Only a confirm dialog goes through confirm and cancel. Confirming sends the pending
        // choice unchanged, with no title, committing set and the last flag false, and it closes
        // the dialog. After a cancel, confirm has no pending choice, so it sends nothing.
        if (step.state.dialog() == Dialog::confirm) {
            const auto confirmed = step.state.confirm();
            QCOMPARE(confirmed.request, (LibraryConfirmation::Request{choice, std::nullopt, true, false}));
            QCOMPARE(confirmed.state.dialog(), Dialog::none);
            const LibraryConfirmation cancelled = step.state.cancelled();
            QCOMPARE(cancelled.dialog(), Dialog::none);
            QVERIFY(!cancelled.confirm().request);
        }
    }

    void archiveOffersAnUndoThatRestores()
    {
        TestEnvironment environment(Language::chinese);
        const LibraryChoice archive = sessionChoice(conversation("abc", "Fix login"), Action::archive);
        // A choice's id is its action's raw name followed by its key: "archive" + "abc".
        QCOMPARE(archive.id(), QStringLiteral("archiveabc"));
        const auto step = LibraryConfirmation().chosen(archive);
        QVERIFY(!step.state.item); // the pending choice is cleared at once
        // Reporting the archive's own request as succeeded is what raises the toast, and the toast
        // names the conversation by its title.
        const LibraryConfirmation shown = step.state.succeeded(*step.request);
        QVERIFY(shown.toast);
        QCOMPARE(shown.toast->message, QStringLiteral("已归档「Fix login」"));
        QCOMPARE(shown.toast->actionTitle, QStringLiteral("撤销"));
        // Undo turns the archive into a restore of the same key and title. It is not committing
        // and carries no title, so it is sent without a confirm dialog.
        const auto undo = shown.undo();
        QVERIFY(undo.request);
        QCOMPARE(undo.request->choice, (LibraryChoice{Action::restore, "abc", "Fix login"}));
        QVERIFY(!undo.request->committing);
        QVERIFY(!undo.request->title);
        // A failed archive shows no toast, only the error dialog.
        const LibraryConfirmation failed = step.state.failed(QStringLiteral("请先连接此主机"));
        QVERIFY(!failed.toast);
        QCOMPARE(failed.dialog(), Dialog::error);
        QCOMPARE(failed.dialogTitle(), QStringLiteral("操作未完成"));
        QCOMPARE(failed.dialogMessage(), QStringLiteral("请先连接此主机"));
        QCOMPARE(failed.confirmLabel(), QStringLiteral("好"));
        QCOMPARE(failed.errorDismissed().dialog(), Dialog::none);
        // Nothing to undo without a toast.
        QVERIFY(!LibraryConfirmation().undo().request);
    }

    // The typed text is expected back byte for byte: no trimming, and an empty field is not turned
    // into "no title".
    void renameSendsTheFieldAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("unchanged") << "Fix login";
        QTest::newRow("empty restores the original on the host") << "";
        QTest::newRow("spaces kept") << "  new name  ";
    }

    // The rename dialog starts with the field pre-filled with the current title. Save sends
    // whatever the field holds as a present title and closes the dialog.
    void renameSendsTheFieldAsTyped()
    {
        QFETCH(QString, typed);
        const LibraryChoice rename = sessionChoice(conversation("abc", "Fix login"), Action::rename);
        auto step = LibraryConfirmation().chosen(rename);
        QCOMPARE(step.state.newTitle, QStringLiteral("Fix login"));
        step.state.newTitle = typed;
        const auto saved = step.state.save();
        QVERIFY(saved.request);
        QCOMPARE(saved.request->title, std::optional<QString>(typed));
        QCOMPARE(saved.state.dialog(), Dialog::none);
    }

    // A project choice always removes the project. It is keyed by the group's id and titled by its
    // name.
    void projectChoiceNamesTheProject()
    {
        ProjectGroup group;
        group.id = QStringLiteral("/home/me/src/shop");
        const LibraryChoice choice = projectChoice(group);
        QCOMPARE(choice.action, Action::removeProject);
        QCOMPARE(choice.key, group.id);
        QCOMPARE(choice.title, group.name());
        // The raw name "delete" maps to no action, so deleting a session is not spelled that way
        // in raw values.
        QCOMPARE(LibraryChoice::fromRawValue(QStringLiteral("delete")), std::nullopt);
    }
};

} // namespace testlibraryconfirmation

QTEST_GUILESS_MAIN(testlibraryconfirmation::TestLibraryConfirmation)
#include "TestLibraryConfirmation.moc"
