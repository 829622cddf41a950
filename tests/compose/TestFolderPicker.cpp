// The host folder picker against the stand-in host: starting folders, walking
// down and up, empty folders, failures with retry and the way back, typed and
// recent paths, Escape, and pictures in both appearances.
#include "../workspace/HostFixture.h"
#include "SharedHaptics.h"
#include "SharedLook.h"
#include "compose/FolderPicker.h"
#include "platform/Haptics.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Look.h"
#include "ui-kit/PopupMenus.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace testfolderpicker {

using namespace hostfixture;

namespace {
// Renders go to a folder next to the build directory, created on demand. The absolute path is
// returned so saved file names are complete.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/compose");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// A host whose home folder holds projects/app, projects/site and an empty folder.
struct PickerFixture
{
    HostFixture f;
    SharedLook look;
    SharedHaptics haptics;
    // The home path is canonicalised so it compares equal with the paths the host reports, even
    // when the temporary folder is reached through a symlink.
    QString home = QFileInfo(f.home.path()).canonicalFilePath();
    // Collects every path passed to the picker's choice callback, in order, so tests can check
    // what was chosen or that nothing was.
    QStringList chosen;

    PickerFixture()
    {
        // Chinese is set so the error texts match the strings in the assertions.
        f.environment.localization().setLanguage(Language::chinese);
        QDir(home).mkpath(QStringLiteral("projects/app"));
        QDir(home).mkpath(QStringLiteral("projects/site"));
        QDir(home).mkpath(QStringLiteral("empty"));
    }

    FolderPicker *open(const QString &selected = QString(), bool startAtHome = true,
                          QStringList recent = {})
    {
        // selected is the folder to list first, and recent fills the recent menu. When selected is
        // empty, startAtHome decides whether the first request asks for home or carries no query.
        auto *picker = new FolderPicker(f.saved, nullptr, std::move(recent), selected, startAtHome,
                                           [this](QString path) { chosen.append(path); });
        // Closing must not delete the dialog, because the tests own it through unique_ptr and read
        // result after accept or reject.
        picker->setAttribute(Qt::WA_DeleteOnClose, false);
        return picker;
    }

    static void settle(FolderPicker *picker, int loads)
    {
        // Listings go through the host asynchronously, so this waits up to 30 seconds for the
        // total count of finished loads. Every load since creation is counted, including retries
        // and reloads.
        QTRY_COMPARE_WITH_TIMEOUT(picker->loadsFinished(), loads, 30000);
    }
};

// Finds a descendant by object name, giving null when absent; several tests check for that
// absence.
template <class T> T *child(QWidget *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}

// Counts only selection haptics among those recorded by the shared haptics, so navigation steps
// can be tallied.
int selections()
{
    int count = 0;
    for (const auto &played : Haptics::shared().played())
        if (played.kind == HapticKind::selection)
            ++count;
    return count;
}
} // namespace

