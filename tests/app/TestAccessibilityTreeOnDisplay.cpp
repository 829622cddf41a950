// The window's accessibility tree as a screen reader walks it, on a real X
// server with the desktop's accessibility bus switched on, while the window
// makes its parts again under the reader: the host stopped and started
// (every column shows it offline and online again), the footer's account
// button and the account it switches to (the columns are built for that
// account), settings opened and closed. Two readers walk at once: one in
// this process, from the application's own root down, asking each node its
// role, texts, state, place, relations and focus and each child by index
// with the child's way back up, and asking the nodes it met before again,
// by id and by index, after they changed, one past the last too (a scroll
// bar that hid after a reader counted the parts); and one outside, over the
// bus, as an assistive technology asks. Under the sanitizers, any node that
// hands out an object that is gone, or a pointer from beyond its list,
// stops the process.
#include "ApplicationWorld.h"
#include "Await.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/MiddleView.h"
#include "window/SidebarAccountFooter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace testaccessibilitytreeondisplay {

namespace {
// How deep a walk goes: deeper than any window of the application nests.
constexpr int kDeepest = 120;

QString describe(QAccessibleInterface *node)
{
    if (!node)
        return QStringLiteral("<none>");
    const QObject *object = node->object();
    return QStringLiteral("%1 \"%2\" (%3 %4)")
        .arg(int(node->role()))
        .arg(node->isValid() ? node->text(QAccessible::Name).left(40) : QStringLiteral("<invalid>"),
             object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("no object"),
             object ? object->objectName() : QString());
}

// A reader in this process. Each walk goes from the application's root (and
// the popup menus on screen, which a reader meets through their events) to
// every node, and asks every node met in an earlier walk again: by its id,
// each child by the index it had then and has now.
class Reader final : public QObject
{
public:
    Reader()
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { walk(); });
    }

    // Walks ten times a second from now on, while the window changes, and
    // leaves the event loop the rest for the reader outside.
    void keepWalking() { m_timer.start(); }
    void stop() { m_timer.stop(); }

    void walk()
    {
        QHash<QAccessible::Id, int> seen;
        askAgain();
        visit(QAccessible::queryAccessibleInterface(qApp), 0, seen);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible())
                visit(QAccessible::queryAccessibleInterface(menu), 0, seen);
        checkFocus();
        m_seen = std::move(seen);
        ++m_walks;
    }

    int walks() const { return m_walks; }
    int nodes() const { return int(m_seen.size()); }
    const QStringList &faults() const { return m_faults; }

