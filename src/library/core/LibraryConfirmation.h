#pragma once

#include "model/Conversation.h"
#include "library/core/LibraryChoice.h"

#include <QString>
#include <optional>

struct ProjectGroup;

// The choice for one conversation: the action, its id and its title.
LibraryChoice sessionChoice(const Conversation &conversation, LibraryChoice::Action action);
// Removing a project from the library, named by the project's name.
LibraryChoice projectChoice(const ProjectGroup &group);

// How a pending library choice is confirmed, applied and reported, as a
// reducer: each user step gives the next state and, at most, one request to
// send to the host. The screen that shows the dialogs runs the requests and
// feeds their outcome back.
struct LibraryConfirmation
{
    enum class Dialog
    {
        none,
        rename,
        confirm,
        error
    };

    // One host request to run: the choice, the title to send (rename only,
    // sent exactly as typed) and whether it is an archive that earns an undo
    // toast, or the undo of one.
    struct Request
    {
        LibraryChoice choice;
        std::optional<QString> title;
        bool committing = true;
        bool undo = false;
        bool operator==(const Request &) const = default;
    };

    // The undo toast after an archive: "已归档「title」" with "撤销".
    struct Toast
    {
        LibraryChoice archived;
        QString message;
        QString actionTitle;
        bool operator==(const Toast &) const = default;
    };

    std::optional<LibraryChoice> item;
    std::optional<QString> error;
    std::optional<Toast> toast;
    QString newTitle;

    struct Step;

    // The screen's pending choice changed to `choice`: a rename opens with
    // the current title, an archive runs at once, the rest ask first.
    Step chosen(std::optional<LibraryChoice> choice) const;
    // "保存" in the rename dialog.
    Step save() const;
    // The action button of the confirmation dialog.
    Step confirm() const;
    // "取消", or closing a dialog another way.
    LibraryConfirmation cancelled() const;
    // The toast's "撤销": restore the archived conversation.
    Step undo() const;
    LibraryConfirmation succeeded(const Request &request) const;
    LibraryConfirmation failed(const QString &message) const;
    LibraryConfirmation errorDismissed() const;

    // The dialog that shows: the first of rename, confirmation, error.
    Dialog dialog() const;
    QString dialogTitle() const;
    QString dialogMessage() const;
    // The confirmation button's text and style.
    QString confirmLabel() const;
    bool confirmDestructive() const;

    bool operator==(const LibraryConfirmation &) const = default;
};

struct LibraryConfirmation::Step
{
    LibraryConfirmation state;
    std::optional<Request> request;
};