class TestFolderPicker : public QObject
{
    Q_OBJECT

private slots:
    void childPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // childPath must not double the slash at the root and must keep blanks in names.
        QTest::newRow("root") << "/"
                              << "src"
                              << "/src";
        QTest::newRow("below the root") << "/src"
                                        << "app"
                                        << "/src/app";
        QTest::newRow("name with blanks") << "/home/me"
                                          << "my app"
                                          << "/home/me/my app";
    }
    void childPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(folderpicker::childPath(path, name), expected);
    }

    void pureRules()
    {
        QStringList thirty;
        for (int i = 0; i < 30; ++i)
            thirty.append(QStringLiteral("/p/%1").arg(i));
        // recentEntries keeps the first 25 of 30 paths in their order.
        QCOMPARE(folderpicker::recentEntries(thirty), thirty.mid(0, 25));
        QVERIFY(folderpicker::recentEntries({}).isEmpty());
        // Only an absolute path is accepted; a relative path or one with a leading blank is
        // refused.
        QVERIFY(folderpicker::acceptsTyped("/tmp"));
        QVERIFY(!folderpicker::acceptsTyped("projects/app"));
        QVERIFY(!folderpicker::acceptsTyped(" /tmp"));
        // With both arguments empty the shown path is "~", and a second argument alone is shown as
        // it is. movesTo is true when the first argument holds a path.
        QCOMPARE(folderpicker::shownPath(std::nullopt, std::nullopt), QStringLiteral("~"));
        QCOMPARE(folderpicker::shownPath(std::nullopt, QStringLiteral("/x")), QStringLiteral("/x"));
        QVERIFY(!folderpicker::movesTo(std::nullopt, std::nullopt));
        QVERIFY(folderpicker::movesTo(QStringLiteral("/x"), std::nullopt));
    }

    void walksDownAndUp()
    {
        PickerFixture p;
        FolderPicker *picker = p.open();
        std::unique_ptr<FolderPicker> owner(picker);
        // Nothing listed yet: "~", and neither up nor use.
        QCOMPARE(child<QLabel>(picker, "currentPath")->accessibleName(), QStringLiteral("~"));
        QVERIFY(!child<QAbstractButton>(picker, "selectDirectory")->isEnabled());
        QVERIFY(!child<QAbstractButton>(picker, "folderUp")->isEnabled());
        QVERIFY(child<QWidget>(picker, "folderLoading"));
        PickerFixture::settle(picker, 1);
        QCOMPARE(picker->listing()->path, p.home);
        QVERIFY(!child<QAbstractButton>(picker, "folderUp")->isEnabled()); // the host's top
        // No recent paths were passed, so the recent menu button is not created.
        QVERIFY(!picker->findChild<QToolButton *>("recentProjects"));

        // Folder buttons are named "folder-" plus the folder name, and clicking one lists that
        // child.
        child<QAbstractButton>(picker, "folder-projects")->click();
        PickerFixture::settle(picker, 2);
        QCOMPARE(picker->location(), std::optional(p.home + QStringLiteral("/projects")));
        QVERIFY(child<QAbstractButton>(picker, "folder-app") &&
                child<QAbstractButton>(picker, "folder-site"));
        // The step into projects plays exactly one selection haptic.
        QCOMPARE(selections(), 1);
        child<QAbstractButton>(picker, "folderUp")->click();
        PickerFixture::settle(picker, 3);
        QCOMPARE(picker->listing()->path, p.home);

        child<QAbstractButton>(picker, "folder-empty")->click();
        PickerFixture::settle(picker, 4);
        // An empty folder shows the empty-state widget in place of folder buttons.
        QVERIFY(child<QWidget>(picker, "folderEmpty"));
        // Reloading the folder already shown plays nothing but loads again.
        const int played = selections();
        picker->browse(picker->location());
        PickerFixture::settle(picker, 5);
        QCOMPARE(selections(), played);
        // Use chooses the folder currently listed: the callback gets its full path and the dialog
        // is accepted.
        child<QAbstractButton>(picker, "selectDirectory")->click();
        QCOMPARE(p.chosen, QStringList{p.home + QStringLiteral("/empty")});
        QCOMPARE(picker->result(), int(QDialog::Accepted));
    }

    void startsWhereAsked()
    {
        PickerFixture p;
        std::unique_ptr<FolderPicker> selected(p.open(p.home + QStringLiteral("/projects"), false));
        PickerFixture::settle(selected.get(), 1);
        // Starting at a selected path lists its subfolders by name and reports home as the parent.
        QCOMPARE(selected->listing()->folders, (QStringList{"app", "site"}));
        QCOMPARE(selected->listing()->parent, std::optional(p.home));
        // Without a path and without the home start the request carries no
        // query; the stand-in host answers its home folder for it too.
        std::unique_ptr<FolderPicker> plain(p.open(QString(), false));
        PickerFixture::settle(plain.get(), 1);
        QCOMPARE(plain->listing()->path, p.home);
        // location stays empty when no path was asked for, even though a listing arrived.
        QVERIFY(!plain->location());
    }

    void failuresOfferRetryAndTheWayBack()
    {
        PickerFixture p;
        // A folder that does not exist makes the first load fail. The picker shows an ErrorLine in
        // its error area and disables use.
        std::unique_ptr<FolderPicker> picker(p.open(p.home + QStringLiteral("/missing")));
        PickerFixture::settle(picker.get(), 1);
        QVERIFY(picker->error());
        QVERIFY(child<QWidget>(picker.get(), "folderError")->findChild<ErrorLine *>());
        QVERIFY(!child<QAbstractButton>(picker.get(), "selectDirectory")->isEnabled());
        // Retry repeats the same location and fails again, while the load count still advances.
        child<QAbstractButton>(picker.get(), "retryDirectory")->click();
        PickerFixture::settle(picker.get(), 2);
        QCOMPARE(picker->location(), std::optional(p.home + QStringLiteral("/missing")));
        QVERIFY(picker->error());
        // The way back drops the location and lists home again.
        child<QAbstractButton>(picker.get(), "startDirectory")->click();
        PickerFixture::settle(picker.get(), 3);
        QVERIFY(!picker->location());
        QCOMPARE(picker->listing()->path, p.home);

        // A reply that does not decode reads as the data still syncing.
        p.f.host.injectFaults({fault("GET", "directories", "{\"path\":3}")});
        picker->browse(std::nullopt);
        PickerFixture::settle(picker.get(), 4);
        QCOMPARE(picker->error(), std::optional<QString>("数据正在同步，请稍候再试"));
        // Without a location there is no way back, only retry.
        QVERIFY(!child<QAbstractButton>(picker.get(), "startDirectory"));
    }

    void typedAndRecentPaths()
    {
        PickerFixture p;
        QStringList recent;
        for (int i = 0; i < 30; ++i)
            recent.append(QStringLiteral("/work/p%1").arg(i));
        std::unique_ptr<FolderPicker> picker(p.open(QString(), true, recent));
        PickerFixture::settle(picker.get(), 1);
        auto *field = child<QLineEdit>(picker.get(), "workspacePathInput");
        auto *go = child<QAbstractButton>(picker.get(), "goToPath");
        // A relative path keeps go disabled, and Return in the field chooses nothing and leaves
        // the dialog unaccepted.
        field->setText(QStringLiteral("projects/app"));
        QVERIFY(!go->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(p.chosen.isEmpty());
        QVERIFY(picker->result() != int(QDialog::Accepted));

        // An absolute path enables go, which browses there through the host instead of choosing
        // it.
        field->setText(p.home + QStringLiteral("/projects"));
        QVERIFY(go->isEnabled());
        go->click();
        PickerFixture::settle(picker.get(), 2);
        QCOMPARE(picker->listing()->path, p.home + QStringLiteral("/projects"));

        QMenu *menu = popupmenus::attached(picker->findChild<QToolButton *>("recentProjects"));
        // Thirty recent paths are cut to 25 menu actions, and triggering the fourth chooses
        // /work/p3 at once.
        QCOMPARE(menu->actions().size(), 25);
        menu->actions().at(3)->trigger();
        QCOMPARE(p.chosen, QStringList{"/work/p3"});

        // Return in the field takes an absolute path as typed, without the host.
        std::unique_ptr<FolderPicker> typed(p.open());
        PickerFixture::settle(typed.get(), 1);
        // The request count is taken here to prove that Return makes no further listing request.
        const int listings = p.f.host.requestCount("GET directories");
        auto *typedField = child<QLineEdit>(typed.get(), "workspacePathInput");
        typedField->setText(QStringLiteral("/tmp/not there "));
        QTest::keyClick(typedField, Qt::Key_Return);
        // The typed text is passed on unchanged, trailing blank included, although the folder does
        // not exist.
        QCOMPARE(p.chosen.last(), QStringLiteral("/tmp/not there "));
        QCOMPARE(p.f.host.requestCount("GET directories"), listings);
    }

    void escapeChoosesNothing()
    {
        PickerFixture p;
        std::unique_ptr<FolderPicker> picker(p.open());
        picker->show();
        PickerFixture::settle(picker.get(), 1);
        // Escape rejects the dialog without calling the choice callback.
        QTest::keyClick(picker.get(), Qt::Key_Escape);
        QCOMPARE(picker->result(), int(QDialog::Rejected));
        QVERIFY(p.chosen.isEmpty());
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        PickerFixture p;
        // The theme is set before the picker is opened, so each row renders one appearance.
        p.look.theme.setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        std::unique_ptr<FolderPicker> picker(
            p.open(p.home + QStringLiteral("/projects"), true, {p.home + QStringLiteral("/projects/app")}));
        picker->show();
        PickerFixture::settle(picker.get(), 1);
        QVERIFY(picker->grab().save(renders() + QStringLiteral("/folder-picker") + suffix +
                                    QStringLiteral(".png")));
        // A missing folder produces the error state for the second picture.
        picker->browse(p.home + QStringLiteral("/missing"));
        PickerFixture::settle(picker.get(), 2);
        QVERIFY(picker->grab().save(renders() + QStringLiteral("/folder-picker-error") + suffix +
                                    QStringLiteral(".png")));
    }
};

} // namespace testfolderpicker

QTEST_MAIN(testfolderpicker::TestFolderPicker)
#include "TestFolderPicker.moc"
