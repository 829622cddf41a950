// The focus inbox's views over large inboxes, on the offscreen platform:
// a reply that changes one card of 300, applied to the open board, against
// building the board from that reply (bound 0.1); and opening the list over
// 1,000 cards against over 100 (bound 1.5). Each figure is a ratio of medians
// of runs timed in turns.

#include "Await.h"
#include "BenchTiming.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "focus/FocusBoard.h"
#include "focus/FocusInboxList.h"
#include "focus/core/FocusInboxService.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <cstdio>

namespace {
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject fault(const QString &method, const QString &path, const QByteArray &body, int times)
{
    return QJsonObject{{"method", method},
                       {"path", path},
                       {"status", 200},
                       {"body", QString::fromUtf8(body)},
                       {"times", times}};
}

QByteArray bootstrapBody()
{
    const QJsonObject account{{"id", "a1"},         {"label", "A1"}, {"configDir", "/cfg/a1"},
                              {"engine", "claude"}, {"demo", false}, {"signedIn", true}};
    return json(QJsonObject{{"protocol", 2},
                            {"hostName", "studio"},
                            {"accounts", QJsonArray{account}},
                            {"currentAccountId", "a1"},
                            {"unionFocus", true},
                            {"inboxVersion", 2},
                            {"claude", QJsonObject{{"path", "/usr/bin/claude"}}}});
}

QJsonObject card(int i, const QString &column, const QString &section, const QString &title)
{
    const QString id = QStringLiteral("s%1").arg(i);
    const QJsonObject session{{"id", id},          {"accountId", "a1"},          {"title", title},
                              {"preview", "done"}, {"projectKey", "/work/shop"}, {"cwd", "/work/shop"},
                              {"userTurns", 2}};
    return QJsonObject{{"id", "a1:" + id},
                       {"accountId", "a1"},
                       {"accountLabel", "A1"},
                       {"engine", "claude"},
                       {"bucket", "needs_you"},
                       {"reason", "awaiting_reply"},
                       {"activityAt", "2026-12-14T08:00:00Z"},
                       {"session", session},
                       {"followed", false},
                       {"resolved", false},
                       {"why", QString::fromUtf8("做完了，回复还没看")},
                       {"column", column},
                       {"section", section},
                       {"primary", "read"},
                       {"exits", QJsonArray{"read", "done", "later"}},
                       {"rev", 1}};
}

// An inbox of `count` cards spread over the board's sections; `changed`
// names a card whose title differs.
QByteArray inbox(int count, int changed = -1)
{
    QJsonObject desk{{"act", QJsonArray()},     {"read", QJsonArray()},   {"todo", QJsonArray()},
                     {"running", QJsonArray()}, {"parked", QJsonArray()}, {"settled", QJsonArray()}};
    QJsonArray items;
    static const QStringList lists{"act", "read", "todo", "running", "parked", "settled"};
    for (int i = 0; i < count; ++i) {
        const QString list = lists[i % lists.size()];
        const QString column =
            list == u"act" || list == u"read" || list == u"todo" ? QStringLiteral("you") : list;
        const QString title =
            QStringLiteral("Conversation %1").arg(i) + (i == changed ? QStringLiteral(" *") : "");
        const QJsonObject item = card(i, column, list, title);
        QJsonArray section = desk.value(list).toArray();
        section.append(item);
        desk.insert(list, section);
        items.append(item);
    }
    return json(QJsonObject{
        {"counts", QJsonObject{{"needsYou", 0}, {"running", 0}, {"following", 0}, {"resolved", 0}}},
        {"items", items},
        {"warnings", QJsonArray()},
        {"desk", desk},
        {"schema", 2}});
}

struct World
{
    TestEnvironment environment{Language::chinese};
    Look look;
    Look *previous = Look::setShared(&look);
    StandInHost host;
    Workspace workspace;
    FocusInboxService inbox{workspace};

    World()
    {
        host.injectFaults(QJsonArray{fault("GET", "bootstrap", bootstrapBody(), 1000)});
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
    }
    ~World() { Look::setShared(previous); }

    void answer(const QByteArray &body)
    {
        host.injectFaults(QJsonArray{fault("GET", "union-focus", body, 1)});
        await(inbox.syncFresh());
    }

    FocusEnvironment env()
    {
        FocusEnvironment environment;
        // The bench only draws: the inbox's state is all it reads.
        environment.inbox = &inbox;
        environment.host = *workspace.selected();
        return environment;
    }
};

// Everything the views queued (their redraw, the layout) done.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VR_HOST_EXECUTABLE", VR_HOST_EXECUTABLE_PATH);
    QApplication app(argc, argv);
    World world;
    const int runs = 7;

    // The board: built from a reply of 300, against that reply changed in
    // one card applied to the open board.
    const QByteArray base = inbox(300);
    world.answer(base);
    // What is measured must be the inbox asked for.
    if (!world.inbox.state().focus() || world.inbox.state().focus()->items.size() != 300) {
        std::fprintf(stderr, "the inbox of 300 was not read: %s\n",
                     qPrintable(world.inbox.state().freshFailure().value_or(QStringLiteral("-"))));
        return 2;
    }
    std::vector<double> builds;
    std::vector<double> applies;
    for (int run = 0; run < runs; ++run) {
        builds.push_back(seconds([&] {
            FocusBoard board(world.env());
            board.resize(1400, 900);
            board.show();
            settle();
        }));
        FocusBoard board(world.env());
        board.resize(1400, 900);
        board.show();
        settle();
        world.answer(inbox(300, run % 300));
        applies.push_back(seconds(settle));
        world.answer(base);
        settle();
    }
    const double build = median(builds);
    const double apply = median(applies);
    std::printf("board of 300: build %.1f ms, one card changed %.1f ms\n", build * 1e3, apply * 1e3);

    // The list opened over 100 and over 1,000 cards, in turns.
    const QByteArray small = inbox(100);
    const QByteArray large = inbox(1000);
    std::vector<double> smalls;
    std::vector<double> larges;
    for (int run = 0; run < runs; ++run) {
        world.answer(small);
        smalls.push_back(seconds([&] {
            // As the sheet shows it: inside a scroll view of the sheet's size.
            QScrollArea scroll;
            scroll.setWidgetResizable(true);
            scroll.setWidget(new FocusInboxList(world.env()));
            scroll.resize(880, 900);
            scroll.show();
            settle();
        }));
        world.answer(large);
        larges.push_back(seconds([&] {
            // As the sheet shows it: inside a scroll view of the sheet's size.
            QScrollArea scroll;
            scroll.setWidgetResizable(true);
            scroll.setWidget(new FocusInboxList(world.env()));
            scroll.resize(880, 900);
            scroll.show();
            settle();
        }));
    }
    const double over100 = median(smalls);
    const double over1000 = median(larges);
    std::printf("list: 100 cards %.1f ms, 1000 cards %.1f ms\n", over100 * 1e3, over1000 * 1e3);

    int failed = 0;
    failed |= reportRatio("board, one card of 300 changed / built", apply / build, 0.1);
    failed |= reportRatio("list opened, 1000 / 100 cards", over1000 / over100, 1.5);
    return failed;
}
