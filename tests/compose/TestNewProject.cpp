// The new-project sheet: where the project will be, the labels of the host
// options, host changes, adding through the workspace and the host's refusals,
// one request for a double Return, and pictures in both appearances.
#include "../workspace/HostFixture.h"
#include "SharedLook.h"
#include "compose/NewProjectSheet.h"
#include "library/LibraryNewProjects.h"
#include "compose/NewProjectSheet.h"
#include "compose/FolderPicker.h"
#include "model/RelayChannel.h"
#include "ui-kit/Look.h"
#include "ui-kit/PopupMenus.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace testnewproject {

using namespace hostfixture;

namespace {
// Returns the absolute path of the compose renders folder beside the build directory. It creates
// the folder first, so the grab().save() call in pictures() always has somewhere to write. mkpath
// also succeeds when the folder already exists.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/compose");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

SavedHost host(const QString &address, const QString &label, std::optional<QString> identity,
               bool relayed = false)
{
    SavedHost saved;
    saved.pairing.address = QUrl(address);
    saved.pairing.token = QStringLiteral("t");
    if (relayed) {
        RelayChannel channel;
        channel.hostID = QStringLiteral("h-") + address.right(1);
        saved.pairing.relay = channel;
    }
    saved.alias = label;
    saved.identity = std::move(identity);
    return saved;
}
} // namespace

