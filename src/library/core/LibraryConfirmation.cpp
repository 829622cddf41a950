/*
 * Builds choices from a conversation or a project and advances the confirmation flow as a reducer:
 * each call copies the state, changes the copy and may return one Request. A choice enters through
 * chosen; save or confirm then turns it into a request, or cancelled drops it. The caller reports
 * the outcome through succeeded or failed, and a successful archive leaves a toast whose undo
 * sends a restore. dialog works out what is shown from item and error, and the title, message and
 * button texts follow from it.
 */
#include "library/core/LibraryConfirmation.h"

#include "text/Localization.h"
#include "workspace/ProjectGroup.h"

using Action = LibraryChoice::Action;

LibraryChoice sessionChoice(const Conversation &conversation, LibraryChoice::Action action)
{
    return LibraryChoice{action, conversation.id, conversation.title};
}

LibraryChoice projectChoice(const ProjectGroup &group)
{
    return LibraryChoice{Action::removeProject, group.id, group.name()};
}

LibraryConfirmation::Step LibraryConfirmation::chosen(std::optional<LibraryChoice> choice) const
{
    LibraryConfirmation next = *this;
    // Only a change of the pending choice starts a flow.
    const auto id = [](const std::optional<LibraryChoice> &c) {
        return c ? std::optional(c->id()) : std::nullopt;
    };
    // Choices are compared by id, so choosing the same action on the same key again, even with a
    // new title, does not restart the flow; it only replaces item.
    const bool changed = id(item) != id(choice);
    next.item = choice;
    if (!changed || !choice)
        return {next, std::nullopt};
    if (choice->action == Action::rename)
        next.newTitle = choice->title;
    // An archive needs no dialog: item is cleared and the request goes out at once.
    if (choice->action == Action::archive) {
        next.item.reset();
        return {next, Request{*choice, std::nullopt, true, false}};
    }
    return {next, std::nullopt};
}

LibraryConfirmation::Step LibraryConfirmation::save() const
{
    LibraryConfirmation next = *this;
    next.item.reset();
    // Save sends a request only for a rename; otherwise it just closes the dialog. The title is
    // sent as typed, even when it is empty.
    if (!item || item->action != Action::rename)
        return {next, std::nullopt};
    return {next, Request{*item, newTitle, true, false}};
}

LibraryConfirmation::Step LibraryConfirmation::confirm() const
{
    LibraryConfirmation next = *this;
    next.item.reset();
    // Reaching the confirm dialog means item is set and is neither a rename nor an archive, so the
    // dereference of item below holds.
    if (dialog() != Dialog::confirm)
        return {next, std::nullopt};
    return {next, Request{*item, std::nullopt, true, false}};
}

LibraryConfirmation LibraryConfirmation::cancelled() const
{
    LibraryConfirmation next = *this;
    next.item.reset();
    return next;
}

LibraryConfirmation::Step LibraryConfirmation::undo() const
{
    if (!toast)
        return {*this, std::nullopt};
    LibraryChoice restore = toast->archived;
    restore.action = Action::restore;
    // The toast is left as it is. The restore is marked as an undo and not committing, and
    // succeeded adds toasts only for archives, so it never adds a new toast.
    return {*this, Request{restore, std::nullopt, false, true}};
}

LibraryConfirmation LibraryConfirmation::succeeded(const Request &request) const
{
    LibraryConfirmation next = *this;
    if (request.choice.action == Action::archive && !request.undo)
        next.toast = Toast{request.choice, L("已归档「{0}」", request.choice.title), L("撤销")};
    return next;
}

LibraryConfirmation LibraryConfirmation::failed(const QString &message) const
{
    LibraryConfirmation next = *this;
    next.error = message;
    return next;
}

LibraryConfirmation LibraryConfirmation::errorDismissed() const
{
    LibraryConfirmation next = *this;
    next.error.reset();
    return next;
}

LibraryConfirmation::Dialog LibraryConfirmation::dialog() const
{
    if (item && item->action == Action::rename)
        return Dialog::rename;
    // The error dialog shows only when no choice is pending.
    if (item && item->action != Action::archive)
        return Dialog::confirm;
    if (error)
        return Dialog::error;
    return Dialog::none;
}

QString LibraryConfirmation::dialogTitle() const
{
    switch (dialog()) {
    case Dialog::rename:
        return L("重命名会话");
    case Dialog::confirm:
        return item->label();
    case Dialog::error:
        return L("操作未完成");
    case Dialog::none:
        break;
    }
    return {};
}

QString LibraryConfirmation::dialogMessage() const
{
    switch (dialog()) {
    case Dialog::rename:
    case Dialog::confirm:
        return item->note();
    case Dialog::error:
        return *error;
    case Dialog::none:
        break;
    }
    return {};
}

QString LibraryConfirmation::confirmLabel() const
{
    switch (dialog()) {
    case Dialog::rename:
        return L("保存");
    case Dialog::confirm:
        return item->label();
    case Dialog::error:
        return L("好");
    case Dialog::none:
        break;
    }
    return {};
}

bool LibraryConfirmation::confirmDestructive() const
{
    return dialog() == Dialog::confirm && item->destructive();
}
