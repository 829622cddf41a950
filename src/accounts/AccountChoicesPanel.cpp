/*
 * Returns a factory that builds the library panel's account list by running
 * accountchoicesmenu::add on a hidden QMenu and mirroring its actions as widgets. Separators that
 * carry text become headers. Every other action becomes a MenuRow that copies the action's object
 * name, accessible name, tooltip, enabled and checked state, and triggers the action when clicked.
 * Workspace and avatars are captured through QPointer, so a factory called after either is gone
 * returns an empty panel.
 */
#include "accounts/AccountChoicesPanel.h"

#include "accounts/AccountChoicesMenu.h"
#include "accounts/core/AccountAvatars.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "workspace/Workspace.h"

#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace accountchoicespanel {
LibraryAccountChoices factory(Workspace &workspace, AccountAvatars &avatars,
                              std::function<void(const SavedHost &)> chooseHost)
{
    return [workspace = QPointer<Workspace>(&workspace), avatars = QPointer<AccountAvatars>(&avatars),
            chooseHost](const SavedHost &host, std::function<void(QString)> error,
                        std::function<void()> didSelect, QWidget *parent) -> QWidget * {
        auto *list = new QWidget(parent);
        list->setObjectName(QStringLiteral("accountChoicesPanel"));
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The menu's entries decide; the panel shows them as rows and
        // keeps the menu (never shown) for what each row triggers.
        auto *entries = new QMenu(list);
        accountchoicesmenu::Options options;
        options.chooseHost = chooseHost;
        // The wrapper is always set, so the menu code can call it freely, and an empty error from
        // the caller is never invoked.
        options.error = [error](const QString &text) {
            if (error)
                error(text);
        };
        options.didSelect = didSelect;
        if (workspace && avatars)
            accountchoicesmenu::add(entries, *workspace, *avatars, host, options);
        // The actions come back in menu order: each section header, its entries, then its footer.
        for (QAction *action : entries->actions()) {
            if (action->isSeparator()) {
                // Separators without text produce no widget at all.
                if (!action->text().isEmpty()) {
                    auto *header = new InkLabel(action->text(), 12, FontWeight::semibold, &Ink::muted, list);
                    header->setContentsMargins(16, 8, 16, 4);
                    column->addWidget(header);
                }
                continue;
            }
            auto *row = new MenuRow(action->text(), QString(), false, list);
            row->setObjectName(action->objectName());
            // When the action has no stored accessible name, the row falls back to the action's
            // visible text.
            row->setAccessibleName(action->data().toString().isEmpty() ? action->text()
                                                                       : action->data().toString());
            setPlainToolTip(row, plainToolTip(action));
            row->setEnabled(action->isEnabled());
            row->setChecked(action->isChecked());
            // The hidden menu is a child of list, so its actions live exactly as long as the rows
            // that trigger them.
            QObject::connect(row, &QAbstractButton::clicked, action, &QAction::trigger);
            column->addWidget(row);
        }
        return list;
    };
}
} // namespace accountchoicespanel
