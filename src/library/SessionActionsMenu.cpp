/*
 * Builds one conversation's menu items and runs the handoff to another account. fill turns
 * sessionactions::items into actions: ordinary items pass their choice to `choose`, while the
 * handoff item becomes a submenu of targets whose actions call handoff. handoff sets m_handingOff,
 * emits handingOffChanged and starts SessionHandoffRun, which reports back through handoffEnded. A
 * failure then opens a sheet over the screen, and dismissing it clears the error.
 */
#include "library/SessionActionsMenu.h"

#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"
#include "workspace/Workspace.h"

#include <QLabel>
#include <QMenu>
#include <QUuid>
#include <QVBoxLayout>

struct SessionHandoffRun
{
    // The run is a copy: the menu may go while it waits.
    static QCoro::Task<> run(QPointer<SessionActionsMenu> menu, sessionhandoff::Provider provider,
                             Conversation conversation, SessionHandoffTarget target, SavedHost host)
    {
        // Each run gets a fresh operation ID. On failure the operation is failed and the exception
        // is turned into a readable message.
        const HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), true);
        std::optional<QString> error;
        try {
            co_await provider.run(std::move(conversation), std::move(target), std::move(host), operation);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            error = FriendlyError::message(failure);
            operation.fail(failure);
        }
        // The menu is checked after the await, so a menu destroyed in the meantime is not called.
        if (menu)
            menu->handoffEnded(error);
    }
};

SessionActionsMenu::SessionActionsMenu(const Workspace &workspace, sessionhandoff::Provider handoff,
                                       QWidget *screen)
    : QObject(screen), m_workspace(&workspace), m_provider(std::move(handoff)), m_screen(screen)
{}

std::optional<SavedHost> SessionActionsMenu::selectedHost() const
{
    return m_workspace ? m_workspace->selected() : std::nullopt;
}

void SessionActionsMenu::fill(QMenu *menu, const Conversation &conversation, bool archived,
                              const std::function<void(LibraryChoice)> &choose)
{
    const QColor tint = Look::shared().color(&Ink::text);
    const bool hostSelected = selectedHost().has_value();
    // There are no targets when the conversation is archived, when no host is selected, or when
    // the provider is incomplete; the item list is told whether any targets exist.
    const QList<SessionHandoffTarget> targets = archived || !hostSelected || !m_provider.available()
                                                    ? QList<SessionHandoffTarget>()
                                                    : m_provider.targets(conversation.accountId);
    for (const SessionActionItem &item :
         sessionactions::items(conversation, archived, hostSelected, !targets.isEmpty())) {
        if (item.kind == SessionActionItem::Kind::handoff) {
            QMenu *submenu = menu->addMenu(Symbols::icon(item.symbol, tint, 14), item.text);
            submenu->setObjectName(item.objectName);
            submenu->menuAction()->setObjectName(item.objectName);
            submenu->setEnabled(!m_handingOff);
            QPointer<SessionActionsMenu> self(this);
            for (const SessionHandoffTarget &target : targets) {
                QAction *action = submenu->addAction(target.title);
                action->setObjectName(QStringLiteral("handoffTarget-") + target.id);
                // Copies of the conversation and target, plus a guarded pointer to the menu, keep
                // the handler valid after fill returns.
                connect(action, &QAction::triggered, this, [self, conversation, target] {
                    if (self)
                        self->handoff(conversation, target);
                });
            }
            continue;
        }
        QAction *action = menu->addAction(
            Symbols::icon(item.symbol, item.destructive ? Look::shared().color(&Ink::danger) : tint, 14),
            item.text);
        action->setObjectName(item.objectName);
        // Items other than the handoff are expected to carry a choice, which is copied into the
        // handler.
        const LibraryChoice choice = *item.choice;
        connect(action, &QAction::triggered, this, [choose, choice] {
            if (choose)
                choose(choice);
        });
    }
}

void SessionActionsMenu::handoff(const Conversation &conversation, const SessionHandoffTarget &target)
{
    // Only one handoff runs at a time. The host is read again here because it may have changed
    // since the menu was filled.
    if (m_handingOff || !m_provider.available())
        return;
    const auto host = selectedHost();
    if (!host)
        return;
    m_handingOff = true;
    emit handingOffChanged();
    // The task is not awaited here; its end arrives through handoffEnded.
    SessionHandoffRun::run(QPointer(this), m_provider, conversation, target, *host);
}

void SessionActionsMenu::handoffEnded(std::optional<QString> error)
{
    m_handingOff = false;
    m_handoffError = std::move(error);
    emit handingOffChanged();
    // Success, or a screen that is already gone, ends quietly once the flag is cleared.
    if (!m_handoffError || !m_screen)
        return;
    // A sheet still open from an earlier failure is replaced by the new one.
    if (m_alert)
        m_alert->deleteLater();
    auto *sheet = new KitSheet(L("操作未完成"), std::nullopt, std::nullopt, 400, false, m_screen);
    sheet->setObjectName(QStringLiteral("handoffErrorDialog"));
    auto *message = new PlainLabel(*m_handoffError, sheet);
    message->setWordWrap(true);
    message->setObjectName(QStringLiteral("handoffErrorMessage"));
    sheet->fields()->addWidget(message);
    auto *done = new KitButton(L("完成"), ButtonRole::primary, false, false, sheet);
    done->setObjectName(QStringLiteral("handoffErrorDone"));
    done->setAccessibleName(L("完成"));
    sheet->addAction(done);
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
    // Any rejection of the sheet clears the stored error and disposes of the sheet.
    connect(sheet, &QDialog::rejected, this, &SessionActionsMenu::dismissHandoffError);
    m_alert = sheet;
    sheet->open();
}

void SessionActionsMenu::dismissHandoffError()
{
    m_handoffError.reset();
    if (m_alert) {
        m_alert->hide();
        m_alert->deleteLater();
    }
}
