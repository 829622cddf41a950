#pragma once

// The application against a stand-in host that shows every shape of focus
// card, for the focus inbox's end-to-end tests and pictures.
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "focus/FocusCard.h"
#include "focus/FocusInboxSheet.h"
#include "focus/core/FocusInboxService.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "window/MainWindow.h"
#include "window/MiddleView.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QJsonArray>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace focusinbox {
// Each flag only adds its variable when true; with cards off and olderInbox false the host runs
// with its plain options.
inline StandInHost::Options showcase(bool olderInbox, bool cards = true)
{
    StandInHost::Options options;
    if (cards)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_FOCUS_SHOWCASE"), QStringLiteral("1"));
    if (olderInbox)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_OLD_INBOX"), QStringLiteral("1"));
    return options;
}

// The focus inbox sheet of a world's window, opened from the sidebar's row,
// once its inbox is in; none when the row or the sheet never shows.
template <class World> FocusInboxSheet *openFocusInbox(World &world)
{
    auto *row =
        world.app->chatWindow()->template findChild<QAbstractButton *>(QStringLiteral("sidebarFocusInbox"));
    if (!row || !QTest::qWaitFor([&] { return row->isEnabled(); }, 30000))
        return nullptr;
    row->click();
    FocusInboxSheet *sheet = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            QDialog *dialog = world.desktop()->sheetDialog();
            sheet = dialog ? dialog->template findChild<FocusInboxSheet *>(QStringLiteral("focusInboxSheet"))
                           : nullptr;
            // The wait ends only once the sheet exists and the inbox's focus has loaded; its
            // result is not checked, so whatever sheet was found by the timeout is returned.
            return sheet && world.app->focusInbox().state().focus().has_value();
        },
        30000);
    return sheet;
}

struct FocusWorld
{
    TestEnvironment environment{Language::chinese};
    SystemTheme theme{false};
    Look look{theme};
    Look *previousLook = Look::setShared(&look);
    StandInHost host;
    std::unique_ptr<Application> app;

    // The host is started in the member list, before the application is made in the body; the
    // application's own monitor is turned off.
    explicit FocusWorld(bool olderInbox = false, bool cards = true) : host(showcase(olderInbox, cards))
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
    }
    ~FocusWorld()
    {
        // The application is destroyed first, while the look it was built with is still the shared
        // one.
        app.reset();
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette());
    }
    Q_DISABLE_COPY_MOVE(FocusWorld)

    Workspace &workspace() { return app->workspace(); }
    FocusInboxService &inbox() { return app->focusInbox(); }
    MiddleView *desktop() { return app->chat() ? app->chat()->middleView() : nullptr; }

    bool start()
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        await(workspace().pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace().sync(true));
        app->open(QStringLiteral("chat"));
        QMainWindow *window = app->chatWindow();
        window->resize(1400, 900);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) &&
               QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }

    // The inbox sheet, opened from the sidebar's row, once its inbox is in.
    FocusInboxSheet *openInbox() { return openFocusInbox(*this); }

    std::optional<FocusInboxItem> item(const QString &session)
    {
        if (!inbox().state().focus())
            return std::nullopt;
        const auto &focus = *inbox().state().focus();
        // With a desk, its allItems are searched and the flat items list is not; the first item
        // with the session's id wins.
        const QList<FocusInboxItem> items = focus.desk ? focus.desk->allItems() : focus.items;
        for (const FocusInboxItem &candidate : items)
            if (candidate.session.id == session)
                return candidate;
        return std::nullopt;
    }

    QString columnOf(const QString &session)
    {
        const auto found = item(session);
        // Empty both when the session is not in the inbox and when its item has no column.
        return found && found->column ? *found->column : QString();
    }

    QJsonObject informed() { return host.call("GET", "union-focus/informed"); }
};

inline void dropText(QWidget *target, const QString &text)
{
    QMimeData data;
    data.setText(text);
    // The drop lands at the target's horizontal middle, 20 pixels down; the enter event goes first
    // so the target can accept the drag, and both are sent synchronously, so the stack-held data
    // outlives them.
    const QPointF at(target->width() / 2.0, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

inline QAction *menuAction(FocusCard *card, const QString &name, QMenu &menu)
{
    // The card fills the caller's menu, so the returned action lives as long as that menu; null
    // when no action has the name.
    card->fillMenu(&menu);
    for (QAction *action : menu.findChildren<QAction *>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}
} // namespace focusinbox