private:
    void fault(const QString &what)
    {
        if (m_faults.size() < 40)
            m_faults.append(what);
    }

    // Everything a screen reader reads of one node, and the node's children
    // with their way back up.
    void visit(QAccessibleInterface *node, int depth, QHash<QAccessible::Id, int> &seen)
    {
        if (!node)
            return;
        if (!node->isValid()) {
            fault(QStringLiteral("an invalid node was handed out: ") + describe(node));
            return;
        }
        const QAccessible::Id id = QAccessible::uniqueId(node);
        if (seen.contains(id))
            return;
        read(node);
        const int count = node->childCount();
        seen.insert(id, count);
        if (depth > kDeepest) {
            fault(QStringLiteral("the tree goes on past %1 levels at ").arg(kDeepest) + describe(node));
            return;
        }
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *child = node->child(i);
            if (!child)
                continue;
            if (!child->isValid()) {
                fault(QStringLiteral("child %1 of %2 is invalid").arg(i).arg(describe(node)));
                continue;
            }
            QAccessibleInterface *up = child->parent();
            if (!up || !up->isValid())
                fault(QStringLiteral("child %1 of %2 has no parent").arg(i).arg(describe(node)));
            else if (up == node && node->indexOfChild(child) != i)
                fault(QStringLiteral("%1 is child %2 of %3, which counts it as %4")
                          .arg(describe(child))
                          .arg(i)
                          .arg(describe(node))
                          .arg(node->indexOfChild(child)));
            visit(child, depth + 1, seen);
        }
        // One past the last child is none, whatever the children were (a
        // table tells of the index it refuses, and is asked by its cells).
        if (!node->tableInterface() && node->child(count))
            fault(QStringLiteral("%1 hands out a child past its last").arg(describe(node)));
    }

    static void read(QAccessibleInterface *node)
    {
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                       QAccessible::Help, QAccessible::Accelerator})
            node->text(kind);
        node->role();
        node->state();
        node->object();
        node->window();
        const QRect place = node->rect();
        node->relations();
        node->focusChild();
        if (place.isValid())
            node->childAt(place.center().x(), place.center().y());
        if (QAccessibleActionInterface *actions = node->actionInterface())
            actions->actionNames();
        if (QAccessibleTextInterface *text = node->textInterface()) {
            const int characters = text->characterCount();
            text->text(0, qMin(characters, 200));
            text->cursorPosition();
        }
        if (QAccessibleValueInterface *value = node->valueInterface())
            value->currentValue();
    }

    // The nodes of the last walk asked again after the window changed: one
    // still handed out by its id is valid, and so is each child it hands
    // out by an index it had then or has now.
    void askAgain()
    {
        for (auto it = m_seen.cbegin(); it != m_seen.cend(); ++it) {
            QAccessibleInterface *node = QAccessible::accessibleInterface(it.key());
            if (!node)
                continue;
            if (!node->isValid()) {
                fault(QStringLiteral("a node whose object has gone is still handed out by its id: ") +
                      describe(node));
                continue;
            }
            // A table tells of each index it refuses; it is asked within
            // what it has now.
            const int count =
                node->tableInterface() ? node->childCount() - 1 : qMax(it.value(), node->childCount());
            for (int i = 0; i <= count; ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child)
                    continue;
                if (!child->isValid()) {
                    fault(
                        QStringLiteral("child %1 of %2, asked again, is invalid").arg(i).arg(describe(node)));
                    continue;
                }
                child->text(QAccessible::Name);
                child->role();
                child->state();
                if (QAccessibleInterface *up = child->parent(); !up || !up->isValid())
                    fault(QStringLiteral("child %1 of %2, asked again, has no parent")
                              .arg(i)
                              .arg(describe(node)));
            }
        }
    }

    // The keyboard's place as a reader asks for it: the focus child each
    // widget remembers is a widget that lives.
    void checkFocus()
    {
        const QWidgetList all = QApplication::allWidgets();
        const QSet<QWidget *> live(all.cbegin(), all.cend());
        for (QWidget *widget : all)
            if (QWidget *focus = widget->focusWidget(); focus && !live.contains(focus))
                fault(QStringLiteral("%1 \"%2\" remembers a focus child that is gone")
                          .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName()));
    }

    QTimer m_timer;
    QHash<QAccessible::Id, int> m_seen;
    QStringList m_faults;
    int m_walks = 0;
};

// A reader outside: an assistive technology that walks this process's tree
// over the accessibility bus again and again, and asks the nodes of its
// last walk again, until it is stopped. It reports each walk as a line
// "walk N: M nodes", and anything that went wrong as a line "fault: ...".
class OutsideReader final
{
public:
    OutsideReader()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                static const QRegularExpression walked(QStringLiteral("^walk (\\d+): (\\d+) nodes$"));
                if (const auto match = walked.match(line); match.hasMatch()) {
                    m_walks = match.captured(1).toInt();
                    m_nodes = match.captured(2).toInt();
                } else if (line.startsWith(u"fault: ")) {
                    m_faults.append(line);
                }
            }
        });
        // Debian's own Python, which holds the bus's bindings.
        m_process.start(
            QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("VR_SOURCE_DIR") + QStringLiteral("/tests/support/accessibility-reader.py"),
             QString::number(QCoreApplication::applicationPid())});
    }
    ~OutsideReader()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Q_DISABLE_COPY_MOVE(OutsideReader)

    bool running() const { return m_process.state() == QProcess::Running; }
    int walks() const { return m_walks; }
    int nodes() const { return m_nodes; }
    const QStringList &faults() const { return m_faults; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    int m_walks = 0;
    int m_nodes = 0;
    QStringList m_faults;
};

struct ReaderWorld : ApplicationWorld
{
    ReaderWorld() : ApplicationWorld({appworld::twoAccounts()}) {}

    SidebarAccountFooter *footer()
    {
        for (auto *candidate : app->chatWindow()->findChildren<SidebarAccountFooter *>())
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    }