// Each slot builds its own environment or host fixture and sheet. The only thing the slots share
// is the renders folder on disk.
class TestNewProject : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a folder, a typed name and the path destination() should return; an empty
    // expected string means no destination. The last two rows pin the length limit in UTF-8 bytes,
    // not characters. 85 copies of a three-byte character make exactly 255 bytes and are accepted.
    // One more ASCII byte makes 256 and is refused.
    void destination_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");              // empty: none
        const QString long255 = QString(85, QChar(0x4E2D)); // 85 × 3 bytes
        // With no folder, even a good name gives no destination.
        QTest::newRow("no folder yet") << ""
                                       << "app"
                                       << "";
        // A relative folder is refused even when the name is empty.
        QTest::newRow("relative folder") << "work"
                                         << ""
                                         << "";
        // An absolute folder with an empty or blank name yields the folder itself.
        QTest::newRow("folder alone") << "/work"
                                      << ""
                                      << "/work";
        QTest::newRow("blank name") << "/work"
                                    << "   "
                                    << "/work";
        // The root folder joins without a doubled slash, so the result is "/app" rather than
        // "//app".
        QTest::newRow("root and name") << "/"
                                       << "app"
                                       << "/app";
        // Spaces and the trailing newline are trimmed, but the inner space is kept.
        QTest::newRow("name trimmed") << "/work"
                                      << "  my app \n"
                                      << "/work/my app";
        // Names that would point at the folder itself or its parent are refused, and so are names
        // that would reach into a nested path.
        QTest::newRow("dot") << "/work"
                             << "."
                             << "";
        QTest::newRow("dot dot") << "/work"
                                 << ".."
                                 << "";
        QTest::newRow("slash inside") << "/work"
                                      << "a/b"
                                      << "";
        QTest::newRow("255 bytes") << "/work" << long255 << "/work/" + long255;
        QTest::newRow("256 bytes") << "/work" << long255 + "x"
                                   << "";
    }
    // An empty optional is folded to an empty string, so it lines up with the rows' empty expected
    // value.
    void destination()
    {
        QFETCH(QString, directory);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(newproject::destination(directory, name).value_or(QString()), expected);
    }

    // Runs under the Chinese localization because the route words in the labels come from its
    // translations. The second argument of hostOptions is the current address, and only the option
    // with that address is checked. The first comparison expects one section titled with the
    // alias, holding one option whose label is the identity.
    void hostLabels()
    {
        TestEnvironment env(Language::chinese);
        // One host: one section with its identity, or its route without one.
        QCOMPARE(
            newproject::hostOptions({host("http://a:1", "Studio", QStringLiteral("me@x"))}, "http://a:1", {}),
            (QList<newproject::HostSection>{{"Studio", {{"http://a:1", "me@x", true}}}}));
        // With no identity, the label falls back to the route word for a direct connection alone.
        QCOMPARE(newproject::hostOptions({host("http://a:1", "Studio", std::nullopt)}, "", {})
                     .first()
                     .options.first()
                     .label,
                 QStringLiteral("直连"));
        // Same label and identity: the route tells them apart, then the number.
        const QList<SavedHost> twoRoutes{host("http://a:1", "Studio", QStringLiteral("me@x")),
                                         host("http://b:2", "Studio", QStringLiteral("me@x"), true)};
        // The relayed host at b:2 is the current one, so it alone is checked. Its label carries
        // more text after the relay word, which is why the test checks only the prefix.
        const auto routes = newproject::hostOptions(twoRoutes, "http://b:2", {}).first().options;
        QCOMPARE(routes.at(0).label, QStringLiteral("me@x · 直连"));
        QVERIFY(routes.at(1).label.startsWith(QStringLiteral("me@x · 自动 · ")));
        QVERIFY(routes.at(1).checked && !routes.at(0).checked);
        const QList<SavedHost> twins{host("http://a:1", "Studio", QStringLiteral("me@x")),
                                     host("http://c:3", "Studio", QStringLiteral("me@x"))};
        // Two direct hosts with the same alias and identity cannot be told apart by route. They
        // are numbered from 1 in book order.
        const auto numbered = newproject::hostOptions(twins, "", {}).first().options;
        QCOMPARE(numbered.at(0).label, QStringLiteral("me@x · 直连 · #1"));
        QCOMPARE(numbered.at(1).label, QStringLiteral("me@x · 直连 · #2"));
        // Sections by label in ascending order, hosts in book order.
        const auto sections = newproject::hostOptions(
            {host("http://z:1", "Zeta", std::nullopt), host("http://a:2", "Alpha", std::nullopt)}, "", {});
        // Zeta comes first in the book, but Alpha's section is listed first.
        QCOMPARE(sections.at(0).title, QStringLiteral("Alpha"));
        QCOMPARE(sections.at(1).title, QStringLiteral("Zeta"));
    }

    // Drives the whole add flow against the fixture host: choose the folder in the picker, type a
    // name, then press Return twice. The home path is canonicalized so it compares equal to the
    // resolved paths reported by the picker and the host.
    void addsThroughTheWorkspace()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        const QString home = QFileInfo(f.home.path()).canonicalFilePath();
        QDir(home).mkpath(QStringLiteral("work"));
        QStringList added;
        NewProjectView sheet(library.workspace(), std::make_shared<LibraryNewProjects>(library), f.saved,
                             [&](QString path) { added.append(path); });
        auto *confirm = sheet.findChild<QAbstractButton *>("confirmProject");
        auto *name = sheet.findChild<QLineEdit *>("newFolderName");
        // Before a folder is chosen, the confirm button is disabled and no preview is shown.
        QVERIFY(!confirm->isEnabled());
        QVERIFY(sheet.findChild<QWidget *>("projectPreview")->isHidden());

        // The folder comes from the picker.
        sheet.findChild<QAbstractButton *>("projectDirectory")->click();
        // Clicking the directory button opens the picker, which starts in the home folder. Each
        // finished listing load raises loadsFinished, so waiting for 1 and then 2 covers the home
        // listing and then the work folder's listing.
        QVERIFY(sheet.picker());
        QTRY_COMPARE_WITH_TIMEOUT(sheet.picker()->loadsFinished(), 1, 30000);
        QCOMPARE(sheet.picker()->listing()->path, home);
        sheet.picker()->findChild<QAbstractButton *>("folder-work")->click();
        QTRY_COMPARE_WITH_TIMEOUT(sheet.picker()->loadsFinished(), 2, 30000);
        // Selecting the open listing sets the sheet's folder to home plus "/work".
        sheet.picker()->findChild<QAbstractButton *>("selectDirectory")->click();
        QCOMPARE(sheet.directory(), home + QStringLiteral("/work"));

        // The destination label joins the trimmed name to the folder, and this valid destination
        // enables confirm.
        name->setText(QStringLiteral("  new-app "));
        QCOMPARE(sheet.findChild<QLabel *>("projectDestination")->text(),
                 home + QStringLiteral("/work/new-app"));
        QVERIFY(confirm->isEnabled());
        // Return twice quickly: one request.
        QSignalSpy finished(&sheet, &NewProjectView::addFinished);
        // The first Return starts saving and relabels the button. The second arrives while saving
        // is still in progress, and the request count of 1 below shows it sent nothing.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(sheet.saving());
        QCOMPARE(confirm->text(), QStringLiteral("添加中"));
        QTest::keyClick(name, Qt::Key_Return);
        // The request body carries the folder and the trimmed name as separate fields. The
        // callback receives the joined path exactly once, and the folder exists on disk
        // afterwards.
        QVERIFY(finished.wait(30000));
        QCOMPARE(f.host.requestCount("POST library"), 1);
        QCOMPARE(f.host.lastBody("POST library").value("newFolder").toString(), QStringLiteral("new-app"));
        QCOMPARE(f.host.lastBody("POST library").value("directory").toString(),
                 home + QStringLiteral("/work"));
        QCOMPARE(added, QStringList{home + QStringLiteral("/work/new-app")});
        QVERIFY(QFileInfo(home + QStringLiteral("/work/new-app")).isDir());
        QVERIFY(!sheet.saving());
    }

    // Sets a folder outside the fixture home directly, without the picker, then calls add(). The
    // host refuses. The sheet then shows the error, keeps the typed name and leaves confirm
    // enabled, while the callback is never called and no folder is created.
    void aRefusalStaysOnTheSheet()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        QTemporaryDir outside;
        QStringList added;
        NewProjectView sheet(library.workspace(), std::make_shared<LibraryNewProjects>(library), f.saved,
                             [&](QString path) { added.append(path); });
        sheet.setDirectory(QFileInfo(outside.path()).canonicalFilePath());
        auto *name = sheet.findChild<QLineEdit *>("newFolderName");
        name->setText(QStringLiteral("made"));
        QSignalSpy finished(&sheet, &NewProjectView::addFinished);
        sheet.add();
        QVERIFY(finished.wait(30000));
        // Folders are never made outside the home folder.
        QCOMPARE(sheet.error(), std::optional<QString>("不能离开主目录"));
        QVERIFY(!QFileInfo(outside.path() + QStringLiteral("/made")).exists());
        QVERIFY(added.isEmpty());
        QVERIFY(sheet.findChild<QWidget *>("projectError")->isVisibleTo(&sheet));
        QCOMPARE(name->text(), QStringLiteral("made"));
        QVERIFY(sheet.findChild<QAbstractButton *>("confirmProject")->isEnabled());
    }

    // Adds a second host to the book and picks it from the host menu. The switch clears the chosen
    // folder but keeps the typed name.
    void hostChangesAndDisappears()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        SavedHost other = fixtures::savedHost(Pairing{QUrl("http://127.0.0.1:9"), "t", std::nullopt});
        other.alias = QStringLiteral("Other");
        HostBook book = f.workspace.book();
        book.hosts.append(other);
        WorkspaceTestAccess::setBook(f.workspace, book);
        NewProjectView sheet(library.workspace(), std::make_shared<LibraryNewProjects>(library), f.saved, {});
        sheet.setDirectory(QStringLiteral("/work"));
        sheet.findChild<QLineEdit *>("newFolderName")->setText(QStringLiteral("keep"));
        QMenu *menu = popupmenus::attached(sheet.findChild<QToolButton *>("projectHost"));
        QAction *option = nullptr;
        // Menu actions are named "projectHostOption-" plus the host id, which is how the added
        // host's option is found.
        for (QAction *action : menu->actions())
            if (action->objectName() == QStringLiteral("projectHostOption-") + other.id())
                option = action;
        QVERIFY(option);
        option->trigger();
        QTRY_COMPARE(sheet.hostID(), other.id());
        QVERIFY(sheet.directory().isEmpty());
        QCOMPARE(sheet.findChild<QLineEdit *>("newFolderName")->text(), QStringLiteral("keep"));

        // The chosen host leaves the book: nothing can be chosen or sent.
        sheet.setDirectory(QStringLiteral("/work"));
        // The added host is last in the book, so removing the last entry removes the chosen host.
        // bookChanged is emitted explicitly so the sheet reacts to the new book.
        book.hosts.removeLast();
        WorkspaceTestAccess::setBook(f.workspace, book);
        emit f.workspace.bookChanged();
        // With its host gone, the sheet disables the folder button and confirm, and add() neither
        // starts saving nor sends a request.
        QVERIFY(!sheet.findChild<QAbstractButton *>("projectDirectory")->isEnabled());
        QVERIFY(!sheet.findChild<QAbstractButton *>("confirmProject")->isEnabled());
        sheet.add();
        QVERIFY(!sheet.saving());
        QCOMPARE(f.host.requestCount("POST library"), 0);
    }

    // One row per appearance. The flag sets the theme and also picks the file-name suffix.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Renders the filled-in sheet to new-project-light.png or new-project-dark.png.
    // sendPostedEvents runs queued layout work before the size check. That check requires the
    // sheet to be at least as tall as its layout's minimum, so nothing is cut off in the picture.
    void pictures()
    {
        QFETCH(bool, dark);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        NewProjectView sheet(library.workspace(), std::make_shared<LibraryNewProjects>(library), f.saved, {});
        sheet.setDirectory(QStringLiteral("/home/me/work"));
        sheet.findChild<QLineEdit *>("newFolderName")->setText(QStringLiteral("my-app"));
        sheet.show();
        QCoreApplication::sendPostedEvents();
        QVERIFY(sheet.height() >= sheet.layout()->totalMinimumSize().height());
        QVERIFY(sheet.grab().save(renders() + QStringLiteral("/new-project") +
                                  (dark ? QStringLiteral("-dark") : QStringLiteral("-light")) +
                                  QStringLiteral(".png")));
    }
};

} // namespace testnewproject

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(testnewproject::TestNewProject)
#include "TestNewProject.moc"