    QMenu *accountMenu()
    {
        for (QMenu *menu : app->chatWindow()->findChildren<QMenu *>(QStringLiteral("accountMenu")))
            if (menu->isVisible())
                return menu;
        return nullptr;
    }

    QDialog *settings()
    {
        for (auto *dialog : app->chatWindow()->findChildren<QDialog *>(QStringLiteral("sheet-settings")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
};
} // namespace

class TestAccessibilityTreeOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void readersWalkTheTreeWhileTheWindowRemakesItsParts()
    {
        TemporaryHome home;
        DisplayInput input;
        QVERIFY(input.ready());
        ReaderWorld world;
        QVERIFY(world.openOnDisplay());
        // The desktop's accessibility is on: the toolkit's bridge starts.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
        // The reader outside, slower over the bus, walks from now on, all
        // along; the one in this process walks the tree as it is after each
        // change, and while it changes.
        OutsideReader outside;
        const QString conversation = world.finishedConversation();
        QVERIFY(!conversation.isEmpty());
        world.selectConversation(conversation);
        Reader reader;
        reader.walk();
        QVERIFY2(reader.nodes() > 100, qPrintable(QString::number(reader.nodes())));
        reader.keepWalking();
        const auto walkedAgain = [&] {
            const int next = reader.walks() + 2;
            return QTest::qWaitFor([&] { return reader.walks() >= next; }, 30000);
        };

        // The host stopped and started three times: each column shows it
        // offline, then online.
        for (int round = 0; round < 3; ++round) {
            world.host.stop();
            await(world.workspace().sync(true));
            QVERIFY(walkedAgain());
            world.host.restart();
            await(world.workspace().sync(true));
            QVERIFY(walkedAgain());
        }

        // The footer's account button, clicked as a person clicks it; its
        // menu is read while it shows, and the other account chosen: the
        // footer and the columns are made for it.
        for (const QString &account : {QStringLiteral("demo-b"), QStringLiteral("demo")}) {
            QPointer<SidebarAccountFooter> footer = world.footer();
            QVERIFY(footer);
            const QString named = footer->accessibleName();
            input.click(footer);
            QTRY_VERIFY_WITH_TIMEOUT(world.accountMenu(), 10000);
            QVERIFY(walkedAgain());
            QMenu *menu = world.accountMenu();
            QAction *choice = nullptr;
            for (QAction *action : menu->actions())
                if (action->objectName() == QStringLiteral("cliAccount-") + account)
                    choice = action;
            QVERIFY(choice);
            input.moveTo(menu->mapToGlobal(menu->actionGeometry(choice).center()));
            input.press();
            input.release();
            QTRY_VERIFY_WITH_TIMEOUT(
                world.workspace().account() && world.workspace().account()->id == account, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(world.footer() && world.footer()->accessibleName() != named, 30000);
            QVERIFY(walkedAgain());
        }

        // Settings opened by its key and closed by Escape, twice.
        for (int round = 0; round < 2; ++round) {
            input.key(Qt::Key_Comma, Qt::ControlModifier);
            QTRY_VERIFY_WITH_TIMEOUT(world.settings(), 10000);
            QPointer<QDialog> sheet = world.settings();
            QVERIFY(walkedAgain());
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == sheet, 10000);
            input.key(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!sheet, 10000);
            QVERIFY(walkedAgain());
        }

        // The reader outside walked while the window changed, and once more
        // over what it is now.
        const int outsideNext = qMax(2, outside.walks() + 2);
        QTRY_VERIFY2_WITH_TIMEOUT(outside.walks() >= outsideNext, qPrintable(outside.errors()), 150000);
        QVERIFY2(outside.nodes() > 100, qPrintable(QString::number(outside.nodes())));
        reader.stop();
        QVERIFY(outside.running());
        QVERIFY2(reader.faults().isEmpty(), qPrintable(reader.faults().join(u'\n')));
        QVERIFY2(outside.faults().isEmpty(), qPrintable(outside.faults().join(u'\n')));
    }
};

} // namespace testaccessibilitytreeondisplay

QTEST_MAIN(testaccessibilitytreeondisplay::TestAccessibilityTreeOnDisplay)
#include "TestAccessibilityTreeOnDisplay.moc"
